/*
 * Drives the menu commands from end to end: a command name or key press goes through the shell to
 * the controller of the current window, and the tests read the document, the editor, the recorded
 * prompts and the menu items. dispatch() checks that an item is enabled before it runs, while
 * relays().run() skips that check and leaves the command to its own rules. The current controller
 * comes from the window order, where a report or panel counts for the document that owns it. A
 * focused text widget takes the editing commands first. Item states are those of the last refresh,
 * so most checks call refreshMenus() before reading them.
 */
#include "RelayFixture.h"

#include "app/AppDelegate.h"

#include "app/MainMenuModel.h"
#include "app/WindowOrder.h"
#include "core/HexStorage.h"
#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "editor_view/HexEditorView.h"
#include "interaction/RecordingInteraction.h"
#include "window/FrequencyWindowController.h"
#include "window/HexWindowController.h"
#include "window/ReportWindows.h"
#include "window/WindowContext.h"
#include "window/WindowWidgets.h"
#include "window/WindowDefaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using WindowRelaysTest = RelayFixture;

TEST_F(WindowRelaysTest, RelaysReachTheActiveWindowsController)
{
    HexWindowController* first = openWindow(QByteArray(64, 'a'));
    // Long enough for the caret offset 4660 used below.
    HexWindowController* second = openWindow(QByteArray(5000, 'b'));
    EXPECT_EQ(shell.currentHexWindowController(), second);

    shell.dispatch("forwardBytesPerRow32");
    EXPECT_EQ(second->editor()->bytesPerRow(), 32);
    // The window that was not active keeps its own value, although the new one is also saved in
    // the settings.
    EXPECT_EQ(first->editor()->bytesPerRow(), 16);
    EXPECT_EQ(QSettings(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"))
                  .value(WindowDefaults::bytesPerRowKey)
                  .toInt(),
        32);

    second->editor()->setCaretOffset(4660);
    shell.dispatch("forwardCopyCurrentOffset");
    // 4660 is 1234 in hexadecimal, padded with zeros to eight digits.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0x00001234"));

    activate(first->window());
    EXPECT_EQ(shell.currentHexWindowController(), first);
    shell.dispatch("forwardSelectAll");
    // A selection is a start offset and a length, so this covers all 64 bytes.
    EXPECT_EQ(first->editor()->selection(), (HexSelection{0, 64}));
    EXPECT_EQ(second->editor()->selection().length, 0);

    // Delete removes the selection of that window only; its title gains the "*".
    EXPECT_FALSE(first->window()->isWindowModified());
    shell.dispatch("forwardDeleteSelection");
    EXPECT_EQ(first->hexDocument()->storage()->count(), 0);
    EXPECT_EQ(second->hexDocument()->storage()->count(), 5000);
    EXPECT_TRUE(recorder.alerts.isEmpty());
    EXPECT_TRUE(first->window()->isWindowModified());
    // Qt keeps the "[*]" placeholder in windowTitle() whether or not the mark is shown;
    // isWindowModified() holds the actual state.
    EXPECT_EQ(first->window()->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_EQ(second->window()->windowTitle(), QStringLiteral("Untitled 2[*]"));
    EXPECT_FALSE(second->window()->isWindowModified());

    // Undo through the menu restores it; the item follows the undo history.
    shell.refreshMenus();
    EXPECT_TRUE(shell.menuAction("forwardUndo")->isEnabled());
    shell.dispatch("forwardUndo");
    EXPECT_EQ(first->hexDocument()->storage()->count(), 64);
    // No refresh is requested in between: running Undo has to bring the Redo item up to date
    // itself.
    EXPECT_TRUE(shell.menuAction("forwardRedo")->isEnabled());
}

TEST_F(WindowRelaysTest, BusyWindowRefusesThroughTheMenuButTheRelaysKeepTheirOwnRules)
{
    HexWindowController* controller = openWindow(QByteArray(100, 'x'));
    // Five bytes, offsets 10 to 14. With a selection in place, only the busy state can disable
    // Delete further down.
    controller->editor()->setSelection({10, 5});
    shell.refreshMenus();
    EXPECT_TRUE(shell.menuAction("forwardDeleteSelection")->isEnabled());

    ASSERT_TRUE(controller->beginBusyStatus(QStringLiteral("Working")));
    // The busy state refreshed the menus at once.
    for (const char* name : {"forwardDeleteSelection", "forwardSelectAll", "forwardBytesPerRow8", "forwardUndo"})
        EXPECT_FALSE(shell.menuAction(name)->isEnabled()) << name;
    // Commands that do not work on the document stay available while its window is busy.
    EXPECT_TRUE(shell.menuAction("showAbout")->isEnabled());
    EXPECT_TRUE(shell.menuAction("newDocument")->isEnabled());

    // A stale shortcut reaches the dispatcher, which asks again and refuses.
    shell.dispatch("forwardDeleteSelection");
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 100);
    // The dispatcher refuses silently; the alert belongs to the command itself, as the direct call
    // shows.
    EXPECT_TRUE(recorder.alerts.isEmpty());

    // Called directly: Delete alerts, Undo beeps, bytes per row acts at once.
    shell.relays().run("forwardDeleteSelection");
    ASSERT_EQ(recorder.alerts.size(), 1);
    EXPECT_EQ(recorder.alerts[0].messageText, QStringLiteral("Delete"));
    EXPECT_EQ(recorder.alerts[0].informativeText,
        QStringLiteral("Another operation is already running. Wait for it to finish before editing."));
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 100);
    shell.relays().run("forwardCopy");
    // The alerts add up: Delete left the first, and Copy, refused as well while busy, adds the
    // second.
    ASSERT_EQ(recorder.alerts.size(), 2);
    EXPECT_EQ(recorder.alerts[1].messageText, QStringLiteral("Copy"));
    shell.relays().run("forwardUndo");
    EXPECT_EQ(recorder.beeps, 1);
    shell.relays().run("forwardBytesPerRow8");
    EXPECT_EQ(controller->editor()->bytesPerRow(), 8);
    shell.relays().run("forwardSelectAll");
    // Selecting changes no bytes, so it works in a busy window and replaces the selection of five.
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{0, 100}));

    controller->endBusyStatus();
    // Ending the busy state refreshes the menus too, without a call to refreshMenus().
    EXPECT_TRUE(shell.menuAction("forwardDeleteSelection")->isEnabled());
}

// A report window maps to its document's controller, but its read-only text
// keeps the editing commands: the document is never touched through it.
TEST_F(WindowRelaysTest, ReportTextTakesTheEditingCommandsBeforeTheDocument)
{
    HexWindowController* controller = openWindow(QByteArray(32, 'r'));
    controller->editor()->setSelection({0, 4});
    // Leaves 28 of the 32 bytes and one step to undo, so a later beep on Undo cannot come from an
    // empty document history.
    controller->editor()->deleteSelectionOrByte(false);
    ASSERT_TRUE(controller->hexDocument()->undoManager().canUndo());

    auto report = std::make_unique<FrequencyWindowController>(QStringLiteral("report text"), controller->window());
    // Taken before the move below, which hands the report to the document's report list and leaves
    // the unique_ptr empty.
    FrequencyWindowController* reportController = report.get();
    controller->context().reports().show(std::move(report));
    activate(reportController->window());
    reportController->textView()->setFocus();
    QApplication::processEvents();
    // Two separate answers: the window leads to the document's controller, the focus to the
    // report's text. Editing commands go by the focus, the others by the window.
    EXPECT_EQ(shell.currentHexWindowController(), controller);
    EXPECT_EQ(AppDelegate::focusedTextWidget(), reportController->textView());

    shell.refreshMenus();
    EXPECT_TRUE(shell.menuAction("forwardSelectAll")->isEnabled());
    EXPECT_FALSE(shell.menuAction("forwardUndo")->isEnabled());
    EXPECT_FALSE(shell.menuAction("forwardDeleteSelection")->isEnabled());
    // The other commands still act on the document window.
    EXPECT_TRUE(shell.menuAction("forwardBytesPerRow32")->isEnabled());

    shell.dispatch("forwardSelectAll");
    EXPECT_TRUE(reportController->textView()->textCursor().hasSelection());
    // The delete left no selection in the editor, and Select All went to the text, so the length
    // stays zero.
    EXPECT_EQ(controller->editor()->selection().length, 0);

    // Undo with the text focused beeps, though the document could undo.
    shell.relays().run("forwardUndo");
    EXPECT_EQ(recorder.beeps, 1);
    // An Undo that reached the document would have brought the count back to 32.
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 28);
    shell.relays().run("forwardDeleteSelection");
    EXPECT_EQ(recorder.beeps, 2);
    EXPECT_EQ(reportController->textView()->toPlainText(), QStringLiteral("report text"));

    shell.dispatch("forwardBytesPerRow32");
    EXPECT_EQ(controller->editor()->bytesPerRow(), 32);
}

// Each report and export relay starts its action on the active window's
// controller: its prompt, dialog, status text or report window shows it began.
TEST_F(WindowRelaysTest, ReportAndExportRelaysStartTheirActions)
{
    // Opened first, so it is not the active window. At the end it must have no reports, which
    // shows that nothing went to the wrong controller.
    HexWindowController* other = openWindow(QByteArray(16, 'o'));
    HexWindowController* controller = openWindow(QByteArray(64, 'x'));
    controller->editor()->setSelection({4, 8});
    // Where a command shows that it began; it selects the check in the switch below.
    enum class Sign { form, openDialog, saveDialog, status, report };
    const struct {
        const char* relay;
        Sign sign;
        // A prompt's message, a dialog or window title, or the status text, depending on the sign.
        const char* text;
    } rows[] = {
        {"forwardExportSelection", Sign::saveDialog, "Export Selection"},
        {"forwardExportSelectionHexDump", Sign::saveDialog, "Export Selection Hex Dump"},
        {"forwardExportIntelHex", Sign::saveDialog, "Export Intel HEX"},
        {"forwardExportHexDump", Sign::saveDialog, "Export Hex Dump"},
        {"forwardExportDifferenceReport", Sign::openDialog, "Export Difference Report"},
        {"forwardShowSelectionStatistics", Sign::status, "Calculating statistics…"},
        {"forwardShowFileInformation", Sign::status, "Collecting file information…"},
        {"forwardShowDataInspectorDetail", Sign::report, "Data Inspector"},
        {"forwardOpenCompareWindow", Sign::openDialog, "Compare Window"},
        {"forwardEntropyMap", Sign::status, "Building entropy map…"},
        {"forwardDetectFileStructure", Sign::status, "Detecting file structure…"},
        {"forwardStringsViewer", Sign::status, "Extracting strings…"},
        {"forwardChecksumRange", Sign::form, "Checksum Range"},
    };
    for (const auto& row : rows) {
        shell.refreshMenus();
        ASSERT_TRUE(shell.menuAction(row.relay)->isEnabled()) << row.relay;
        // Emptied for each row, so that a size of one means this command and not an earlier one.
        recorder.forms.clear();
        recorder.openDialogs.clear();
        recorder.saveDialogs.clear();
        // Queued for every row, though only a command that opens a form takes it. What is left
        // over is cleared after the switch.
        recorder.answerNextForm({QStringLiteral("Cancel"), {}, {}});
        // Report windows stay open from row to row, so the check is for one more than before.
        const size_t reports = controller->context().reports().count();
        shell.dispatch(row.relay);
        switch (row.sign) {
        case Sign::form:
            ASSERT_EQ(recorder.forms.size(), 1) << row.relay;
            EXPECT_EQ(recorder.forms[0].messageText, row.text);
            break;
        case Sign::openDialog:
            ASSERT_EQ(recorder.openDialogs.size(), 1) << row.relay;
            EXPECT_EQ(recorder.openDialogs[0].title, row.text);
            break;
        case Sign::saveDialog:
            ASSERT_EQ(recorder.saveDialogs.size(), 1) << row.relay;
            EXPECT_EQ(recorder.saveDialogs[0].title, row.text);
            break;
        case Sign::status:
            // Read straight after dispatch(), before any events run, while the label still shows
            // the start of the work and not its outcome.
            EXPECT_EQ(controller->statusLabel()->text(), row.text) << row.relay;
            break;
        case Sign::report:
            ASSERT_EQ(controller->context().reports().count(), reports + 1) << row.relay;
            EXPECT_EQ(controller->context().reports().windows().back()->window()->windowTitle(), row.text);
            break;
        }
        recorder.formAnswers.clear();
        // The next row needs an idle window: a busy one disables its item, and dispatch() would
        // refuse it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isBusy(); }, 10000)) << row.relay;
        QApplication::processEvents();
        // A window opened by the finished work may have become active, so the document window is
        // put in front again.
        activate(controller->window());
    }
    EXPECT_EQ(other->context().reports().count(), 0u);

    // With only a report window of the document active, the relay still reaches its controller.
    FrequencyWindowController* report = controller->context().reports().windows().front().get();
    // The list cannot be empty here, since the Data Inspector row has asserted that it grew by
    // one.
    activate(report->window());
    recorder.forms.clear();
    recorder.answerNextForm({QStringLiteral("Cancel"), {}, {}});
    shell.dispatch("forwardChecksumRange");
    ASSERT_EQ(recorder.forms.size(), 1);
    EXPECT_EQ(recorder.forms[0].messageText, QStringLiteral("Checksum Range"));
}

// No window is opened until the end, so the relays run with no controller to act on. They must
// accept the call quietly, with neither a beep nor an alert.
TEST_F(WindowRelaysTest, WithoutADocumentWindowTheRelaysDoNothing)
{
    // Every registered relay serves a forward item of the menus.
    int registered = 0;
    for (std::string_view name : MainMenuModel::actionNames()) {
        if (MainMenuModel::isForwardAction(name) && shell.relays().has(name))
            ++registered;
    }
    // A relay whose name is not a forward item of the menus would be missing from the count and
    // make the two sides differ.
    EXPECT_EQ(std::size_t(registered), shell.relays().size());
    // Without a lower bound, an empty set of relays would pass the comparison above.
    EXPECT_GE(registered, 41);

    for (std::string_view name : MainMenuModel::actionNames()) {
        if (shell.relays().has(name)) {
            // True means that the relay exists, not that it changed something: there is no window
            // here.
            EXPECT_TRUE(shell.relays().run(name)) << name;
        }
    }
    EXPECT_EQ(recorder.beeps, 0);
    EXPECT_TRUE(recorder.alerts.isEmpty());
    EXPECT_EQ(shell.currentHexWindowController(), nullptr);

    // A hidden document window is not current.
    HexWindowController* controller = openWindow(QByteArray(8, 'h'));
    controller->window()->hide();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(shell.currentHexWindowController(), nullptr);
    // Qt still reports a minimized window as visible, so this case needs more than the check for a
    // hidden one.
    controller->window()->showMinimized();
    EXPECT_EQ(shell.currentHexWindowController(), nullptr);
}

// The window order decides, not the last document window: with document A,
// then a report of B, then the About window, the menus act on B.
TEST_F(WindowRelaysTest, AboutWindowLeavesTheMenusOnTheMostRecentOwner)
{
    HexWindowController* a = openWindow(QByteArray(8, 'a'));
    HexWindowController* b = openWindow(QByteArray(8, 'b'));
    // Both start from a known 16, so the 16 left in a at the end shows that the command passed it
    // by.
    a->editor()->setBytesPerRow(16);
    b->editor()->setBytesPerRow(16);
    // Makes a the document window activated last, so a search through document windows alone would
    // pick it over b.
    activate(a->window());
    auto report = std::make_unique<FrequencyWindowController>(QStringLiteral("b report"), b->window());
    FrequencyWindowController* reportController = report.get();
    b->context().reports().show(std::move(report));
    activate(reportController->window());
    shell.showAbout();
    activate(shell.aboutWindow());
    // The About window belongs to no document, so the search has to go on to the next window in
    // the order.
    EXPECT_EQ(AppDelegate::hexWindowController(shell.aboutWindow()), nullptr);
    // The order is now About, the report of b, a, b. The first with an owner is the report, which
    // leads to b.
    EXPECT_EQ(shell.currentHexWindowController(), b);
    shell.dispatch("forwardBytesPerRow8");
    EXPECT_EQ(b->editor()->bytesPerRow(), 8);
    EXPECT_EQ(a->editor()->bytesPerRow(), 16);
}

} // namespace

namespace {

// Real key presses: the refresh on ShortcutOverride decides the very key, and
// the shortcuts of the window's own menu bar reach the relays.
TEST_F(WindowRelaysTest, ShortcutsOfTheWindowMenuBarFollowTheStateOfThatMoment)
{
    HexWindowController* controller = openWindow(QByteArray(40, 'k'));
    ASSERT_NE(controller->window()->menuWidget(), nullptr);
    controller->editor()->setFocus();
    QApplication::processEvents();

    // Enabled only by the refresh that this key press triggers.
    shell.menuAction("forwardSelectAll")->setEnabled(false);
    // Qt sends ShortcutOverride before it looks for a matching shortcut, so an item enabled at
    // that point still takes this same key press.
    QTest::keyClick(controller->editor(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller->editor()->selection(), (HexSelection{0, 40}));

    // Ctrl+Backspace is the menu's forward Delete of the selection.
    QTest::keyClick(controller->editor(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 0);
    // Undo through the menu's shortcut brings back all 40 bytes.
    QTest::keyClick(controller->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 40);
}

} // namespace

namespace {

// A field in a window of the document (a panel or prompt) keeps Ctrl+Backspace,
// Ctrl+A and the other editing keys away from the document's bytes.
TEST_F(WindowRelaysTest, KeysInAFieldOfTheDocumentNeverReachItsBytes)
{
    HexWindowController* controller = openWindow(QByteArray(16, 'f'));
    // Everything is selected, so a Delete that slipped through to the document would empty it at
    // once.
    controller->editor()->setSelection({0, 16});

    // A tool window with the document window as its parent, so it leads to that document's
    // controller.
    QWidget panel(controller->window(), Qt::Tool);
    auto* field = new QLineEdit(QStringLiteral("pattern text"), &panel);
    activate(&panel);
    field->setFocus();
    // Right after "pattern", with nothing selected. A line edit's own Ctrl+Backspace would remove
    // that word.
    field->setCursorPosition(7);
    QApplication::processEvents();
    // The document is current, so it is the focused field, not a missing target, that keeps the
    // keys from its bytes.
    EXPECT_EQ(shell.currentHexWindowController(), controller);

    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 16);
    // Unchanged: the key runs the menu's Delete, which takes a selection only, instead of the
    // field's word delete.
    EXPECT_EQ(field->text(), QStringLiteral("pattern text"));

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("pattern text"));
    // The same key as before, but now the whole text is selected and so it goes.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 16);
    EXPECT_FALSE(controller->hexDocument()->isEdited());
}

} // namespace

// The firmware, preset and patch items: enabled by their rules once relayed, and
// each reaching its own command of the current window (questions answered
// Cancel, file dialogs cancelled, so nothing changes).
TEST_F(WindowRelaysTest, FirmwareAndPatchItemsReachTheirCommands)
{
    HexWindowController* controller = openWindow(QByteArray(64, '\0'));
    // What the user sees first. An alert and a question are recorded in the same list and share
    // one check; the names only tell the rows apart.
    enum class Shows { alert, question, openDialog, saveDialog, report };
    const struct {
        const char* relay;
        Shows shows;
        const char* title;
    } cases[] = {
        {"forwardPCIRomInfo", Shows::report, "PCI ROM Info"},
        {"forwardValidateACPIChecksum", Shows::alert, "ACPI Checksum Failed"},
        {"forwardFixACPIChecksum", Shows::alert, "ACPI Checksum Failed"},
        {"forwardApplyRx580MacOSPreset", Shows::question, "Apply Preset: Rx580 macOS"},
        {"forwardApplyRx580MacOSPresetAndFixChecksum", Shows::question, "Apply Preset: Rx580 macOS + Fix Checksum"},
        {"forwardValidatePolarisChecksum", Shows::alert, "Validate Polaris Checksum"},
        {"forwardFixPolarisChecksum", Shows::question, "Fix Polaris Checksum"},
        {"forwardDryRunJSONPreset", Shows::openDialog, "Dry Run JSON Preset"},
        {"forwardApplyJSONPreset", Shows::openDialog, "Apply JSON Preset"},
        {"forwardExportHexPatch", Shows::saveDialog, "Export Hex Patch"},
        {"forwardApplyHexPatch", Shows::openDialog, "Apply Hex Patch"},
    };
    // The selection is there for Export Hex Patch, whose item is disabled without one.
    controller->editor()->setSelection({4, 4});
    shell.refreshMenus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relay);
        ASSERT_TRUE(shell.relays().has(c.relay));
        EXPECT_TRUE(shell.menuAction(c.relay)->isEnabled());
        recorder.alerts.clear();
        recorder.openDialogs.clear();
        recorder.saveDialogs.clear();
        const std::size_t reports = controller->context().reports().count();
        // Cancels a question if the command asks one. An answer that was not used is cleared
        // below, so it cannot reach the next row.
        recorder.answerNext(QStringLiteral("Cancel"));
        // A report opened by an earlier row may be in front, but it leads to the same controller,
        // so the window is not activated again here.
        shell.dispatch(c.relay);
        // Waits before the checks, as some results may appear only when the work has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isBusy(); }, 20000));
        QCoreApplication::processEvents();
        recorder.answers.clear();
        const QString title = QString::fromUtf8(c.title);
        switch (c.shows) {
        case Shows::alert:
        case Shows::question:
            ASSERT_FALSE(recorder.alerts.isEmpty());
            EXPECT_EQ(recorder.alerts.front().messageText, title);
            EXPECT_EQ(recorder.alerts.size(), 1);
            break;
        case Shows::openDialog:
            ASSERT_EQ(recorder.openDialogs.size(), 1);
            EXPECT_EQ(recorder.openDialogs.front().title, title);
            break;
        case Shows::saveDialog:
            ASSERT_EQ(recorder.saveDialogs.size(), 1);
            EXPECT_EQ(recorder.saveDialogs.front().title, title);
            break;
        case Shows::report:
            EXPECT_EQ(controller->context().reports().count(), reports + 1);
            break;
        }
    }
    EXPECT_EQ(controller->hexDocument()->storage()->count(), 64);
    EXPECT_FALSE(controller->hexDocument()->isEdited());

    // Export Hex Patch needs a selection; the content items need a byte.
    controller->editor()->setSelection({4, 0});
    shell.refreshMenus();
    EXPECT_FALSE(shell.menuAction("forwardExportHexPatch")->isEnabled());
    EXPECT_TRUE(shell.menuAction("forwardPCIRomInfo")->isEnabled());
    controller->editor()->setSelection({0, 64});
    // Delete goes to a focused text widget first, so the document window must be in front of any
    // report from the rows above.
    activate(controller->window());
    shell.dispatch("forwardDeleteSelection");
    ASSERT_EQ(controller->hexDocument()->storage()->count(), 0);
    shell.refreshMenus();
    for (const char* name : {"forwardValidateACPIChecksum", "forwardFixACPIChecksum", "forwardApplyRx580MacOSPreset",
             "forwardApplyRx580MacOSPresetAndFixChecksum", "forwardValidatePolarisChecksum", "forwardFixPolarisChecksum"})
        EXPECT_FALSE(shell.menuAction(name)->isEnabled()) << name;
    // These stay enabled on an empty document: they need a document window but no bytes in it.
    for (const char* name : {"forwardPCIRomInfo", "forwardApplyJSONPreset", "forwardDryRunJSONPreset", "forwardApplyHexPatch"})
        EXPECT_TRUE(shell.menuAction(name)->isEnabled()) << name;
}
