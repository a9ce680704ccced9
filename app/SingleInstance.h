#pragma once

#include "app/ForwardingProtocol.h"
#include "app/UnixSocket.h"
#include "core/FileDescriptor.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

// One running editor per user and display: the first launch listens on a
// local socket in the user's runtime folder; a later launch hands its files
// (or a reopen) to it and exits. The election runs under a lock file, so two
// launches at the same moment never both become the primary.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int lockWaitMilliseconds = 5'000;
    static constexpr int connectMilliseconds = 1'000;
    static constexpr int receiptMilliseconds = 5'000;
    static constexpr int receiverMilliseconds = 5'000;

    enum class Role {
        Primary,    // listening; forwarded requests arrive through the handler
        Sender,     // another instance runs: forward() and exit
        Standalone, // no usable socket: run without receiving requests
        Failed,     // the socket answered in an unexpected way: exit with status 1
    };

    // The runtime folder and the display tag name the socket and the lock.
    SingleInstance(QString runtimeFolder, QString tag);
    ~SingleInstance() override;

    // The runtime folder of the platform and the tag of this login's display.
    static QString defaultRuntimeFolder();
    static QString defaultTag();

    QString socketPath() const;
    QString lockPath() const;

    // Decides this launch's role. Standalone and Failed leave a line in diagnostic().
    Role elect();
    const QString& diagnostic() const { return diagnostic_; }

    // Sender: sends the request and waits for the receipt. Answers the exit
    // status: 0 accepted; 1 refused, unanswered or over a limit (with a diagnostic).
    int forward(const ForwardingProtocol::Message& message);

    // Primary: each accepted request is handed to the handler by a queued call,
    // in arrival order, and held while canDispatch() answers false.
    void setRequestHandler(std::function<void(ForwardingProtocol::Message)> handler,
                           std::function<bool()> canDispatch = {});

private:
    void acceptConnections();
    void enqueue(ForwardingProtocol::Message message);
    void dispatchQueued();

    QString folder_;
    QString tag_;
    QString diagnostic_;
    // Primary: the listening socket, its notifier and the socket file it created.
    FileDescriptor listener_;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    UnixSocket::BoundFile boundFile_;
    // Sender: the connection to the running instance.
    FileDescriptor connection_;
    std::function<void(ForwardingProtocol::Message)> handler_;
    std::function<bool()> canDispatch_;
    std::deque<ForwardingProtocol::Message> queue_;
    bool dispatchScheduled_ = false;
};
