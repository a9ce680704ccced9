#include "core/ParallelExportText.h"

#include "base/WorkerThread.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace ParallelExportText {

namespace {

// Two formatting threads beside the writing one. Measured on a 128 MiB
// document into a file on ext4 (bench/exporters.cpp, 8 CPUs, medians of 3,
// export speed over a plain write + fsync + rename of the same output):
//                        hex dump cold / warm     Intel HEX cold / warm
//   one formatter          -    / 1.08              -    / 0.98
//   two formatters       1.73, 1.24 / 0.95, 1.11  0.93, 1.06 / 1.08, 1.00
//   three formatters     1.54, 1.33 / 0.95, 0.89  0.96, 0.92 / 0.93, 0.92
//   four formatters        -    / 0.94              -    / 1.01
// One formatter only ties with the write (the hex dump formats 0.6 GB/s of
// input, the write takes 0.63 GB/s of input at 3 GB/s of text), so any pause
// of it shows; from two on the write alone sets the pace, and more threads
// only add blocks. Formatting then writing in turn had given 0.65-1.29.
constexpr int maximumFormatters = 2;

struct Block {
    std::unique_ptr<char[]> text;
    size_t size = 0;
    int64_t part = -1; // the part whose text is ready in it
};

class Pipeline {
public:
    Pipeline(int64_t partCount, size_t maximumPartText, const FormatPart& formatPart, int blockCount)
        : partCount_(partCount), formatPart_(formatPart), blocks_(size_t(blockCount))
    {
        for (Block& block : blocks_)
            block.text.reset(new char[maximumPartText]);
    }

    // A formatting thread: takes the next part while its block is free.
    void format()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_ && nextPart_ < partCount_) {
            const int64_t part = nextPart_++;
            Block& block = blockOf(part);
            // The block is free once the part it held before has been written.
            changed_.wait(lock, [&] { return stopping_ || part - written_ < int64_t(blocks_.size()); });
            if (stopping_)
                break;
            lock.unlock();
            std::exception_ptr error;
            size_t size = 0;
            try {
                size = size_t(formatPart_(block.text.get(), part) - block.text.get());
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                if (!error_)
                    error_ = error;
                stopping_ = true;
            } else {
                block.size = size;
                block.part = part;
            }
            changed_.notify_all();
        }
    }

    // The calling thread: hands the parts to the sink in order.
    void write(const ExportTextSink& sink)
    {
        for (int64_t part = 0; part < partCount_; ++part) {
            Block& block = blockOf(part);
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || block.part == part; });
                if (block.part != part)
                    return; // a formatter failed; its error is raised after the join
            }
            sink(std::string_view(block.text.get(), block.size));
            {
                std::lock_guard lock(mutex_);
                written_ = part + 1;
            }
            changed_.notify_all();
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

    void raiseFormatError()
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    Block& blockOf(int64_t part) { return blocks_[size_t(part % int64_t(blocks_.size()))]; }

    const int64_t partCount_;
    const FormatPart& formatPart_;
    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t nextPart_ = 0;
    int64_t written_ = 0;
    bool stopping_ = false;
    std::exception_ptr error_;
};

} // namespace

int formatterCount(int64_t partCount) noexcept
{
    if (partCount < 2)
        return 0;
    const int cores = WorkerThread::availableCpuCount();
    // The calling thread writes; the others format, never more than there are parts.
    return int(std::clamp<int64_t>(std::min<int64_t>(cores - 1, partCount), 1, maximumFormatters));
}

void formatParts(int64_t partCount, size_t maximumPartText, const FormatPart& formatPart, const ExportTextSink& sink)
{
    if (partCount <= 0)
        return;
    auto formatHere = [&] {
        std::unique_ptr<char[]> text(new char[maximumPartText]);
        for (int64_t part = 0; part < partCount; ++part)
            sink(std::string_view(text.get(), size_t(formatPart(text.get(), part) - text.get())));
    };
    const int formatters = formatterCount(partCount);
    if (formatters == 0) {
        formatHere();
        return;
    }
    Pipeline pipeline(partCount, maximumPartText, formatPart, 2 * formatters);
    std::vector<WorkerThread> threads;
    try {
        for (int i = 0; i < formatters; ++i)
            threads.emplace_back([&pipeline] { pipeline.format(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
    }
    if (threads.empty()) {
        formatHere();
        return;
    }
    auto joinAll = [&] {
        pipeline.stop();
        for (WorkerThread& thread : threads)
            thread.join();
    };
    try {
        pipeline.write(sink);
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    pipeline.raiseFormatError();
}

} // namespace ParallelExportText
