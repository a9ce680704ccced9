#include "app/AppDelegate.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

int main(int argc, char* argv[])
{
    // One menu bar inside each window, also on desktops that export menus.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane Pro"));
    QApplication::setOrganizationName(QStringLiteral("brannoc"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    // Every exit goes through the shell's quit path.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate shell;
    shell.willFinishLaunching();
    // Qt has taken its own options out of the arguments; the rest name files.
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (!files.isEmpty())
        shell.openFiles(files);
    shell.didFinishLaunching(files.isEmpty());

    // A smoke test starts the whole application and leaves at once.
    if (qEnvironmentVariableIsSet("QUORVANE_QUIT_AT_START"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return 0;
}
