#include "app/SingleInstance.h"

#include "app/OpenRequestRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only a process of this user may hand us paths; the socket's permissions
// say so already, the peer's credentials make sure.
bool peerIsSameUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int descriptor = int(socket->socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QString tag)
    : folder_(std::move(runtimeFolder)), tag_(std::move(tag))
{
}

SingleInstance::~SingleInstance()
{
    // Closing the server removes its socket file.
    if (server_)
        server_->close();
}

QString SingleInstance::defaultRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::defaultTag()
{
    return OpenRequestRules::displayTag(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"));
}

QString SingleInstance::socketPath() const
{
    return folder_ + QLatin1Char('/') + OpenRequestRules::socketFileName(tag_);
}

QString SingleInstance::lockPath() const
{
    return folder_ + QLatin1Char('/') + OpenRequestRules::lockFileName(tag_);
}

SingleInstance::Role SingleInstance::elect()
{
    if (folder_.isEmpty() || !QDir(folder_).exists()) {
        diagnostic_ = QStringLiteral("No runtime folder; running without receiving files from other launches.");
        return Role::Standalone;
    }
    const QString path = socketPath();
    if (QFile::encodeName(path).size() > OpenRequestRules::maximumSocketPathBytes) {
        diagnostic_ = QStringLiteral("The socket path is too long; running without receiving files from other launches.");
        return Role::Standalone;
    }
    QLockFile lock(lockPath());
    if (!lock.tryLock(lockWaitMilliseconds)) {
        diagnostic_ = QStringLiteral("Could not take the launch lock; running without receiving files from other launches.");
        return Role::Standalone;
    }
    // Only a failed connection under the lock makes us the primary: listening
    // with user-only access would replace a live server's socket.
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (socket->waitForConnected(connectMilliseconds)) {
        lock.unlock();
        connection_ = std::move(socket);
        return Role::Sender;
    }
    const QLocalSocket::LocalSocketError error = socket->error();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
        diagnostic_ = QStringLiteral("Could not reach the running Quorvane Pro: ") + socket->errorString();
        return Role::Failed;
    }
    socket.reset();
    // A socket file left by a crash.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        diagnostic_ = QStringLiteral("Could not listen for other launches (") + server_->errorString()
            + QStringLiteral("); running without receiving their files.");
        delete server_;
        server_ = nullptr;
        return Role::Standalone;
    }
    // The lock is held for the election only: a lock older than its stale
    // time counts as abandoned even while its owner runs.
    lock.unlock();
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::Primary;
}

int SingleInstance::forward(const ForwardingProtocol::Message& message)
{
    const std::optional<QByteArray> frame = ForwardingProtocol::encode(message);
    if (!frame) {
        diagnostic_ = QStringLiteral("Too many or too long file names to hand to the running Quorvane Pro.");
        return 1;
    }
    if (!connection_) {
        diagnostic_ = QStringLiteral("Not connected to the running Quorvane Pro.");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    connection_->write(*frame);
    while (connection_->bytesToWrite() > 0 && clock.elapsed() < receiptMilliseconds) {
        if (!connection_->waitForBytesWritten(int(receiptMilliseconds - clock.elapsed())))
            break;
    }
    QByteArray receipt;
    while (receipt.isEmpty() && clock.elapsed() < receiptMilliseconds) {
        if (connection_->bytesAvailable() == 0
            && !connection_->waitForReadyRead(int(std::max<qint64>(1, receiptMilliseconds - clock.elapsed()))))
            break;
        receipt = connection_->read(1);
    }
    if (receipt.size() == 1 && receipt[0] == char(ForwardingProtocol::Receipt::Accepted))
        return 0;
    diagnostic_ = receipt.isEmpty() ? QStringLiteral("The running Quorvane Pro did not answer.")
                                    : QStringLiteral("The running Quorvane Pro refused the request.");
    return 1;
}

void SingleInstance::setRequestHandler(std::function<void(ForwardingProtocol::Message)> handler,
                                       std::function<bool()> canDispatch)
{
    handler_ = std::move(handler);
    canDispatch_ = std::move(canDispatch);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection())
        receive(socket);
}

void SingleInstance::receive(QLocalSocket* socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    QPointer<QLocalSocket> guard(socket);
    QTimer::singleShot(receiverMilliseconds, socket, [guard, finished] {
        if (guard && !*finished) {
            *finished = true;
            guard->abort();
            guard->deleteLater();
        }
    });
    auto answer = [this, socket, finished](ForwardingProtocol::Receipt receipt,
                                           std::optional<ForwardingProtocol::Message> message) {
        *finished = true;
        const char byte = char(receipt);
        socket->write(&byte, 1);
        socket->flush();
        socket->disconnectFromServer();
        if (message)
            enqueue(std::move(*message));
    };
    connect(socket, &QLocalSocket::readyRead, this, [socket, buffer, finished, answer] {
        if (*finished)
            return;
        buffer->append(socket->readAll());
        const ForwardingProtocol::FrameState state = ForwardingProtocol::frameState(*buffer);
        if (state.status == ForwardingProtocol::FrameStatus::Incomplete)
            return;
        std::optional<ForwardingProtocol::Message> message;
        if (state.status == ForwardingProtocol::FrameStatus::Complete)
            message = ForwardingProtocol::decodePayload(state.payload);
        answer(message ? ForwardingProtocol::Receipt::Accepted : ForwardingProtocol::Receipt::Refused,
               std::move(message));
    });
}

void SingleInstance::enqueue(ForwardingProtocol::Message message)
{
    queue_.push_back(std::move(message));
    if (dispatchScheduled_)
        return;
    dispatchScheduled_ = true;
    // Never inside the socket's own handler: a modal alert there would nest
    // an event loop in it.
    QMetaObject::invokeMethod(this, &SingleInstance::dispatchQueued, Qt::QueuedConnection);
}

void SingleInstance::dispatchQueued()
{
    dispatchScheduled_ = false;
    while (!queue_.empty()) {
        if (canDispatch_ && !canDispatch_()) {
            // A modal dialog of ours is up: try again shortly.
            dispatchScheduled_ = true;
            QTimer::singleShot(100, this, &SingleInstance::dispatchQueued);
            return;
        }
        ForwardingProtocol::Message message = std::move(queue_.front());
        queue_.pop_front();
        if (handler_)
            handler_(std::move(message));
    }
}
