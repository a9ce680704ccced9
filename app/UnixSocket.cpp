#include "app/UnixSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace UnixSocket {

namespace {

// A path name in the file system: an empty name would select the abstract
// namespace, a longer one would be cut short.
bool fillAddress(sockaddr_un& address, const QByteArray& path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.contains('\0') || std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

const sockaddr* asAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

FileDescriptor newSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// At most cap milliseconds, less when the deadline comes sooner.
int waitMilliseconds(QDeadlineTimer deadline, int cap)
{
    if (deadline.isForever())
        return cap;
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, cap));
}

// Until the socket is ready for events or reports an error or hang-up (the
// next call then says which); false when time ran out.
bool waitFor(int socket, short events, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd entry{socket, events, 0};
        // Capped so that a deadline far ahead never overflows poll's int.
        const int result = ::poll(&entry, 1, waitMilliseconds(deadline, 60'000));
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return false;
        if (result == 0 && deadline.hasExpired())
            return false;
    }
}

} // namespace

Opened connectTo(const QByteArray& path, QDeadlineTimer deadline)
{
    sockaddr_un address;
    if (!fillAddress(address, path))
        return {{}, ENAMETOOLONG};
    FileDescriptor socket = newSocket();
    if (!socket.isOpen())
        return {{}, errno};
    for (;;) {
        if (::connect(socket.get(), asAddress(address), sizeof address) == 0)
            return {std::move(socket), 0};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {{}, errno};
        // The listener's backlog is full: it accepts shortly, or it hangs.
        if (deadline.hasExpired())
            return {{}, ETIMEDOUT};
        ::poll(nullptr, 0, waitMilliseconds(deadline, 10));
    }
}

Listening listenAt(const QByteArray& path, int backlog)
{
    sockaddr_un address;
    if (!fillAddress(address, path))
        return {{}, {}, ENAMETOOLONG};
    FileDescriptor socket = newSocket();
    if (!socket.isOpen())
        return {{}, {}, errno};
    // bind creates the file with the socket's own mode (less the umask), so
    // it is user-only from the moment it exists; the process umask stays
    // untouched, other threads depend on it.
    if (::fchmod(socket.get(), S_IRUSR | S_IWUSR) != 0)
        return {{}, {}, errno};
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return {{}, {}, errno};
    if (::bind(socket.get(), asAddress(address), sizeof address) != 0)
        return {{}, {}, errno};
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return {{}, {}, errno};
    const BoundFile file{status.st_dev, status.st_ino};
    if (::listen(socket.get(), backlog) != 0) {
        const int error = errno;
        removeIfStill(path, file);
        return {{}, {}, error};
    }
    return {std::move(socket), file, 0};
}

void removeIfStill(const QByteArray& path, BoundFile file)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_dev == file.device
        && status.st_ino == file.inode)
        ::unlink(path.constData());
}

Opened acceptFrom(int listener)
{
    for (;;) {
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket >= 0)
            return {FileDescriptor(socket), 0};
        if (errno != EINTR)
            return {{}, errno};
    }
}

bool peerIsSameUser(int socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

ssize_t receiveSome(int socket, char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t count = ::recv(socket, buffer, capacity, 0);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

ssize_t sendSome(int socket, const char* bytes, std::size_t count)
{
    for (;;) {
        const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
        if (sent >= 0 || errno != EINTR)
            return sent;
    }
}

bool sendAll(int socket, QByteArrayView bytes, QDeadlineTimer deadline)
{
    std::size_t sent = 0;
    while (sent < std::size_t(bytes.size())) {
        const ssize_t count = sendSome(socket, bytes.data() + sent, std::size_t(bytes.size()) - sent);
        if (count > 0) {
            sent += std::size_t(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!waitFor(socket, POLLOUT, deadline))
            return false;
    }
    return true;
}

std::optional<char> receiveByte(int socket, QDeadlineTimer deadline)
{
    for (;;) {
        char byte = 0;
        const ssize_t count = receiveSome(socket, &byte, 1);
        if (count == 1)
            return byte;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return std::nullopt;
        if (!waitFor(socket, POLLIN, deadline))
            return std::nullopt;
    }
}

} // namespace UnixSocket
