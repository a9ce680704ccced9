#pragma once

#include "core/FileDescriptor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>

#include <sys/types.h>

#include <cstddef>
#include <optional>

// Local stream sockets at a path in the file system (AF_UNIX, SOCK_STREAM).
// Every descriptor is close-on-exec and non-blocking; every call repeats
// after EINTR; sends never raise SIGPIPE. Failures answer errno's value.
namespace UnixSocket {

// An open socket, or the errno value of the failure.
struct Opened {
    FileDescriptor socket;
    int error = 0;
};

// Connects to the socket file at path. A listener whose backlog is full is
// tried again until the deadline, then the answer is ETIMEDOUT.
Opened connectTo(const QByteArray& path, QDeadlineTimer deadline);

// The identity of the socket file a listener created.
struct BoundFile {
    dev_t device = 0;
    ino_t inode = 0;
};

struct Listening {
    FileDescriptor socket;
    BoundFile file;
    int error = 0;
};

// Removes what is at path (a socket file left by a crash), then binds a
// socket file there that only this user may open, and listens.
Listening listenAt(const QByteArray& path, int backlog);

// Removes path only while it is still the socket file a listener created.
void removeIfStill(const QByteArray& path, BoundFile file);

// The next pending connection; EAGAIN when there is none.
Opened acceptFrom(int listener);

// Whether the process at the other end runs as this process's effective user.
bool peerIsSameUser(int socket);

// One recv / send (MSG_NOSIGNAL); the count, 0 at end of stream, or -1 with errno set.
ssize_t receiveSome(int socket, char* buffer, std::size_t capacity);
ssize_t sendSome(int socket, const char* bytes, std::size_t count);

// Sends every byte before the deadline; false when the peer failed or time ran out.
bool sendAll(int socket, QByteArrayView bytes, QDeadlineTimer deadline);
// The first byte the peer sends before the deadline; none at end of stream,
// on an error or when time ran out.
std::optional<char> receiveByte(int socket, QDeadlineTimer deadline);

} // namespace UnixSocket
