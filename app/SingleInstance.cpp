#include "app/SingleInstance.h"

#include "app/OpenRequestRules.h"
#include "base/QuorvaneError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

namespace {

// Pending connections the kernel queues while this instance is busy; a
// launch finding the queue full tries again until its connect time runs out.
constexpr int listenBacklog = 8;
// How long the listener rests when accepting fails for want of descriptors
// or memory: the connection stays queued and would wake it again at once.
constexpr int acceptPauseMilliseconds = 100;

// One accepted connection: reads one frame, answers one receipt byte and
// closes. Deleted later, never inside its notifier's or timer's signal.
class ReceivingConnection : public QObject {
public:
    ReceivingConnection(FileDescriptor socket, std::function<void(ForwardingProtocol::Message)> deliver,
                        QObject* parent)
        : QObject(parent), socket_(std::move(socket)), notifier_(socket_.get(), QSocketNotifier::Read),
          deliver_(std::move(deliver))
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        // A sender writes its whole frame at once: one that is still silent or
        // short of a frame by then is gone or stuck.
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(); });
        timer_.start(SingleInstance::receiverMilliseconds);
    }

private:
    void readAvailable()
    {
        char chunk[16'384];
        while (socket_.isOpen()) {
            const ssize_t count = UnixSocket::receiveSome(socket_.get(), chunk, sizeof chunk);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (count <= 0) {
                // Gone before a whole frame, or broken: nobody to answer.
                finish();
                return;
            }
            // Bounded: frameState says Invalid once more bytes came than a frame may hold.
            received_.append(chunk, count);
            const ForwardingProtocol::FrameState state = ForwardingProtocol::frameState(received_);
            if (state.status != ForwardingProtocol::FrameStatus::Incomplete) {
                answer(state);
                return;
            }
        }
    }

    void answer(const ForwardingProtocol::FrameState& state)
    {
        std::optional<ForwardingProtocol::Message> message;
        if (state.status == ForwardingProtocol::FrameStatus::Complete)
            message = ForwardingProtocol::decodePayload(state.payload);
        // Nothing was sent before, so the byte fits the socket's buffer; a
        // peer gone already misses it.
        const char receipt =
            char(message ? ForwardingProtocol::Receipt::Accepted : ForwardingProtocol::Receipt::Refused);
        UnixSocket::sendSome(socket_.get(), &receipt, 1);
        finish();
        if (message)
            deliver_(std::move(*message));
    }

    // The descriptor closes now, with its notifier off; the object goes later.
    void finish()
    {
        notifier_.setEnabled(false);
        timer_.stop();
        socket_.close();
        deleteLater();
    }

    // Declared before the notifier, so it closes after the notifier is gone.
    FileDescriptor socket_;
    QSocketNotifier notifier_;
    QTimer timer_;
    std::function<void(ForwardingProtocol::Message)> deliver_;
    QByteArray received_;
};

} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QString tag)
    : folder_(std::move(runtimeFolder)), tag_(std::move(tag))
{
}

SingleInstance::~SingleInstance()
{
    if (!listener_.isOpen())
        return;
    listenNotifier_.reset();
    listener_.close();
    // Only our own socket file goes: a later primary may have replaced it
    // already. Under the launch lock, so none replaces it between the look
    // and the removal; when another launch holds the lock, it replaces the
    // file itself.
    QLockFile lock(lockPath());
    if (lock.tryLock(0))
        UnixSocket::removeIfStill(QFile::encodeName(socketPath()), boundFile_);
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
    // would replace a live server's socket.
    const QByteArray encodedPath = QFile::encodeName(path);
    UnixSocket::Opened connection = UnixSocket::connectTo(encodedPath, QDeadlineTimer(connectMilliseconds));
    if (connection.socket.isOpen()) {
        lock.unlock();
        connection_ = std::move(connection.socket);
        return Role::Sender;
    }
    // No socket file, or one nobody listens on (a crash left it).
    if (connection.error != ENOENT && connection.error != ECONNREFUSED) {
        diagnostic_ = QStringLiteral("Could not reach the running Quorvane Pro: ") + systemErrorText(connection.error);
        return Role::Failed;
    }
    UnixSocket::Listening listening = UnixSocket::listenAt(encodedPath, listenBacklog);
    if (!listening.socket.isOpen()) {
        diagnostic_ = QStringLiteral("Could not listen for other launches (") + systemErrorText(listening.error)
            + QStringLiteral("); running without receiving their files.");
        return Role::Standalone;
    }
    // The lock is held for the election only: a lock older than its stale
    // time counts as abandoned even while its owner runs.
    lock.unlock();
    listener_ = std::move(listening.socket);
    boundFile_ = listening.file;
    listenNotifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return Role::Primary;
}

int SingleInstance::forward(const ForwardingProtocol::Message& message)
{
    const std::optional<QByteArray> frame = ForwardingProtocol::encode(message);
    if (!frame) {
        diagnostic_ = QStringLiteral("Too many or too long file names to hand to the running Quorvane Pro.");
        return 1;
    }
    if (!connection_.isOpen()) {
        diagnostic_ = QStringLiteral("Not connected to the running Quorvane Pro.");
        return 1;
    }
    const QDeadlineTimer deadline(receiptMilliseconds);
    // A send that fails still waits for the receipt: a receiver that refused
    // early may have answered before it closed.
    UnixSocket::sendAll(connection_.get(), *frame, deadline);
    const std::optional<char> receipt = UnixSocket::receiveByte(connection_.get(), deadline);
    if (receipt == char(ForwardingProtocol::Receipt::Accepted))
        return 0;
    diagnostic_ = !receipt ? QStringLiteral("The running Quorvane Pro did not answer.")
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
    for (;;) {
        UnixSocket::Opened peer = UnixSocket::acceptFrom(listener_.get());
        if (!peer.socket.isOpen()) {
            if (peer.error == EAGAIN || peer.error == EWOULDBLOCK)
                return;
            // A connection that went away while queued: take the next.
            if (peer.error == ECONNABORTED)
                continue;
            // Out of descriptors or memory: rest instead of spinning on the
            // connection that stays queued.
            listenNotifier_->setEnabled(false);
            QTimer::singleShot(acceptPauseMilliseconds, this, [this] {
                if (listenNotifier_)
                    listenNotifier_->setEnabled(true);
            });
            return;
        }
        // Only a process of this user may hand us paths; the socket's
        // permissions say so already, the peer's credentials make sure.
        // Another user's connection closes unread.
        if (!UnixSocket::peerIsSameUser(peer.socket.get()))
            continue;
        new ReceivingConnection(
            std::move(peer.socket), [this](ForwardingProtocol::Message message) { enqueue(std::move(message)); },
            this);
    }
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
