/*
 * Drives the find, search-all and wildcard commands through a controller and checks what they
 * leave behind: selection, caret, beeps, recorded alerts and forms, and the request kept for
 * repeats. A test opens a document, runs a command and, where the search may end after the call
 * returns, calls waitUntilIdle() before reading the outcome. The recording adds up over a test, so
 * expected beep counts include earlier steps unless the test resets them. Prompts are answered in
 * advance: the answer has to be set before the command that shows the form.
 */
#include "EditingCommandsFixture.h"

#include <QFile>

#include <cmath>
#include <cstring>


#include <QLabel>

namespace {

class SearchCommandsTest : public EditingCommandsTest {
protected:
    // Defaults to a forward search that ignores case, which is why "ab" finds the bytes 41 42
    // ("AB") in the tests below.
    static SearchRequest request(SearchMode mode, const QString& text,
                                 SearchDirection direction = SearchDirection::forward, bool caseSensitive = false)
    {
        SearchRequest r;
        r.mode = mode;
        r.searchText = text;
        r.direction = direction;
        r.caseSensitive = caseSensitive;
        return r;
    }

    // Call this before the command that prompts, since the form is answered while that command
    // runs.
    void answerPrompt(const QString& text) { answerForm(QStringLiteral("OK"), {text}); }
};

TEST_F(SearchCommandsTest, FindNextAndPreviousRepeatTheLastRequestWithoutWrapping)
{
    open({0x41, 0x42, 0x41, 0x42});
    // The panel's OK with nothing selected: no advance, a match at the caret counts.
    controller->performFind(request(SearchMode::textString, "ab"), false);
    EXPECT_EQ(selection(), (HexSelection{0, 2}));
    EXPECT_EQ(caret(), 0);
    controller->findNext();
    EXPECT_EQ(selection(), (HexSelection{2, 2}));
    // The selection already sits on the last match, so the search runs off the end: a beep, and
    // the old match stays selected.
    controller->findNext();
    EXPECT_EQ(recording.beeps, 1);
    EXPECT_EQ(selection(), (HexSelection{2, 2}));
    controller->findPrevious();
    EXPECT_EQ(selection(), (HexSelection{0, 2}));
    // findPrevious() does more than search once: it rewrites the direction of the stored request,
    // so the next findNext() goes backward too.
    EXPECT_EQ(controller->context().lastSearchRequest().direction, SearchDirection::backward);
    // Find Next now repeats the backward search: nothing starts before 0.
    controller->findNext();
    EXPECT_EQ(recording.beeps, 2);
    EXPECT_EQ(selection(), (HexSelection{0, 2}));
    EXPECT_TRUE(recording.alerts.isEmpty());
}

TEST_F(SearchCommandsTest, FindTable)
{
    using M = SearchMode;
    using D = SearchDirection;
    struct Case {
        Bytes doc;
        SearchRequest request;
        // Whether a match at the current position is passed over. The first two rows differ only
        // here: with the caret at 2 in "ABAB", true skips the match at 2 and finds no other, false
        // selects {2, 2}.
        bool advance;
        int64_t caret;
        HexSelection selection;
        std::optional<HexSelection> expected; // none: a beep, the selection unchanged
    };
    // For integers, the match that starts first wins: in 00 01 00 00 the big-endian pair 00 01 at
    // 0 beats the 01 at 1. If several widths fit at one start, the longest wins: 01 and seven
    // zeros give {0, 8}, not {0, 1}. 1.5 as a float is 3FC00000, stored little-endian as 00 00 C0
    // 3F.
    const Case cases[] = {
        {{0x41, 0x42, 0x41, 0x42}, request(M::textString, "ab"), true, 2, {2, 0}, std::nullopt},
        {{0x41, 0x42, 0x41, 0x42}, request(M::textString, "ab"), false, 2, {2, 0}, HexSelection{2, 2}},
        {{0x41, 0x42}, request(M::textString, "ab", D::forward, true), false, 0, {0, 0}, std::nullopt},
        {{0x00, 0x01, 0x00, 0x00}, request(M::integerNumber, "1"), false, 0, {0, 0}, HexSelection{0, 2}},
        {{1, 0, 0, 0, 0, 0, 0, 0}, request(M::integerNumber, "1", D::all), false, 0, {0, 0}, HexSelection{0, 8}},
        {{0x00, 0x00, 0xC0, 0x3F}, request(M::floatingPointNumber, "1.5"), false, 0, {0, 0}, HexSelection{0, 4}},
        {{0x00, 0x41, 0x00}, request(M::textString, "A", D::backward), true, 0, {0, 0}, std::nullopt},
        {{0x00, 0x41, 0x00}, request(M::hexValues, "41"), false, 3, {0, 0}, std::nullopt},
        {{0x00, 0x41, 0x00}, request(M::hexValues, "41", D::backward), false, 3, {0, 0}, HexSelection{1, 1}},
        {{}, request(M::textString, "a"), false, 0, {0, 0}, std::nullopt},
        {{0x41}, request(M::textString, ""), false, 0, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        open(c.doc);
        // The recording outlives a single row, so the count starts again here to make the check
        // for exactly one beep hold per row.
        recording.beeps = 0;
        select(c.caret, 0);
        if (c.selection.length > 0)
            view().setSelection(c.selection);
        // Taken after the row's caret and selection are in place, so a failed search can be shown
        // to leave them alone.
        const HexSelection before = selection();
        controller->performFind(c.request, c.advance);
        // The request is stored whatever the outcome, even for an empty text or an empty document.
        EXPECT_EQ(controller->context().lastSearchRequest(), c.request);
        if (c.expected) {
            EXPECT_EQ(selection(), *c.expected) << c.request.searchText.toStdString();
            // The caret goes to the first byte of the match, not behind it.
            EXPECT_EQ(caret(), c.expected->start);
            EXPECT_EQ(recording.beeps, 0);
        } else {
            EXPECT_EQ(selection(), before) << c.request.searchText.toStdString();
            EXPECT_EQ(recording.beeps, 1) << c.request.searchText.toStdString();
        }
    }
}

TEST_F(SearchCommandsTest, FindNextInAFreshWindowBeeps)
{
    open({0x41});
    controller->findNext();
    controller->findPrevious();
    EXPECT_EQ(recording.beeps, 2);
    // The backward direction is stored even though there was no text to look for.
    EXPECT_EQ(controller->context().lastSearchRequest().direction, SearchDirection::backward);
}

TEST_F(SearchCommandsTest, LargeDocumentsAreSearchedInTheBackground)
{
    // 2,097,152 zero bytes with a single match far from the start, enough for the search to leave
    // the calling thread.
    Bytes doc(2 << 20, 0);
    doc[1'500'000] = 0x41;
    doc[1'500'001] = 0x42;
    open(doc);
    controller->performFind(request(SearchMode::textString, "ab"), false);
    // performFind() has returned with the search still running, so the selection can't be checked
    // until waitUntilIdle().
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->statusLabel()->text(), QStringLiteral("Searching…"));
    // A second find while the first runs beeps and is not stored.
    controller->performFind(request(SearchMode::textString, "zz"), false);
    EXPECT_EQ(recording.beeps, 1);
    EXPECT_EQ(controller->context().lastSearchRequest().searchText, QStringLiteral("ab"));
    waitUntilIdle();
    EXPECT_EQ(selection(), (HexSelection{1'500'000, 2}));
    controller->findNext();
    waitUntilIdle();
    // One beep is from the refused "zz", the second from Find Next, which finds nothing behind the
    // only match.
    EXPECT_EQ(recording.beeps, 2);
    EXPECT_EQ(selection(), (HexSelection{1'500'000, 2}));
}

TEST_F(SearchCommandsTest, SearchAllCountsSelectsTheFirstAndReports)
{
    // Big-endian 1 is at 0 as 00 01 and occurs again in the bytes from 2 on, which makes two.
    // Encodings that overlap a counted match, such as the little-endian 01 00 at 1, don't add to
    // the count.
    open({0x00, 0x01, 0x00, 0x00, 0x00, 0x01});
    controller->performSearchAll(request(SearchMode::integerNumber, "1", SearchDirection::backward));
    waitUntilIdle();
    // The first match in the document is selected although the request points backward.
    EXPECT_EQ(selection(), (HexSelection{0, 2}));
    ASSERT_EQ(recording.alerts.size(), 1);
    EXPECT_EQ(recording.alerts[0].messageText, QStringLiteral("Search Results"));
    EXPECT_EQ(recording.alerts[0].informativeText, QStringLiteral("2 occurrence(s) found."));
    EXPECT_EQ(recording.beeps, 0);
    // The request is stored with its direction, which steers Find Next.
    EXPECT_EQ(controller->context().lastSearchRequest().direction, SearchDirection::backward);
}

TEST_F(SearchCommandsTest, SearchAllWithoutMatchesAlertsThenBeeps)
{
    open({0x41, 0x41, 0x41});
    select(1, 1);
    // Stays -1 if no alert is shown, so the later check for 0 proves both that the alert came and
    // that no beep preceded it.
    int beepsAtAlert = -1;
    recording.onAlert = [&](const AlertSpec&) { beepsAtAlert = recording.beeps; };
    controller->performSearchAll(request(SearchMode::hexValues, "42"));
    waitUntilIdle();
    EXPECT_EQ(lastAlertText(), QStringLiteral("No matches found."));
    EXPECT_EQ(beepsAtAlert, 0);
    EXPECT_EQ(recording.beeps, 1);
    EXPECT_EQ(selection(), (HexSelection{1, 1}));
    // No candidates: a beep and no alert.
    controller->performSearchAll(request(SearchMode::hexValues, ""));
    // Empty text is refused within the call itself, so no wait is needed before this check.
    EXPECT_EQ(recording.beeps, 2);
    EXPECT_EQ(recording.alerts.size(), 1);
}

TEST_F(SearchCommandsTest, WildcardSearchSelectsTheFirstMatchAndWraps)
{
    open({0x00, 0xF0, 0x12, 0xE6, 0x0F});
    answerPrompt(QStringLiteral("F0 ?? E6 0F"));
    controller->findWildcardMask();
    waitUntilIdle();
    ASSERT_EQ(recording.forms.size(), 1);
    EXPECT_EQ(recording.forms[0].messageText, QStringLiteral("Find Wildcard/Mask"));
    EXPECT_EQ(selection(), (HexSelection{1, 4}));
    // From behind the selection to the end, then around to the start.
    answerPrompt(QStringLiteral("F0 ?? E6 0F"));
    controller->findWildcardMask();
    waitUntilIdle();
    EXPECT_EQ(selection(), (HexSelection{1, 4}));
    EXPECT_TRUE(recording.alerts.isEmpty());
    // Nothing stored for Find Next.
    EXPECT_EQ(controller->context().lastSearchRequest(), SearchRequest{});
    // The last byte differs from the document's 0F, so even the search that wraps around finds
    // nothing.
    answerPrompt(QStringLiteral("F0 ?? E6 0E"));
    controller->findWildcardMask();
    waitUntilIdle();
    EXPECT_EQ(lastAlertText(), QStringLiteral("No match found."));
    // Unlike search-all, a wildcard search without a match reports by alert alone.
    EXPECT_EQ(recording.beeps, 0);
}

TEST_F(SearchCommandsTest, WildcardRefusals)
{
    open({0x00, 0x01});
    struct Case {
        QString text;
        QString message;
    };
    // A hyphen is no separator, and blanks alone hold no token, so both get the same message. The
    // last text has 4,194,305 characters, one more than 4 x 1,048,576, and gets the message about
    // size instead.
    const Case cases[] = {
        {QStringLiteral("DE-AD"), QStringLiteral("Invalid pattern. Use byte tokens such as DE AD ?? EF.")},
        {QStringLiteral("  "), QStringLiteral("Invalid pattern. Use byte tokens such as DE AD ?? EF.")},
        {QString(4'194'305, u'A'), QStringLiteral("Pattern is too large to process safely.")},
    };
    for (const Case& c : cases) {
        answerPrompt(c.text);
        controller->findWildcardMask();
        // Refusals come before a search is started, so the alert is there as soon as the call
        // returns.
        EXPECT_EQ(lastAlertText(), c.message);
        EXPECT_EQ(recording.alerts.last().messageText, QStringLiteral("Find Wildcard/Mask"));
    }
    EXPECT_FALSE(controller->isBusy());
    // Cancelled: nothing more.
    const auto alerts = recording.alerts.size();
    answerForm(QStringLiteral("Cancel"));
    controller->findWildcardMask();
    EXPECT_EQ(recording.alerts.size(), alerts);
    EXPECT_FALSE(controller->isBusy());
    // Busy: the alert, not a beep, and no prompt.
    controller->performSearchAll(request(SearchMode::hexValues, "01"));
    // The checks below mean something only while the search is running, so the test stops here if
    // it isn't.
    ASSERT_TRUE(controller->isBusy());
    const auto forms = recording.forms.size();
    controller->findWildcardMask();
    EXPECT_EQ(recording.forms.size(), forms);
    EXPECT_EQ(recording.alerts.last().messageText, QStringLiteral("Find Wildcard/Mask"));
    EXPECT_EQ(recording.alerts.last().informativeText,
              QStringLiteral("Another operation is already running. Wait for it to finish before editing."));
}

TEST_F(SearchCommandsTest, CompletionsAfterTheWindowClosedShowNothing)
{
    open(Bytes(2 << 20, 0x41));
    controller->performSearchAll(request(SearchMode::hexValues, "41"));
    // Destroys the controller right after the search was started; nothing below may use it. The
    // recording survives it, so a late alert or beep would still be seen.
    controller.reset();
    // Runs the event loop for a while so that a completion still on its way gets delivered before
    // the checks.
    QTest::qWait(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recording.alerts.isEmpty());
    EXPECT_EQ(recording.beeps, 0);
}

} // namespace

namespace {

// As a user would: a real binary (this test program), searched in the background.
TEST_F(SearchCommandsTest, SearchesARealBinary)
{
    // On Linux this path leads to the running executable, so the test needs no data file.
    QFile file(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    const Bytes doc(all.begin(), all.end());
    // At least 1 MiB, which keeps the fixed offsets 0x4000 and 0x8000 used below inside the
    // document.
    ASSERT_GE(doc.size(), size_t(1) << 20);
    open(doc);

    // QStringLiteral puts the text into the program as UTF-16, so the file being searched contains
    // it, at two bytes per character.
    static const QString marker = QStringLiteral("A UTF-16 text of the window tests");
    SearchRequest utf16 = request(SearchMode::textString, marker);
    utf16.textEncoding = SearchTextEncoding::utf16LittleEndian;
    controller->performFind(utf16, false);
    waitUntilIdle();
    // Has to hold before the memcmp, which uses this length for both buffers.
    ASSERT_EQ(selection().length, marker.size() * 2);
    EXPECT_EQ(std::memcmp(doc.data() + selection().start, marker.utf16(), size_t(selection().length)), 0);

    // A little-endian 32-bit value and a double taken from the file.
    uint32_t value = 0;
    std::memcpy(&value, doc.data() + 0x4000, 4);
    // The previous match moved the caret, and a forward find doesn't wrap, so the search must
    // start from 0 again to be sure of reaching 0x4000.
    select(0, 0);
    controller->performFind(request(SearchMode::integerNumber, QString::number(value)), false);
    waitUntilIdle();
    // The value is known to be at 0x4000, but it may also occur earlier or match in another width,
    // so only an upper bound is certain.
    EXPECT_LE(selection().start, 0x4000);
    EXPECT_GE(selection().length, 1);
    double number = 0;
    size_t at = 0x8000;
    // Moves on byte by byte to the first eight bytes that form a normal double of moderate size,
    // skipping zeros, NaNs and extreme values.
    for (; at + 8 <= doc.size(); ++at) {
        std::memcpy(&number, doc.data() + at, 8);
        if (std::isnormal(number) && std::fabs(number) > 1e-3 && std::fabs(number) < 1e9)
            break;
    }
    select(0, 0);
    // 17 significant digits are enough for a double to survive the trip through text with its
    // exact bits.
    controller->performFind(request(SearchMode::floatingPointNumber, QString::number(number, 'g', 17)), false);
    waitUntilIdle();
    EXPECT_LE(selection().start, int64_t(at));
    EXPECT_EQ(recording.beeps, 0);

    // Every byte of one value.
    controller->performSearchAll(request(SearchMode::hexValues, QStringLiteral("E8")));
    waitUntilIdle();
    // Matches of one byte can't overlap, so a plain count over the data gives the same number.
    EXPECT_EQ(lastAlertText(),
              QString::number(std::count(doc.begin(), doc.end(), uint8_t(0xE8))) + QStringLiteral(" occurrence(s) found."));
}

} // namespace

namespace {

TEST_F(SearchCommandsTest, WildcardSearchRefusedByTheRunnerWhenTheWindowBecameBusyDuringThePrompt)
{
    open({0x00, 0x01, 0x02});
    // Another operation starts while the prompt is open (its event loop runs).
    recording.onForm = [&](const FormSpec&) { controller->performSearchAll(request(SearchMode::hexValues, "01")); };
    answerPrompt(QStringLiteral("01 ??"));
    controller->findWildcardMask();
    recording.onForm = nullptr;
    // Guards the two indexed reads below. Both alerts come from the one refused start: first the
    // general busy notice, then the failure under the command's own title.
    ASSERT_GE(recording.alerts.size(), 2);
    EXPECT_EQ(recording.alerts[0].messageText, QStringLiteral("Operation Busy"));
    EXPECT_EQ(recording.alerts[1].messageText, QStringLiteral("Find Wildcard/Mask Failed"));
    EXPECT_EQ(recording.alerts[1].informativeText, QStringLiteral("Another operation is already running."));
    waitUntilIdle();
    // The search all still completes and reports.
    EXPECT_EQ(lastAlertText(), QStringLiteral("1 occurrence(s) found."));
}

} // namespace
