#include "app/MainMenuModel.h"
#include "app/MenuValidation.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

struct MenuCounts {
    const char* title;
    int items;
    int separators;
    int shortcuts;
};

TEST(MainMenuModel, MenusInOrderWithTheirCounts)
{
    const MenuCounts expected[] = {{"Quorvane Pro", 3, 2, 2}, {"File", 18, 3, 6}, {"Edit", 16, 3, 7},
        {"Search", 9, 1, 5}, {"View", 6, 1, 1}, {"Tools", 30, 3, 0}, {"Bookmarks", 8, 1, 3}, {"Presets", 6, 2, 0}};
    const auto menus = MainMenuModel::menus();
    ASSERT_EQ(menus.size(), std::size(expected));
    int items = 0;
    for (std::size_t i = 0; i < menus.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_STREQ(menus[i].title, expected[i].title);
        int count = 0, separators = 0, shortcuts = 0;
        for (const MenuEntry& entry : menus[i].entries) {
            if (entry.isSeparator()) {
                ++separators;
                continue;
            }
            ++count;
            shortcuts += entry.hasShortcut() ? 1 : 0;
            EXPECT_EQ(std::string(entry.title).find('&'), std::string::npos) << entry.title;
        }
        // No menu starts or ends with a separator, and none has two in a row.
        EXPECT_FALSE(menus[i].entries.front().isSeparator());
        EXPECT_FALSE(menus[i].entries.back().isSeparator());
        for (std::size_t k = 1; k < menus[i].entries.size(); ++k)
            EXPECT_FALSE(menus[i].entries[k].isSeparator() && menus[i].entries[k - 1].isSeparator());
        EXPECT_EQ(count, expected[i].items);
        EXPECT_EQ(separators, expected[i].separators);
        EXPECT_EQ(shortcuts, expected[i].shortcuts);
        items += count;
    }
    EXPECT_EQ(items, 96);
}

TEST(MainMenuModel, ActionNamesAreDistinctAndOnlyTwoAreShared)
{
    const auto names = MainMenuModel::actionNames();
    EXPECT_EQ(names.size(), 94u);
    int forward = 0;
    for (std::string_view name : names)
        forward += MainMenuModel::isForwardAction(name) ? 1 : 0;
    EXPECT_EQ(forward, 89);

    std::map<std::string, std::set<std::string>> titlesByAction;
    std::map<std::string, int> uses;
    for (const MenuSpec& menu : MainMenuModel::menus()) {
        for (const MenuEntry& entry : menu.entries) {
            if (entry.isSeparator())
                continue;
            titlesByAction[entry.action].insert(entry.title);
            ++uses[entry.action];
        }
    }
    std::set<std::string> shared;
    for (const auto& [action, count] : uses) {
        if (count > 1)
            shared.insert(action);
        EXPECT_EQ(titlesByAction[action].size(), 1u) << action;
    }
    EXPECT_EQ(shared, (std::set<std::string>{"forwardSelectRange", "forwardExportDifferenceReport"}));
}

TEST(MainMenuModel, ShortcutsAreTheListedOnesAndNeverShared)
{
    struct Expected {
        const char* action;
        int key;
        bool shift;
    };
    const Expected table[] = {{"showPreferences", Qt::Key_Comma, false}, {"requestQuit", Qt::Key_Q, false},
        {"newDocument", Qt::Key_N, false}, {"forwardOpenDocument", Qt::Key_O, false},
        {"forwardSaveDocument", Qt::Key_S, false}, {"forwardSaveDocumentAs", Qt::Key_S, true},
        {"forwardExportSelection", Qt::Key_E, false}, {"performClose", Qt::Key_W, false},
        {"forwardUndo", Qt::Key_Z, false}, {"forwardRedo", Qt::Key_Z, true}, {"forwardCut", Qt::Key_X, false},
        {"forwardCopy", Qt::Key_C, false}, {"forwardPaste", Qt::Key_V, false},
        {"forwardDeleteSelection", Qt::Key_Backspace, false}, {"forwardSelectAll", Qt::Key_A, false},
        {"forwardFind", Qt::Key_F, false}, {"forwardReplace", Qt::Key_R, false},
        {"forwardFindNext", Qt::Key_G, false}, {"forwardFindPrevious", Qt::Key_G, true},
        {"forwardGoToOffset", Qt::Key_L, false}, {"forwardToggleInsertMode", Qt::Key_I, false},
        {"forwardAddBookmark", Qt::Key_B, false}, {"forwardNextBookmark", Qt::Key_BracketRight, false},
        {"forwardPreviousBookmark", Qt::Key_BracketLeft, false}};
    for (const Expected& e : table) {
        const MenuEntry* entry = MainMenuModel::entryForAction(e.action);
        ASSERT_NE(entry, nullptr) << e.action;
        EXPECT_EQ(entry->key, e.key) << e.action;
        EXPECT_EQ(entry->shift, e.shift) << e.action;
    }

    std::map<std::pair<int, bool>, std::string> seen;
    int withShortcut = 0;
    for (const MenuSpec& menu : MainMenuModel::menus()) {
        for (const MenuEntry& entry : menu.entries) {
            if (entry.isSeparator() || !entry.hasShortcut())
                continue;
            ++withShortcut;
            const auto [it, inserted] = seen.emplace(std::make_pair(entry.key, entry.shift), entry.action);
            EXPECT_TRUE(inserted) << entry.action << " shares a shortcut with " << it->second;
        }
    }
    EXPECT_EQ(withShortcut, 24);
}

TEST(MainMenuModel, TitlesThatNameThisPlatform)
{
    EXPECT_STREQ(MainMenuModel::entryForAction("forwardRevealInFinder")->title, "Show in File Manager");
    EXPECT_STREQ(MainMenuModel::entryForAction("showPreferences")->title, "Preferences\u2026");
    EXPECT_STREQ(MainMenuModel::entryForAction("forwardApplyRx580MacOSPreset")->title, "Rx580 macOS");
    EXPECT_STREQ(MainMenuModel::entryForAction("forwardCopyAsSwiftArray")->title, "Copy as Swift Array");
    EXPECT_EQ(MainMenuModel::entryForAction("forwardNoSuchThing"), nullptr);
}

// Every forward action of the menu belongs to exactly one rule group, with the
// group sizes listed here.
TEST(MainMenuModel, EveryForwardActionHasOneValidationGroup)
{
    std::map<MenuGroup, int> sizes;
    for (std::string_view name : MainMenuModel::actionNames()) {
        if (!MainMenuModel::isForwardAction(name))
            continue;
        const MenuGroup group = menuGroup(name);
        EXPECT_NE(group, MenuGroup::Unknown) << name;
        ++sizes[group];
    }
    EXPECT_EQ(sizes[MenuGroup::Open], 1);
    EXPECT_EQ(sizes[MenuGroup::Save], 2);
    EXPECT_EQ(sizes[MenuGroup::File], 4);
    EXPECT_EQ(sizes[MenuGroup::Undo], 2);
    EXPECT_EQ(sizes[MenuGroup::Bookmarks], 5);
    EXPECT_EQ(sizes[MenuGroup::Selection], 11);
    EXPECT_EQ(sizes[MenuGroup::Content], 32);
    EXPECT_EQ(sizes[MenuGroup::Other], 32);
    EXPECT_EQ(menuGroup("forwardNoSuchThing"), MenuGroup::Unknown);
}

} // namespace
