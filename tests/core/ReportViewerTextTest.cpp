/*
 * Checks how a long report is shortened for display: text up to the limit comes back unchanged,
 * while longer text keeps its first characters, counted as Unicode scalars, and gets a fixed note
 * appended.
 */
#include "core/ReportViewerText.h"

#include <gtest/gtest.h>

TEST(ReportViewerText, CutsAfterTheLimitInScalarsWithoutSplittingPairs)
{
    const QString note = QStringLiteral("\n\n[Report truncated in viewer to avoid excessive UI memory use. Export a "
                                        "report file for complete output when available.]\n");
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    EXPECT_EQ(ReportViewerText::viewerText(QStringLiteral("abcd"), 4), QStringLiteral("abcd"));
    EXPECT_EQ(ReportViewerText::viewerText(QStringLiteral("abcde"), 4), QStringLiteral("abcd") + note);
    // Four scalars in six UTF-16 units: whole; one more is cut after the second pair.
    EXPECT_EQ(ReportViewerText::viewerText(clef + clef + "ab", 4), clef + clef + "ab");
    // The limit of 3 scalars keeps five UTF-16 units here: one for the letter and two for each
    // pair.
    EXPECT_EQ(ReportViewerText::viewerText("a" + clef + clef + "bc", 3), "a" + clef + clef + note);
    const QString exact(ReportViewerText::maxCharacters, QLatin1Char('x'));
    EXPECT_EQ(ReportViewerText::viewerText(exact), exact);
    EXPECT_EQ(ReportViewerText::viewerText(exact + "y"), exact + note);
}
