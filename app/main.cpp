#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane Pro"));
    QApplication::setOrganizationName(QStringLiteral("brannoc"));
    if (qEnvironmentVariableIsSet("QUORVANE_QUIT_AT_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
