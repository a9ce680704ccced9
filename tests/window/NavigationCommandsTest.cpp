/*
 * Drives the go-to, select-range, view-setting and copy-offset commands through a controller and
 * checks what they leave behind: caret, selection, beeps, alerts, clipboard text and stored
 * settings. Each test opens a byte buffer, queues a form answer with answerForm before a call that
 * prompts, and then reads the outcome from the view and from recording. What recording collects
 * adds up within a test, so later counts include earlier refusals.
 */
#include "EditingCommandsFixture.h"
#include "window/EditRules.h"
#include "window/WindowPrompts.h"

#include "window/ClipboardFormats.h"
#include "window/WindowDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

namespace {

using NavigationCommands = EditingCommandsTest;

TEST_F(NavigationCommands, GoToOffsetClampsAndBeepsOnRefusals)
{
    open(Bytes(16, 0));
    select(3, 4);
    answerForm(QStringLiteral("OK"), {QStringLiteral("0x1000")});
    controller->goToOffset();
    // 0x1000 is 4096, beyond the 16 bytes, so the caret stops at 16, one past the last byte. The
    // jump also drops the selection {3, 4}.
    EXPECT_EQ(caret(), 16);
    EXPECT_EQ(selection(), (HexSelection{0, 0}));
    ASSERT_EQ(recording.forms.size(), 1);
    EXPECT_EQ(recording.forms[0].fields[0].placeholder, QStringLiteral("0x1000"));

    for (const QString& text : {QStringLiteral("-1"), QStringLiteral("0x-10"), QStringLiteral(""), QStringLiteral("zz")}) {
        answerForm(QStringLiteral("OK"), {text});
        controller->goToOffset();
    }
    answerForm(QStringLiteral("Cancel"), {QStringLiteral("5")});
    controller->goToOffset();
    // Four unusable texts and one cancelled form make five beeps. Cancelling beeps even though its
    // text, 5, would be a valid offset, and no refusal moves the caret.
    EXPECT_EQ(recording.beeps, 5);
    EXPECT_EQ(caret(), 16);
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(NavigationCommands, SelectRangePrefillsAndClips)
{
    open(Bytes(32, 0));
    view().setCaretOffset(31);
    answerForm(QStringLiteral("Select"), {QStringLiteral("0x10"), QStringLiteral("0x100")});
    controller->selectRange();
    ASSERT_EQ(recording.forms.size(), 1);
    // The start default comes from the caret, 31 or 0x1F. With nothing selected the length default
    // is 1, not 0.
    EXPECT_EQ(recording.forms[0].fields[0].text, QStringLiteral("0x1F"));
    EXPECT_EQ(recording.forms[0].fields[1].text, QStringLiteral("1"));
    EXPECT_EQ(recording.forms[0].buttons, (QStringList{QStringLiteral("Select"), QStringLiteral("Cancel")}));
    // Start 0x10 is 16 and length 0x100 is 256, but only 32 - 16 = 16 bytes follow the start, so
    // the length is cut to 16.
    EXPECT_EQ(caret(), 16);
    EXPECT_EQ(selection(), (HexSelection{16, 16}));

    // Start 32 equals the byte count, so there is no byte to select and the command beeps. The
    // form had still been prefilled, now with the length of the selection made above.
    answerForm(QStringLiteral("Select"), {QStringLiteral("32"), QStringLiteral("1")});
    controller->selectRange();
    EXPECT_EQ(recording.beeps, 1);
    EXPECT_EQ(recording.forms[1].fields[1].text, QStringLiteral("16"));
}

TEST_F(NavigationCommands, BusyRefusalsAndExemptions)
{
    open(Bytes(8, 0));
    // The busy state lasts until endBusyStatus. Meanwhile goToEnd is refused with an alert titled
    // after the command, while selecting all, changing the row width and copying the range still
    // work.
    ASSERT_TRUE(controller->beginBusyStatus(QStringLiteral("Working")));
    controller->goToEnd();
    EXPECT_EQ(recording.alertTitles(), QStringList{QStringLiteral("Go to End")});
    EXPECT_EQ(lastAlertText(), EditRules::busyEditingText);
    controller->selectAll();
    EXPECT_EQ(selection(), (HexSelection{0, 8}));
    controller->bytesPerRow32();
    EXPECT_EQ(view().bytesPerRow(), 32);
    controller->copySelectionRange();
    // End is the last selected byte, not the one behind it: 0 + 8 - 1 = 7.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Start: 0x00000000  End: 0x00000007  Length: 8"));
    controller->endBusyStatus();
    controller->goToEnd();
    EXPECT_EQ(caret(), 8);
    EXPECT_EQ(selection(), (HexSelection{0, 0}));
}

TEST_F(NavigationCommands, ViewSettingsAreStored)
{
    open(Bytes(8, 0));
    // The starting mode is read, not assumed, so the test holds whichever mode the view opens in.
    const bool before = view().insertMode();
    controller->toggleInsertMode();
    EXPECT_EQ(view().insertMode(), !before);
    controller->bytesPerRow8();
    // Reads the values back through a separate QSettings object, so changing the view alone would
    // not satisfy the checks.
    QSettings defaults(QStringLiteral("brannoc"), QStringLiteral("QuorvanePro"));
    EXPECT_EQ(defaults.value(WindowDefaults::insertModeKey).toBool(), !before);
    EXPECT_EQ(defaults.value(WindowDefaults::bytesPerRowKey).toInt(), 8);
    EXPECT_TRUE(controller->statusLabel()->text().contains(before ? QStringLiteral("Overwrite") : QStringLiteral("Insert")));
}

TEST_F(NavigationCommands, CopyOffsets)
{
    open(Bytes(40, 0));
    view().setCaretOffset(0x1F);
    controller->copyCurrentOffset();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0x0000001F"));
    view().setSelection({0, 0});
    view().setCaretOffset(0);
    // With an empty selection the command falls back to the caret and uses the single "Offset:"
    // form.
    controller->copySelectionRange();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Offset: 0x00000000"));
    // A selection reaching past the end is clipped first.
    view().setSelection({30, 100});
    // Of the 100 bytes asked for, 40 - 30 = 10 exist, so the end is 30 + 10 - 1 = 39, or 0x27.
    controller->copySelectionRange();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Start: 0x0000001E  End: 0x00000027  Length: 10"));
}

TEST_F(NavigationCommands, GenericPrompts)
{
    open(Bytes(8, 0));
    // An answer without texts accepts the prefilled fields, so 4096 goes out as 0x1000 and must
    // parse back to the same number.
    answerForm(QStringLiteral("OK"));
    EXPECT_EQ(controller->context().prompts().promptRange(QStringLiteral("Checksum Range"), 4096, 256), std::make_pair(int64_t(4096), int64_t(256)));
    EXPECT_EQ(recording.forms.last().fields[0].text, QStringLiteral("0x1000"));
    EXPECT_EQ(recording.forms.last().fields[1].text, QStringLiteral("256"));
    answerForm(QStringLiteral("OK"), {QStringLiteral("-1"), QStringLiteral("16")});
    EXPECT_FALSE(controller->context().prompts().promptRange(QStringLiteral("Checksum Range"), 0, 0));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Start offset and length must be non-negative values."));
    answerForm(QStringLiteral("OK"), {QStringLiteral("xyz"), QStringLiteral("-1")});
    EXPECT_FALSE(controller->context().prompts().promptRange(QStringLiteral("Checksum Range"), 0, 0));
    // Still one alert: a start that cannot be parsed gives no value and no message, even beside a
    // negative length.
    EXPECT_EQ(recording.alerts.size(), 1);

    answerForm(QStringLiteral("OK"), {QStringLiteral(" 12 ")});
    EXPECT_EQ(controller->context().prompts().promptPositiveInteger(QStringLiteral("Strings"), QStringLiteral("Length."), 4), 12);
    answerForm(QStringLiteral("OK"));
    EXPECT_EQ(controller->context().prompts().promptPositiveInteger(QStringLiteral("Strings"), QStringLiteral("Length."), 4), 4);
    answerForm(QStringLiteral("OK"), {QStringLiteral("1.5")});
    EXPECT_FALSE(controller->context().prompts().promptPositiveInteger(QStringLiteral("Strings"), QStringLiteral("Length."), 4));
    EXPECT_EQ(lastAlertText(), QStringLiteral("Value must be a positive decimal number."));
    answerForm(QStringLiteral("Cancel"), {QStringLiteral("5")});
    EXPECT_FALSE(controller->context().prompts().promptPositiveInteger(QStringLiteral("Strings"), QStringLiteral("Length."), 4));

    // Free text comes back with its spaces, unlike the number prompt above, which accepts " 12 "
    // as 12.
    answerForm(QStringLiteral("OK"), {QStringLiteral("  as typed ")});
    EXPECT_EQ(controller->context().prompts().promptSingleText(QStringLiteral("Find"), QStringLiteral("Pattern."), QStringLiteral("AA ?? BB")),
              QStringLiteral("  as typed "));
    EXPECT_EQ(recording.forms.last().fields[0].placeholder, QStringLiteral("AA ?? BB"));
    EXPECT_EQ(recording.alerts.size(), 2);
}

} // namespace
