#pragma once

#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

// Types a key sequence into the view: plain characters as typed text, and
// {Del} {BS} {L} {R} {U} {D} (arrows), {SL} {SR} {SU} {SD} (with Shift),
// {CR} (Ctrl+Right), {Home} {Tab} {Esc} {Ret} {F5} {CtrlZ} {Shift} {e-acute}.
//
// Checks the announcement rule on every key: a key that changes bytes either
// announces during that key, with the bytes still as they were before it, or
// is the second digit of the byte that the key before announced and left
// half-typed.
inline void typeKeys(ViewHarness& h, const std::string& keys)
{
    std::optional<int64_t>& halfTypedByte = h.halfTypedByte;
    for (size_t i = 0; i < keys.size();) {
        std::string token;
        bool named = false;
        if (keys[i] == '{') {
            named = true;
            const size_t close = keys.find('}', i);
            token = keys.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            token = std::string(1, keys[i]);
            ++i;
        }
        const std::vector<uint8_t> before = h.bytes();
        const size_t callsBefore = h.delegate.calls.size();

        QWidget* w = h.view;
        if (!named) {
            QTest::keyClick(w, token[0]);
        } else if (token == "Del") {
            QTest::keyClick(w, Qt::Key_Delete);
        } else if (token == "BS") {
            QTest::keyClick(w, Qt::Key_Backspace);
        } else if (token == "L" || token == "R" || token == "U" || token == "D" || token == "SL" || token == "SR"
                   || token == "SU" || token == "SD" || token == "CR") {
            const char d = token.back();
            const Qt::Key key = d == 'L' ? Qt::Key_Left : d == 'R' ? Qt::Key_Right : d == 'U' ? Qt::Key_Up : Qt::Key_Down;
            Qt::KeyboardModifiers mods = Qt::NoModifier;
            if (token.size() == 2) {
                mods = token[0] == 'S' ? Qt::ShiftModifier : Qt::ControlModifier;
            }
            QTest::keyClick(w, key, mods);
        } else if (token == "Home") {
            QTest::keyClick(w, Qt::Key_Home);
        } else if (token == "Tab") {
            QTest::keyClick(w, Qt::Key_Tab);
        } else if (token == "Esc") {
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (token == "Ret") {
            QTest::keyClick(w, Qt::Key_Return);
        } else if (token == "F5") {
            QTest::keyClick(w, Qt::Key_F5);
        } else if (token == "CtrlZ") {
            QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        } else if (token == "Shift") {
            QTest::keyClick(w, Qt::Key_Shift, Qt::ShiftModifier);
        } else if (token == "e-acute") {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
            QApplication::sendEvent(w, &press);
        } else {
            ADD_FAILURE() << "unknown key token " << token;
        }

        const std::vector<uint8_t> after = h.bytes();
        bool announced = false;
        for (size_t c = callsBefore; c < h.delegate.calls.size(); ++c)
            announced = announced || h.delegate.calls[c][0] == 'W';
        if (after != before) {
            if (announced) {
                EXPECT_EQ(h.delegate.bytesAtAnnouncements.back(), before)
                    << "bytes changed before the announcement at key " << token;
                // The announced range is exactly what changed: undo restores from it.
                const auto a = h.delegate.announcements.back();
                ASSERT_EQ(int64_t(after.size()), int64_t(before.size()) - a.removed + a.inserted) << token;
                EXPECT_TRUE(std::equal(before.begin(), before.begin() + a.start, after.begin())) << token;
                EXPECT_TRUE(std::equal(before.begin() + a.start + a.removed, before.end(),
                                       after.begin() + a.start + a.inserted))
                    << token;
            }
            if (!announced) {
                ASSERT_TRUE(halfTypedByte.has_value()) << "unannounced write at key " << token;
                ASSERT_EQ(after.size(), before.size()) << token;
                for (size_t b = 0; b < after.size(); ++b) {
                    if (after[b] != before[b]) {
                        EXPECT_EQ(int64_t(b), *halfTypedByte) << "unannounced write outside the announced byte";
                    }
                }
            }
        }
        // Coverage starts with an announced high digit and lasts while the view
        // stays on that half-typed byte (keys it refuses leave it there).
        const bool hexDigit = !named && std::isxdigit(static_cast<unsigned char>(token[0]));
        const bool stillHalfTyped = !h.view->editingHighNibble() && !h.view->pendingLowNibbleEditAnnouncement();
        if (announced)
            halfTypedByte = hexDigit && stillHalfTyped ? std::optional<int64_t>(h.view->caretOffset()) : std::nullopt;
        else if (after != before || !stillHalfTyped || h.view->caretOffset() != halfTypedByte)
            halfTypedByte.reset();
    }
}

inline std::vector<uint8_t> hexBytes(const std::string& text)
{
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token)
        out.push_back(uint8_t(std::stoul(token, nullptr, 16)));
    return out;
}
