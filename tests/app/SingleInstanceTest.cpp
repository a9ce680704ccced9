#include "app/ForwardingProtocol.h"
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace ForwardingProtocol;

// A runtime folder of this test only; Qt ignores one that others may enter.
class RuntimeFolder {
public:
    RuntimeFolder() { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
};

// Sends raw bytes without blocking the thread the server runs on; the receipt or nothing.
std::optional<char> exchange(const QString& socketPath, const QByteArray& bytes)
{
    QLocalSocket client;
    client.connectToServer(socketPath);
    if (!QTest::qWaitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 2000))
        return std::nullopt;
    client.write(bytes);
    if (!QTest::qWaitFor([&] { return client.bytesAvailable() > 0 || client.state() != QLocalSocket::ConnectedState; },
                         3000))
        return std::nullopt;
    const QByteArray receipt = client.read(1);
    return receipt.isEmpty() ? std::nullopt : std::optional<char>(receipt[0]);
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
    EXPECT_EQ(exchange(primary.socketPath(), *encode(open)), char(Receipt::Accepted));
    EXPECT_EQ(exchange(primary.socketPath(), *encode({Kind::Reopen, {}})), char(Receipt::Accepted));
    // Malformed: an unknown version, an announced length beyond the limit.
    QByteArray badVersion = *encode(open);
    badVersion[frameHeaderBytes + 5] = 9;
    EXPECT_EQ(exchange(primary.socketPath(), badVersion), char(Receipt::Refused));
    QByteArray oversize("\x7f\xff\xff\xff", 4);
    EXPECT_EQ(exchange(primary.socketPath(), oversize), char(Receipt::Refused));

    // Held while a modal dialog is up.
    QTest::qWait(150);
    EXPECT_TRUE(received.empty());
    modalOpen = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 2000));
    EXPECT_EQ(received[0], open);
    EXPECT_EQ(received[1].kind, Kind::Reopen);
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
