#include "app/ForwardingProtocol.h"
#include "app/SingleInstance.h"

#include "base/QuorvaneError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

using namespace ForwardingProtocol;

// A runtime folder of this test only; Qt ignores one that others may enter.
class RuntimeFolder {
public:
    RuntimeFolder() { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
};

sockaddr_un addressOf(const QString& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// A client on plain POSIX calls, non-blocking so that the server's event loop
// runs in the same thread while the client waits.
class Client {
public:
    explicit Client(const QString& socketPath)
        : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        const sockaddr_un address = addressOf(socketPath);
        connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    void close()
    {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }
    bool send(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            ssize_t sent = -1;
            const bool done = QTest::qWaitFor(
                [&] {
                    sent = ::send(socket_, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
                    return sent >= 0 || errno != EAGAIN;
                },
                3000);
            if (!done || sent < 0)
                return false;
            bytes = bytes.sliced(sent);
        }
        return true;
    }
    // The receipt; none when the server closed without one or stayed silent for the time given.
    std::optional<char> receipt(int milliseconds = 3000)
    {
        char byte = 0;
        ssize_t count = -1;
        const bool done = QTest::qWaitFor(
            [&] {
                count = ::recv(socket_, &byte, 1, 0);
                return count >= 0 || errno != EAGAIN;
            },
            milliseconds);
        return done && count == 1 ? std::optional<char>(byte) : std::nullopt;
    }

    // Ends the sending side: the server reads the end of the stream.
    void finishSending() { ::shutdown(socket_, SHUT_WR); }
    // Whether the server closes the connection, without a receipt, within the time given.
    bool closedWithoutReceipt(int milliseconds)
    {
        char byte = 0;
        ssize_t count = -1;
        return QTest::qWaitFor(
                   [&] {
                       count = ::recv(socket_, &byte, 1, 0);
                       return count >= 0 || errno != EAGAIN;
                   },
                   milliseconds)
            && count <= 0;
    }

private:
    int socket_;
    bool connected_ = false;
};

// Sends raw bytes, in the pieces given with a pause between them, without
// blocking the thread the server runs on; the receipt or nothing.
std::optional<char> exchange(const QString& socketPath, const QByteArrayList& pieces)
{
    Client client(socketPath);
    if (!client.connected())
        return std::nullopt;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            QTest::qWait(50);
        if (!client.send(pieces[i]))
            return std::nullopt;
    }
    return client.receipt();
}

TEST(SingleInstance, TheFirstListensWithUserOnlyAccessAndAStaleSocketIsReplaced)
{
    RuntimeFolder folder;
    // A socket file left by a crashed instance.
    {
        SingleInstance crashed(folder.path(), "t");
        QFile stale(crashed.socketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance primary(folder.path(), "t");
    ASSERT_EQ(primary.elect(), SingleInstance::Role::Primary) << primary.diagnostic().toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(primary.socketPath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 077, 0u);
    // The lock is held for the election only.
    EXPECT_FALSE(QFile::exists(primary.lockPath()));

    // A later launch connects instead of taking the socket over.
    SingleInstance second(folder.path(), "t");
    EXPECT_EQ(second.elect(), SingleInstance::Role::Sender);
}

TEST(SingleInstance, UnusableFolderOrOverlongPathRunsStandalone)
{
    SingleInstance none(QString(), "t");
    EXPECT_EQ(none.elect(), SingleInstance::Role::Standalone);
    EXPECT_FALSE(none.diagnostic().isEmpty());

    RuntimeFolder folder;
    const QString deep = folder.path() + "/" + QString(100, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    SingleInstance tooLong(deep, "t");
    EXPECT_EQ(tooLong.elect(), SingleInstance::Role::Standalone);
}

TEST(SingleInstance, TheReceiverAnswersEachFrameAndHandsOnRequestsLaterAndInOrder)
{
    RuntimeFolder folder;
    SingleInstance primary(folder.path(), "t");
    ASSERT_EQ(primary.elect(), SingleInstance::Role::Primary);
    std::vector<Message> received;
    bool modalOpen = true;
    primary.setRequestHandler([&](Message message) { received.push_back(std::move(message)); },
                              [&] { return !modalOpen; });

    const Message open{Kind::Open, {"/home/user/a.bin", "/home/user/b.bin"}};
    EXPECT_EQ(exchange(primary.socketPath(), {*encode(open)}), char(Receipt::Accepted));
    EXPECT_EQ(exchange(primary.socketPath(), {*encode({Kind::Reopen, {}})}), char(Receipt::Accepted));
    // Malformed: an unknown version, an announced length beyond the limit.
    QByteArray badVersion = *encode(open);
    badVersion[frameHeaderBytes + 5] = 9;
    EXPECT_EQ(exchange(primary.socketPath(), {badVersion}), char(Receipt::Refused));
    QByteArray oversize("\x7f\xff\xff\xff", 4);
    EXPECT_EQ(exchange(primary.socketPath(), {oversize}), char(Receipt::Refused));

    // Held while a modal dialog is up.
    QTest::qWait(150);
    EXPECT_TRUE(received.empty());
    modalOpen = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 2000));
    EXPECT_EQ(received[0], open);
    EXPECT_EQ(received[1].kind, Kind::Reopen);
}

TEST(SingleInstance, AConnectErrorOtherThanNoListenerFailsAndLeavesThePathAlone)
{
    RuntimeFolder folder;
    SingleInstance launch(folder.path(), "t");
    // A link to itself: connect answers ELOOP, neither "no file" nor "nobody listens".
    const QByteArray path = QFile::encodeName(launch.socketPath());
    ASSERT_EQ(::symlink(path.constData(), path.constData()), 0);
    EXPECT_EQ(launch.elect(), SingleInstance::Role::Failed);
    EXPECT_EQ(launch.diagnostic(), "Could not reach the running Quorvane Pro: " + systemErrorText(ELOOP));
    struct stat status {};
    ASSERT_EQ(::lstat(path.constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(SingleInstance, TheReceiverJoinsAFrameSentInPiecesAndClosesOnAPeerThatLeavesEarly)
{
    RuntimeFolder folder;
    SingleInstance primary(folder.path(), "t");
    ASSERT_EQ(primary.elect(), SingleInstance::Role::Primary);
    std::vector<Message> received;
    primary.setRequestHandler([&](Message message) { received.push_back(std::move(message)); });

    const Message open{Kind::Open, {"/home/user/a.bin"}};
    const QByteArray frame = *encode(open);
    // Split inside the header, and between the header and the payload.
    EXPECT_EQ(exchange(primary.socketPath(), {frame.left(2), frame.mid(2, 2), frame.mid(4)}),
              char(Receipt::Accepted));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 2000));
    EXPECT_EQ(received[0], open);

    // Leaving without a word, inside the header, or after it.
    for (const QByteArray& sent : {QByteArray(), frame.left(2), frame.left(frameHeaderBytes + 3)}) {
        Client client(primary.socketPath());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(sent));
        client.finishSending();
        EXPECT_TRUE(client.closedWithoutReceipt(2000)) << sent.size() << " bytes";
    }
    // Still listening.
    EXPECT_EQ(exchange(primary.socketPath(), {frame}), char(Receipt::Accepted));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 2000));
}

TEST(SingleInstance, AConnectionShortOfAFrameAtTheReceiverTimeIsClosed)
{
    RuntimeFolder folder;
    SingleInstance primary(folder.path(), "t");
    ASSERT_EQ(primary.elect(), SingleInstance::Role::Primary);
    Client silent(primary.socketPath());
    Client stalled(primary.socketPath());
    ASSERT_TRUE(silent.connected() && stalled.connected());
    ASSERT_TRUE(stalled.send(encode({Kind::Reopen, {}})->left(frameHeaderBytes + 2)));
    EXPECT_TRUE(silent.closedWithoutReceipt(SingleInstance::receiverMilliseconds + 2000));
    EXPECT_TRUE(stalled.closedWithoutReceipt(2000));
}

TEST(SingleInstance, TheEndRemovesTheSocketFileOnlyWhileItIsTheOneThisInstanceBound)
{
    RuntimeFolder folder;
    auto first = std::make_unique<SingleInstance>(folder.path(), "t");
    ASSERT_EQ(first->elect(), SingleInstance::Role::Primary);
    const QString path = first->socketPath();
    // The file went (a cleaned runtime folder), and a successor listens at the path.
    ASSERT_TRUE(QFile::remove(path));
    auto successor = std::make_unique<SingleInstance>(folder.path(), "t");
    ASSERT_EQ(successor->elect(), SingleInstance::Role::Primary);

    first.reset();
    EXPECT_EQ(exchange(path, {*encode({Kind::Reopen, {}})}), char(Receipt::Accepted));
    successor.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SingleInstance, ASenderSendsTheWholeFrameAndReportsTheReceipt)
{
    // A frame larger than the socket's buffer, so the sender must wait for room.
    Message message{Kind::Open, {}};
    for (int i = 0; i < 250; ++i)
        message.paths.push_back("/" + std::to_string(i) + std::string(4000, 'p'));
    const QByteArray frame = *encode(message);

    struct Case {
        std::optional<char> reply;
        int status;
        QString diagnostic;
    };
    const Case cases[] = {
        {char(Receipt::Accepted), 0, {}},
        {char(Receipt::Refused), 1, "The running Quorvane Pro refused the request."},
        {std::nullopt, 1, "The running Quorvane Pro did not answer."},
    };
    for (const Case& expected : cases) {
        RuntimeFolder folder;
        SingleInstance sender(folder.path(), "t");
        // A running instance of the test's own, on another thread: reads one
        // whole frame and answers as told, or closes.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(sender.socketPath());
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        QByteArray received;
        std::thread running([&] {
            const int peer = ::accept(listener, nullptr, nullptr);
            const timeval limit{3, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char chunk[65'536];
            while (received.size() < frame.size()) {
                const ssize_t count = ::recv(peer, chunk, sizeof chunk, 0);
                if (count <= 0)
                    break;
                received.append(chunk, count);
            }
            if (expected.reply)
                ::send(peer, &*expected.reply, 1, MSG_NOSIGNAL);
            ::close(peer);
        });

        ASSERT_EQ(sender.elect(), SingleInstance::Role::Sender);
        const int status = sender.forward(message);
        running.join();
        ::close(listener);
        EXPECT_TRUE(received == frame) << received.size() << " of " << frame.size() << " bytes";
        EXPECT_EQ(status, expected.status);
        EXPECT_EQ(sender.diagnostic(), expected.diagnostic);
    }
}

#ifdef QUORVANE_EXECUTABLE

// The editor as a separate process with its own runtime and settings folders.
class EditorProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("XDG_CONFIG_HOME", config.path());
        environment.insert("QUORVANE_TEST_OPENED_LOG", files.filePath("opened.log"));
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("DISPLAY");
        environment.remove("QUORVANE_QUIT_AT_START");
        environment.remove("QUORVANE_EXIT_AFTER_OPENING");
        // The editor is killed at the end; its leak report would only be noise.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    }
    void TearDown() override
    {
        // Always end the primary, whatever the test did.
        if (primary.state() != QProcess::NotRunning) {
            primary.kill();
            primary.waitForFinished(5000);
        }
    }

    QString writeFile(const QString& name)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, char(name.size())));
        return file.fileName();
    }
    QStringList opened() const
    {
        QFile log(files.filePath("opened.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    int launch(const QStringList& arguments, QString* errors = nullptr)
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(files.path());
        second.start(QUORVANE_EXECUTABLE, arguments);
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished(5000);
            return -1;
        }
        if (errors)
            *errors = QString::fromLocal8Bit(second.readAllStandardError());
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    RuntimeFolder runtime;
    QTemporaryDir config;
    QTemporaryDir files;
    QProcessEnvironment environment;
    QProcess primary;
};

TEST_F(EditorProcesses, ASecondLaunchHandsItsFilesToTheRunningEditor)
{
    const QString first = writeFile("first.bin");
    primary.setProcessEnvironment(environment);
    primary.start(QUORVANE_EXECUTABLE, {first});
    ASSERT_TRUE(primary.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened().contains(first); }, 30000))
        << primary.readAllStandardError().toStdString();

    const QString second = writeFile("second.bin");
    const QString third = writeFile("third.bin");
    // A relative name is made absolute by the launch that was given it.
    EXPECT_EQ(launch({"second.bin", third}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened().contains(second) && opened().contains(third); }, 30000));
    // A launch without files asks the editor to reopen, and leaves.
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(primary.state(), QProcess::Running);

    QString errors;
    EXPECT_EQ(launch({"--no-such-option"}, &errors), 2);
    EXPECT_TRUE(errors.contains("--no-such-option"));
}

#endif

} // namespace
