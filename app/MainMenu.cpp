/*
 * Creates one QAction for each distinct name in MainMenuModel and fills every window's menu bar
 * with those same objects. The name ties the two together: the constructor files each action under
 * it, and buildMenuBar looks it up again. Disabling an action therefore shows in all windows at
 * once.
 */
#include "app/MainMenu.h"

#include "app/MainMenuModel.h"
#include "base/MainThread.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

MainMenu::MainMenu(QObject* parent)
    : QObject(parent)
{
    assertMainThread();
    for (std::string_view name : MainMenuModel::actionNames()) {
        // An action listed in two menus takes its title and shortcut from the first entry. The
        // result is not null, since the name comes from the same tables.
        const MenuEntry* entry = MainMenuModel::entryForAction(name);
        auto* action = new QAction(QString::fromUtf8(entry->title), this);
        const QString objectName = QString::fromUtf8(name.data(), qsizetype(name.size()));
        action->setObjectName(objectName);
        // By default Qt guesses a role from the title and may move entries such as Preferences or
        // Quit on macOS.
        action->setMenuRole(QAction::NoRole);
        action->setIconVisibleInMenu(false);
        if (entry->hasShortcut()) {
            const Qt::KeyboardModifiers modifiers = entry->shift ? (Qt::ControlModifier | Qt::ShiftModifier)
                                                                 : Qt::KeyboardModifiers(Qt::ControlModifier);
            action->setShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(entry->key))));
            // Live in every window, panels and report windows included.
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        actions_.append(action);
        byName_.insert(objectName, action);
    }
}

MainMenu::~MainMenu() = default;

QAction* MainMenu::action(std::string_view name) const
{
    return byName_.value(QString::fromUtf8(name.data(), qsizetype(name.size())), nullptr);
}

QMenuBar* MainMenu::buildMenuBar(QWidget* window)
{
    assertMainThread();
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenuBar"));
    // One in-window menu bar everywhere, also where desktops export menus.
    bar->setNativeMenuBar(false);
    for (const MenuSpec& spec : MainMenuModel::menus()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(spec.title));
        // Spaces are removed, so the menu "Quorvane Pro" is named "menuQuorvanePro".
        menu->setObjectName(QStringLiteral("menu") + QString::fromUtf8(spec.title).remove(QLatin1Char(' ')));
        // Signal to signal: the menus of all bars report through this one object.
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::menuAboutToShow);
        for (const MenuEntry& entry : spec.entries) {
            if (entry.isSeparator())
                menu->addSeparator();
            else
                menu->addAction(action(entry.action));
        }
    }
    return bar;
}
