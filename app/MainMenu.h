#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <string_view>

class QAction;
class QMenuBar;
class QWidget;

// The one shared set of menu actions (application-wide shortcuts) and the
// builder of each document window's own menu bar from them. Actions belong to
// this object, never to a window, so closing a window leaves the others' menus
// whole. The structure never changes after construction; only enabled states do.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(QObject* parent = nullptr);
    ~MainMenu() override;

    // The action of this name (its object name), or nullptr.
    QAction* action(std::string_view name) const;
    // Every action once, in menu order.
    const QList<QAction*>& actions() const { return actions_; }

    // A new menu bar for this window with the eight menus of the shared actions.
    QMenuBar* buildMenuBar(QWidget* window);

Q_SIGNALS:
    // One of the menus of some window is about to open.
    void menuAboutToShow();

private:
    QList<QAction*> actions_;
    QHash<QString, QAction*> byName_;
};
