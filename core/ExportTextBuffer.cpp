#include "core/ExportTextBuffer.h"

#include "base/WorkerThread.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

// The writer thread: writes one block at a time, in the order handed over.
class ExportTextBuffer::Writer {
public:
    explicit Writer(const ExportTextSink& sink) : sink_(sink), thread_([this] { run(); }) {}
    ~Writer()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits until no block is being written; raises the error of an earlier one.
    void waitIdle()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !piece_; });
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }
    // After waitIdle(): the block is written on the thread.
    void start(std::string_view piece)
    {
        {
            std::lock_guard lock(mutex_);
            piece_ = piece;
        }
        changed_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || piece_; });
            if (!piece_)
                return;
            const std::string_view piece = *piece_;
            lock.unlock();
            std::exception_ptr error;
            try {
                sink_(piece);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            piece_.reset();
            changed_.notify_all();
        }
    }

    const ExportTextSink& sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string_view> piece_;
    std::exception_ptr error_;
    bool stopping_ = false;
    WorkerThread thread_;
};

ExportTextBuffer::ExportTextBuffer(ExportTextSink sink)
    : sink_(std::move(sink)), data_(new char[capacity])
{
}

ExportTextBuffer::~ExportTextBuffer()
{
    if (writer_) {
        try {
            writer_->waitIdle();
        } catch (...) {
            // The export failed already; the caller saw the first error.
        }
    }
}

void ExportTextBuffer::append(std::string_view text)
{
    while (!text.empty()) {
        const size_t room = capacity - used_;
        const size_t n = std::min(room, text.size());
        std::memcpy(data_.get() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
        if (!text.empty() || capacity - used_ < maximumAppend)
            handOff();
    }
}

void ExportTextBuffer::handOff()
{
    if (used_ == 0)
        return;
    if (!writer_ && !writesHere_) {
        spare_.reset(new char[capacity]);
        try {
            writer_ = std::make_unique<Writer>(sink_);
        } catch (const std::system_error&) {
            writesHere_ = true; // no thread to spare: write in turn, as without overlap
        }
    }
    // On a failure the text stays pending; the export stops and drops it.
    if (!writer_) {
        sink_(std::string_view(data_.get(), used_));
        used_ = 0;
        return;
    }
    writer_->waitIdle();
    std::swap(data_, spare_);
    writer_->start(std::string_view(spare_.get(), used_));
    used_ = 0;
}

void ExportTextBuffer::flush()
{
    if (writer_)
        writer_->waitIdle();
    if (used_ == 0)
        return;
    sink_(std::string_view(data_.get(), used_));
    used_ = 0;
}

char* ExportTextBuffer::putWideHexOffset(char* out, int64_t value)
{
    const std::string wide = uppercaseHexString(value, 8);
    std::memcpy(out, wide.data(), wide.size());
    return out + wide.size();
}

char* ExportTextBuffer::putDecimal(char* out, int64_t value) noexcept
{
    // 20 characters hold every int64 value.
    return std::to_chars(out, out + 20, value).ptr;
}
