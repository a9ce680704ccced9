/*
 * Closes a descriptor or hands it over by way of release(), which leaves -1 behind.
 */
#include "core/FileDescriptor.h"

#include "core/PosixCalls.h"

FileDescriptor::~FileDescriptor()
{
    close();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::close() noexcept
{
    if (fd_ < 0)
        return 0;
    // Given up before the call, so the destructor does not repeat a failed close.
    const int fd = release();
    return PosixCalls::closeOnce(fd);
}
