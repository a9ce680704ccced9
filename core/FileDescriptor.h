#pragma once

// Owns one open file descriptor and closes it exactly once (close is never
// retried on EINTR: on Linux the descriptor is gone either way).
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();

    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }
    int release() noexcept;
    // Closes now; answers close's result (0, or -1 with errno set). A second call answers 0.
    int close() noexcept;

private:
    int fd_ = -1;
};
