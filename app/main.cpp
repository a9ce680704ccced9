#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/ForwardingProtocol.h"
#include "app/OpenRouter.h"
#include "app/SingleInstance.h"
#include "app/WindowOrder.h"
#include "core/QuorvaneResourceLimits.h"
#include "core/StableReadAhead.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

void printLine(const QString& text)
{
    std::fprintf(stderr, "quorvane-pro: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt removes its own options anywhere, also after "--": it sees only what comes before.
    CommandLine::Split split = CommandLine::splitAtSeparator(argc, argv);
    int qtArgc = int(split.forQt.size());
    split.forQt.push_back(nullptr);

    // One menu bar inside each window, also on desktops that export menus.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(qtArgc, split.forQt.data());
    QApplication::setApplicationName(QStringLiteral("Quorvane Pro"));
    QApplication::setOrganizationName(QStringLiteral("brannoc"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvane-pro"));

    // The raw bytes Qt left: names need not be UTF-8.
    std::vector<std::string> leftByQt;
    for (int i = 1; i < qtArgc; ++i)
        leftByQt.emplace_back(split.forQt[std::size_t(i)]);
    std::error_code folderError;
    const std::filesystem::path currentFolder = std::filesystem::current_path(folderError);
    const CommandLine::Files files = CommandLine::fileArguments(leftByQt, split.afterSeparator, currentFolder);
    if (files.unknownOption) {
        std::fprintf(stderr, "quorvane-pro: unknown option %s. %s\n", files.unknownOption->c_str(),
                     CommandLine::usageLine("quorvane-pro").c_str());
        return 2;
    }

    // A second launch hands its files to the running editor and leaves.
    SingleInstance instance(SingleInstance::defaultRuntimeFolder(), SingleInstance::defaultTag());
    switch (instance.elect()) {
    case SingleInstance::Role::Sender: {
        ForwardingProtocol::Message message;
        message.kind = files.paths.empty() ? ForwardingProtocol::Kind::Reopen : ForwardingProtocol::Kind::Open;
        for (const std::filesystem::path& path : files.paths)
            message.paths.push_back(path.native());
        const int status = instance.forward(message);
        if (status != 0)
            printLine(instance.diagnostic());
        return status;
    }
    case SingleInstance::Role::Failed:
        printLine(instance.diagnostic());
        return 1;
    case SingleInstance::Role::Standalone:
        printLine(instance.diagnostic());
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    // This process shows the windows, so the first file's read starts now, on
    // threads of its own, while the shell and its menus are built; its open
    // takes the snapshot instead of reading again. Started only once the
    // election is over: a launch that hands its files on reads nothing. The
    // later files open one after another behind the first window, with
    // nothing left to overlap. Measured (Release, 8 CPUs, medians of 2 x 3
    // runs, command line to painted window): 64 MiB 0.049 -> 0.044 s, 1 GiB
    // 0.155 -> 0.136 s; the start-up from here to the open (about 10 ms, more
    // under load) now runs beside the read.
    std::shared_ptr<StableReadAhead> readAhead;
    if (!files.paths.empty())
        readAhead = std::make_shared<StableReadAhead>(files.paths.front(),
                                                      QuorvaneResourceLimits::maximumDocumentByteCount());

    // Every exit goes through the shell's quit path.
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate shell;
    shell.willFinishLaunching();
    if (const QByteArray log = qgetenv("QUORVANE_TEST_OPENED_LOG"); !log.isEmpty())
        shell.openRouter().setOpenedPathLog(log.toStdString());
    instance.setRequestHandler(
        [&shell](ForwardingProtocol::Message message) {
            if (message.kind == ForwardingProtocol::Kind::Reopen) {
                // In place of the desktop's activation on reopen: the front window comes forward.
                if (shell.windowOrder() && !shell.windowOrder()->windows().isEmpty()) {
                    QWidget* front = shell.windowOrder()->windows().front();
                    if (front->isMinimized())
                        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
                    front->raise();
                    front->activateWindow();
                }
                shell.applicationShouldHandleReopen(AppDelegate::hasVisibleWindows());
                return;
            }
            std::vector<std::filesystem::path> paths(message.paths.begin(), message.paths.end());
            shell.openRouter().openFiles(std::move(paths));
        },
        [] { return interaction().openModalCount() == 0 && !QApplication::activeModalWidget(); });

    shell.openRouter().setReadAhead(std::move(readAhead));
    if (!files.paths.empty())
        shell.openRouter().openFiles(files.paths);
    // The first open has taken it; one it did not use is waited for and freed here.
    shell.openRouter().setReadAhead(nullptr);
    shell.didFinishLaunching(files.paths.empty());

    // Measurements: leave once the files of the command line are shown and
    // painted, after a line "painted" on the standard output says that moment
    // (the exposed windows have painted by the time the queued quit runs).
    if (qEnvironmentVariableIsSet("QUORVANE_EXIT_AFTER_OPENING")) {
        QObject::connect(&shell.openRouter(), &OpenRouter::openRequestAnswered, &app, [&shell] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    window->repaint();
            QTimer::singleShot(0, &shell, [&shell] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                shell.requestQuit();
            });
        });
    }

    // A smoke test starts the whole application and leaves at once.
    if (qEnvironmentVariableIsSet("QUORVANE_QUIT_AT_START"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return 0;
}
