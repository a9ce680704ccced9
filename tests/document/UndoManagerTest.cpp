#include "document/UndoManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A tiny document: a list of values, changed by "set index to value" steps whose
// handlers register their own inverse, as the window's records do.
struct Model {
    UndoManager manager;
    std::vector<int> values = std::vector<int>(4, 0);
    int target = 0;

    void set(size_t index, int value, const QString& name = QStringLiteral("Edit"))
    {
        registerRestore(index, values[index], name);
        values[index] = value;
    }
    void registerRestore(size_t index, int old, const QString& name)
    {
        manager.registerUndo(&target, name, [this, index, old, name] {
            registerRestore(index, values[index], name);
            values[index] = old;
        });
    }
};

} // namespace

TEST(UndoManager, HandlersRegisterTheirInverseOnTheOtherStack)
{
    Model m;
    m.set(0, 1, "First");
    m.set(1, 2, "Second");
    EXPECT_EQ(m.manager.undoActionName(), "Second");
    m.manager.undo();
    EXPECT_EQ(m.values, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(m.manager.redoActionName(), "Second");
    EXPECT_EQ(m.manager.undoActionName(), "First");
    m.manager.undo();
    EXPECT_EQ(m.values, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(m.manager.canUndo());
    m.manager.redo();
    m.manager.redo();
    EXPECT_EQ(m.values, (std::vector<int>{1, 2, 0, 0}));
    EXPECT_FALSE(m.manager.canRedo());
    // Undo and redo alternate through the same records indefinitely.
    for (int i = 0; i < 5; ++i) {
        m.manager.undo();
        m.manager.redo();
    }
    EXPECT_EQ(m.values, (std::vector<int>{1, 2, 0, 0}));
    EXPECT_EQ(m.manager.undoCount(), 2);
    // A new registration outside undo/redo clears the redo stack.
    m.manager.undo();
    m.set(2, 3);
    EXPECT_FALSE(m.manager.canRedo());
    EXPECT_EQ(m.manager.undoCount(), 2);
}

TEST(UndoManager, LevelCapDropsTheOldestAndRemovalIsPerTarget)
{
    Model m;
    m.manager.setLevelsOfUndo(2);
    m.set(0, 1);
    m.set(1, 2);
    m.set(2, 3);
    EXPECT_EQ(m.manager.undoCount(), 2);
    m.manager.undo();
    m.manager.undo();
    EXPECT_FALSE(m.manager.canUndo());
    EXPECT_EQ(m.values, (std::vector<int>{1, 0, 0, 0}));

    int other = 0;
    m.manager.registerUndo(&other, "Other", [] {});
    m.manager.removeAllActions(&m.target);
    EXPECT_EQ(m.manager.undoActionName(), "Other");
    EXPECT_FALSE(m.manager.canRedo());
    m.manager.setActionName("Renamed");
    EXPECT_EQ(m.manager.undoActionName(), "Renamed");
}

TEST(UndoManager, HandlersAreDestroyedWhenTheirStepGoes)
{
    UndoManager manager;
    auto token = std::make_shared<int>(0);
    int target = 0;
    manager.registerUndo(&target, "Edit", [token] {});
    EXPECT_EQ(token.use_count(), 2);
    manager.undo(); // registers no inverse
    EXPECT_EQ(token.use_count(), 1);
    manager.registerUndo(&target, "Edit", [token] {});
    manager.removeAllActions(&target);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(UndoManager, AFailingHandlerLeavesTheHistoryAsItWas)
{
    Model m;
    m.set(0, 1);
    bool fail = true;
    m.manager.registerUndo(&m.target, "Risky", [&] {
        m.registerRestore(3, m.values[3], "Risky");
        if (fail)
            throw std::bad_alloc();
    });
    EXPECT_THROW(m.manager.undo(), std::bad_alloc);
    EXPECT_EQ(m.manager.undoCount(), 2);
    EXPECT_EQ(m.manager.redoCount(), 0);
    EXPECT_EQ(m.manager.undoActionName(), "Risky");
    EXPECT_TRUE(m.manager.isEdited());
    fail = false;
    m.manager.undo();
    EXPECT_EQ(m.manager.redoCount(), 1);
}

// The edited state follows the position of the history relative to the last save,
// plus a sticky flag for changes without a record.
TEST(UndoManager, EditedStateModel)
{
    Model m;
    QSignalSpy edited(&m.manager, &UndoManager::editedChanged);
    EXPECT_FALSE(m.manager.isEdited());
    m.set(0, 1);
    EXPECT_TRUE(m.manager.isEdited());
    m.manager.undo();
    EXPECT_FALSE(m.manager.isEdited());
    m.manager.redo();
    EXPECT_TRUE(m.manager.isEdited());
    EXPECT_EQ(edited.count(), 3);

    // Save, undo, a new edit: the document must not look saved.
    m.manager.markSaved();
    EXPECT_FALSE(m.manager.isEdited());
    m.manager.undo();
    m.set(1, 5);
    EXPECT_TRUE(m.manager.isEdited());
    m.manager.undo();
    EXPECT_TRUE(m.manager.isEdited()); // the saved state was on the discarded branch

    // An unrecorded change is sticky across undo.
    m.manager.markSaved();
    m.set(2, 1);
    m.manager.noteUnrecordedChange();
    m.manager.undo();
    EXPECT_TRUE(m.manager.isEdited());
    m.manager.markSaved();
    EXPECT_FALSE(m.manager.isEdited());

    // Removing the history keeps a clean document clean and a changed one changed.
    m.manager.removeAllActions(&m.target);
    EXPECT_FALSE(m.manager.isEdited());
    m.set(3, 1);
    m.manager.removeAllActions(&m.target);
    EXPECT_TRUE(m.manager.isEdited());
    m.set(3, 2);
    m.manager.undo();
    EXPECT_TRUE(m.manager.isEdited());
}

TEST(UndoManager, LevelCapMakesAnOldSavePositionUnreachable)
{
    Model m;
    m.manager.setLevelsOfUndo(2);
    m.manager.markSaved();
    m.set(0, 1);
    m.set(0, 2);
    m.set(0, 3); // the step back to the saved state is dropped
    m.manager.undo();
    m.manager.undo();
    EXPECT_FALSE(m.manager.canUndo());
    EXPECT_TRUE(m.manager.isEdited());
}

TEST(UndoManager, SavePointsOnlyCleanTheStateTheySaved)
{
    Model m;
    m.set(0, 1);
    const UndoManager::SavePoint point = m.manager.savePoint();
    m.manager.markSaved(point);
    EXPECT_FALSE(m.manager.isEdited());

    // A change after the snapshot stays edited.
    const UndoManager::SavePoint before = m.manager.savePoint();
    m.set(0, 2);
    m.manager.markSaved(before);
    EXPECT_TRUE(m.manager.isEdited());
    m.manager.undo();
    EXPECT_FALSE(m.manager.isEdited());

    // Undo then a new edit reaches the same position number with other content.
    m.set(0, 7);
    const UndoManager::SavePoint stale = m.manager.savePoint();
    m.manager.undo();
    m.set(0, 8);
    EXPECT_EQ(m.manager.position(), stale.position);
    m.manager.markSaved(stale);
    EXPECT_TRUE(m.manager.isEdited());

    // An unrecorded change after the snapshot keeps the sticky flag.
    m.manager.markSaved();
    const UndoManager::SavePoint clean = m.manager.savePoint();
    m.manager.noteUnrecordedChange();
    m.manager.markSaved(clean);
    EXPECT_TRUE(m.manager.isEdited());
}

TEST(UndoManager, RegistrationCanBeDisabled)
{
    Model m;
    m.manager.disableUndoRegistration();
    EXPECT_FALSE(m.manager.isUndoRegistrationEnabled());
    m.set(0, 1);
    EXPECT_FALSE(m.manager.canUndo());
    m.manager.enableUndoRegistration();
    m.set(0, 2);
    EXPECT_TRUE(m.manager.canUndo());
}
