/*
 * Checks the chat between sysop and caller: a split screen with a half for each side where the
 * caller's terminal takes escape sequences, plain lines otherwise. Most tests run it through Chat,
 * others script the events themselves, keyed by the seconds waited. A look taken while the chat
 * runs checks the screen, Esc from the sysop ends it, and some tests then check the restored
 * screen and the bytes sent. The last ones call the wrapping and scrolling helpers directly.
 */
#include "door/term/chat.h"

#include <gtest/gtest.h>

#include "door/runtime/sysop_keys.h"
#include "door/term/door_output.h"
#include "tests/unit/door_term_fixture.h"

namespace {

// A function key arrives as a NUL and a scan code. The NUL is made by count because a string built
// from a literal that begins with one would be empty.
const std::string kF6 = std::string(1, '\0') + '\x40';
const std::string kF10 = std::string(1, '\0') + '\x44';

// 15 words of four letters and a blank, then an unfinished word: 79 characters.
const std::string kWordsRow = [] {
    // The last blank falls in column 75, so wxyz in columns 76 to 79 is the word that wraps.
    std::string row;
    for (int i = 0; i < 15; ++i) row += "abcd ";
    return row + "wxyz";
}();

std::string Padded(const std::string& text) {
    // The text may have at most 80 characters; with more, the unsigned difference would wrap round
    // to a huge count.
    return text + std::string(80 - text.size(), ' ');
}

struct ChatTest : DoorTermTest {
    // Runs a chat: the sysop's keys are typed at once, the caller's bytes come a second later,
    // then look() sees the screen and the sysop presses Esc.
    void Chat(const std::string& sysopKeys, const std::string& callerBytes,
              const std::function<void()>& look, bool throughF10 = false) {
        // Counting from the seconds already waited lets one test run several chats: with 3 seconds
        // gone, the look comes at 5 and Esc at 6.
        int start = secondsWaited;
        if (!callerBytes.empty()) remoteKeysAt[start + 1] = callerBytes;
        eventsAt[start + 2] = look;
        localKeysAt[start + 3] = "\x1B";
        if (throughF10) {
            keyboard.Type(kF10 + sysopKeys);
            EXPECT_EQ(HandleLocalKey(), 0);
        } else {
            keyboard.Type(sysopKeys);
            ChatMode();
        }
        EXPECT_FALSE(chatActive);
    }
    static std::string Row(int row) { return ConsoleRowText(row); }
};

TEST_F(ChatTest, SplitScreenLayout) {
    Chat("", "", [] {
        EXPECT_TRUE(chatActive);
        std::string separator = Row(11);
        EXPECT_EQ(separator.substr(0, 32), std::string(32, '\xCD'));
        // The title fills columns 33 to 45, between 32 and 35 bars. Its brackets keep the colour
        // of the bars, and the text between them has its own.
        EXPECT_EQ(separator.substr(32, 13), "[ Chat Mode ]");
        EXPECT_EQ(separator.substr(45), std::string(35, '\xCD'));
        EXPECT_EQ(ConsoleCellAt(1, 11).attr, 0x0E);
        EXPECT_EQ(ConsoleCellAt(33, 11).attr, 0x0E);
        EXPECT_EQ(ConsoleCellAt(34, 11).attr, 0x0A);
        EXPECT_EQ(ConsoleCellAt(45, 11).attr, 0x0E);
        EXPECT_EQ(ConsoleWhereX(), 1);
        EXPECT_EQ(ConsoleWhereY(), 1);
        EXPECT_EQ(textAttribute, 0x0F);
    });
}

// Text stops at column 79, and the next key decides what moves down. Q after wxyz takes the whole
// word along, b after 79 letters goes down alone, and a blank in that place ends the row and is
// not carried. In the last case the second backspace finds row 2 empty and stays there, without
// climbing to row 1.
TEST_F(ChatTest, TypingPastTheEndOfARow) {
    struct {
        const char* name;
        std::string keys;
        std::string row1, row2;
        int column;  // where the cursor is afterwards
    } cases[] = {
        {"UnfinishedWordMovesDown", kWordsRow + "Q", Padded(kWordsRow.substr(0, 75)), "wxyzQ", 6},
        {"RowWithoutABlank", std::string(79, 'a') + "b", std::string(79, 'a') + " ", "b", 2},
        {"BlankInColumn79EndsTheRow", std::string(78, 'a') + " z", std::string(80 - 2, 'a') + "  ",
         "z", 2},
        {"BlankAsThe80thKeyEndsTheRow", std::string(79, 'a') + " z", std::string(79, 'a') + " ",
         "z", 2},
        {"ReturnAndBackspace", "ab\bc\rd\b\b", Padded("ac"), "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chat(c.keys, "", [&] {
            EXPECT_EQ(Row(1), c.row1);
            EXPECT_EQ(Row(2), Padded(c.row2));
            EXPECT_EQ(ConsoleWhereY(), 2);
            EXPECT_EQ(ConsoleWhereX(), c.column);
        });
    }
}

// The sysop has rows 1 to 10 in colour 0x0F, the caller rows 12 to 21 in 0x0B. A word wraps in the
// lower half as it does in the upper, here from row 12 to row 13.
TEST_F(ChatTest, EachSideTypesInItsOwnHalf) {
    ConnectCaller();
    Chat("hi", kWordsRow + "Q!", [] {
        EXPECT_EQ(Row(1), Padded("hi"));
        EXPECT_EQ(Row(12), Padded(kWordsRow.substr(0, 75)));
        EXPECT_EQ(Row(13), Padded("wxyzQ!"));
        EXPECT_EQ(ConsoleCellAt(1, 1).attr, 0x0F);
        EXPECT_EQ(ConsoleCellAt(1, 13).attr, 0x0B);
    });
}

std::string Lines(char side, int count) {
    std::string keys;
    // No Enter follows the last line, so the cursor stays behind it: a count of 3 gives S1, Enter,
    // S2, Enter, S3.
    for (int i = 1; i <= count; ++i) keys += side + std::to_string(i) + (i < count ? "\r" : "");
    return keys;
}

TEST_F(ChatTest, SysopHalfScrollsByItself) {
    ConnectCaller();
    // The half has ten rows, so Enter after S10 scrolls it: the last four lines, S7 to S10, move
    // to rows 1 to 4 and S11 goes to row 5.
    Chat(Lines('S', 11), "caller", [] {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Row(1 + i), Padded("S" + std::to_string(7 + i)));
            EXPECT_EQ(ConsoleCellAt(1, 1 + i).attr, 0x0F);
        }
        EXPECT_EQ(Row(5), Padded("S11"));
        for (int row = 6; row <= 10; ++row) EXPECT_EQ(Row(row), Padded(""));
        EXPECT_EQ(Row(11).substr(32, 13), "[ Chat Mode ]");
        EXPECT_EQ(Row(12), Padded("caller"));
    });
}

TEST_F(ChatTest, CallerHalfScrollsByItself) {
    ConnectCaller();
    // The 80th character on the last row of the half wraps into the scrolled half.
    std::string bytes = Lines('C', 9) + "\r" + std::string(79, 'x') + "y";
    // C1 to C9 fill rows 12 to 20 and the x row is row 21. The y finds no row below, so rows 18 to
    // 21 move up to 12 to 15 and y starts row 16.
    Chat("sysop", bytes, [] {
        EXPECT_EQ(Row(1), Padded("sysop"));
        EXPECT_EQ(Row(12), Padded("C7"));
        EXPECT_EQ(Row(14), Padded("C9"));
        EXPECT_EQ(Row(15), std::string(79, 'x') + " ");
        EXPECT_EQ(ConsoleCellAt(1, 12).attr, 0x0B);
        EXPECT_EQ(Row(16), Padded("y"));
        for (int row = 17; row <= 21; ++row) EXPECT_EQ(Row(row), Padded(""));
        EXPECT_EQ(ConsoleWhereY(), 16);
        EXPECT_EQ(ConsoleWhereX(), 2);
    });
}

TEST_F(ChatTest, EscFromTheCallerIsJustACharacter) {
    ConnectCaller();
    Chat("",
         "a\x1B"
         "b",
         [] {
             // Only the sysop's Esc ends the chat; this one takes a cell between a and b.
             EXPECT_TRUE(chatActive);
             EXPECT_EQ(Row(12).substr(0, 3),
                       "a\x1B"
                       "b");
         });
}

TEST_F(ChatTest, FunctionKeysWorkDuringChatAndTheNextKeyGoesToItsSide) {
    ConnectCaller();
    // After F6 the chat goes on at once: the caller's bytes that come next land in the
    // caller's half, and F10 inside the chat starts no second one.
    remoteKeysAt[1] = "yo";
    localKeysAt[2] = kF10 + "!";
    eventsAt[3] = [] {
        EXPECT_EQ(callerInfo.minutesLeft, 55);
        // The ! was typed after the caller's yo and still follows hi, so each half keeps its own
        // cursor.
        EXPECT_EQ(Row(1), Padded("hi!"));
        EXPECT_EQ(Row(12), Padded("yo"));
    };
    // One Esc has to be enough: a second chat opened by the inner F10 would use it up and leave
    // the first one running.
    localKeysAt[4] = "\x1B";
    keyboard.Type(kF10 + "hi" + kF6);
    EXPECT_EQ(HandleLocalKey(), 0);
    EXPECT_FALSE(chatActive);
    EXPECT_GE(secondsWaited, 4);
}

TEST_F(ChatTest, ExitRepaintsTheScreenAsItWas) {
    ConnectCaller();
    DoorSetColor(14, 1);
    for (int row = 1; row <= 23; ++row) {
        DoorGotoXY(1, row);
        // The last row is one character short, since filling the bottom right cell could scroll
        // the screen before it is recorded.
        DoorWrite(std::string(row == 23 ? 79 : 80, static_cast<char>('a' + row)));
    }
    DoorSetColor(2, 0);
    DoorGotoXY(1, 5);
    DoorWrite("green");
    DoorSetColor(12, 0);
    // Nothing is written after this, so the cursor and colour 12 stand apart from the text and
    // have to be restored for themselves.
    DoorGotoXY(33, 9);
    std::string before;
    uint8_t attrs[23][80];
    for (int row = 1; row <= 23; ++row) {
        before += Row(row);
        for (int c = 1; c <= 80; ++c) attrs[row - 1][c - 1] = ConsoleCellAt(c, row).attr;
    }
    // Drops the bytes of the setup, so that the wire below holds only what the chat sent.
    caller.Received();
    Chat("typed", "text", [] {});
    for (int row = 1; row <= 23; ++row) {
        // The last row is compared up to column 78 because the repaint leaves a blank in column
        // 79.
        for (int c = 1; c <= (row == 23 ? 78 : 80); ++c) {
            SCOPED_TRACE(std::to_string(c) + "," + std::to_string(row));
            ASSERT_EQ(ConsoleCellAt(c, row).ch,
                      static_cast<uint8_t>(before[(row - 1) * 80 + c - 1]));
            ASSERT_EQ(ConsoleCellAt(c, row).attr, attrs[row - 1][c - 1]);
        }
    }
    EXPECT_EQ(ConsoleCellAt(79, 23).ch, ' ');
    EXPECT_EQ(ConsoleWhereX(), 33);
    EXPECT_EQ(ConsoleWhereY(), 9);
    EXPECT_EQ(textAttribute, 0x0C);
    std::string wire = caller.Received();
    // The search runs from the end because the repaint starts at the last clear; its seven bytes
    // are skipped to reach the first colour.
    size_t clear = wire.rfind("\x1B[2J\x1B[H");
    ASSERT_NE(clear, std::string::npos);
    // A colour sequence where the attribute changes: row 5 starts green, then yellow again.
    EXPECT_EQ(wire.substr(clear + 7, 12), "\x1B[0;1;33;44m");
    EXPECT_NE(wire.find("\x1B[0;32;40mgreen\x1B[0;1;33;44m", clear), std::string::npos);
    // The repaint closes with the old colour, a blank and a backspace, and then the old cursor
    // place, row 9 and column 33.
    EXPECT_EQ(wire.substr(wire.size() - 21), "\x1B[0;1;31;40m \b\x1B[9;33H");
}

TEST_F(ChatTest, PlainCallerWhoseTerminalAnswersGetsTheSplitScreenForTheChatOnly) {
    ConnectCaller();
    callerInfo.ansiGraphics = false;
    // The probe's wait counts ticks; only the passes may move the clock.
    clock.stepPerLookMs = 0;
    bool answered = false;
    eventsAtTick[1] = [&] {
        answered = true;
        caller.Send("\x1B[12;40R");
    };
    // A cursor report shows that the terminal obeys escape sequences, so the caller counts as an
    // ANSI caller while the chat runs and as a plain one again afterwards.
    Chat("", "", [] {
        EXPECT_TRUE(callerInfo.ansiGraphics);
        EXPECT_EQ(Row(11).substr(32, 13), "[ Chat Mode ]");
    });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(callerInfo.ansiGraphics);
    // None of the answer is taken for typing.
    EXPECT_FALSE(SerialCharWaiting());
}

TEST_F(ChatTest, LineModeForAPlainCaller) {
    ConnectCaller();
    // No cursor report is scripted here, so the chat has to stay in line mode.
    callerInfo.ansiGraphics = false;
    // Goes to the local screen before the chat, to give the repaint something to send.
    ConsoleWrite("before");
    Chat("hi\r", "there", [] {
        std::string text = WindowText();
        EXPECT_NE(text.find("Chat mode entered.........."), std::string::npos) << text;
        EXPECT_NE(text.find("hi"), std::string::npos);
        EXPECT_NE(text.find("there"), std::string::npos);
    });
    std::string wire = caller.Received();
    // The search for ESC starts at the heading, as a question to the terminal may be sent before
    // it; from there on a plain caller must get none.
    EXPECT_EQ(wire.find('\x1B', wire.find("Chat mode entered")), std::string::npos);
    size_t entered = wire.find("\r\nChat mode entered..........\r\n\r\n");
    size_t ended = wire.find("\r\nChat mode ended..........\r\n");
    ASSERT_NE(entered, std::string::npos) << wire;
    ASSERT_NE(ended, std::string::npos) << wire;
    // A blank line between speakers.
    EXPECT_NE(wire.find("hi\r\n\r\nthere", entered), std::string::npos) << wire;
    // The repaint: a form feed and the old screen's bare characters.
    size_t feed = wire.find('\x0C', ended);
    ASSERT_NE(feed, std::string::npos);
    EXPECT_EQ(wire.substr(feed + 1, 7), "before ");
    EXPECT_FALSE(callerInfo.ansiGraphics);
}

TEST_F(ChatTest, LineModeEndsSilentlyWhenCarrierGoes) {
    ConnectCaller();
    callerInfo.ansiGraphics = false;
    eventsAt[5] = [this] { caller.HangUp(); };
    // The lost carrier ends the program with code 0 from within the chat, and chatActive must be
    // cleared on that way out too.
    EXPECT_EQ(ExitCodeOf([] { ChatMode(); }), 0);
    EXPECT_EQ(WindowText().find("Loss of Carrier"), std::string::npos);
    EXPECT_FALSE(chatActive);
}

TEST_F(ChatTest, EndsWhenTheSysopsTerminalGoesAway) {
    // Nobody is left to press Esc: the chat gives the caller back to the door.
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "split screen" : "line mode");
        ConnectCaller();
        callerInfo.ansiGraphics = ansi;
        // The first pass took the terminal away, so it is put back before the second.
        keyboard.hasTerminal = true;
        eventsAt[secondsWaited + 5] = [this] { keyboard.hasTerminal = false; };
        // Here -1 means that ChatMode returned and the program goes on.
        EXPECT_EQ(ExitCodeOf([] { ChatMode(); }), -1);
        EXPECT_FALSE(chatActive);
    }
}

// The line and the screen differ on purpose in the first case: line loses the blank too and keeps
// 74 characters, while the cursor waits in column 75. Without a blank the row stays whole and the
// cursor goes to row 2. A blank in column 1 sends all 78 letters and the new one into carry and
// empties the row.
TEST_F(ChatTest, SplitWord) {
    struct {
        const char* name;
        std::string row;
        char ch;
        std::string carry, lineAfter, rowAfter;
        int cursorColumn, cursorRow;
    } cases[] = {
        {"Word", kWordsRow, 'Q', "wxyzQ", kWordsRow.substr(0, 74), Padded(kWordsRow.substr(0, 75)),
         75, 1},
        {"NoBlank", std::string(79, 'a'), 'b', "b", std::string(79, 'a'),
         std::string(79, 'a') + " ", 1, 2},
        {"BlankEndsTheRow", std::string(79, 'a'), ' ', "", std::string(79, 'a'),
         std::string(79, 'a') + " ", 80, 1},
        {"BlankInColumn1", " " + std::string(78, 'a'), 'b', std::string(78, 'a') + "b", "",
         Padded(""), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        ConsoleWrite(c.row);
        // The junk shows that carry is replaced, even by an empty string, and not added to.
        std::string line = c.row, carry = "junk";
        ChatSplitWord(line, carry, static_cast<uint8_t>(c.ch));
        EXPECT_EQ(carry, c.carry);
        EXPECT_EQ(line, c.lineAfter);
        EXPECT_EQ(Row(1), c.rowAfter);
        EXPECT_EQ(ConsoleWhereX(), c.cursorColumn);
        EXPECT_EQ(ConsoleWhereY(), c.cursorRow);
    }
}

TEST_F(ChatTest, TypeWrappedInLineMode) {
    struct {
        const char* name;
        std::string row;
        char ch;
        std::string row1, row2;
    } cases[] = {
        {"WordMovesToTheNextLine", kWordsRow, 'Q', Padded(kWordsRow.substr(0, 75)), "wxyzQ"},
        {"NoBlankWritesOn", std::string(79, 'a'), 'b', std::string(79, 'a') + "b", ""},
        {"BlankOnlyInColumn1WritesOn", " " + std::string(78, 'a'), 'b',
         " " + std::string(78, 'a') + "b", ""},
        {"RowEndingInABlank", std::string(78, 'a') + " ", 'b', std::string(78, 'a') + "  ", "b"},
        {"NotAtTheEdge", "abc", 'd', Padded("abcd"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        ConsoleWrite(c.row);
        // Only the key is passed and the row was written straight to the console, so the word to
        // move has to come from the screen. With no blank, or one in column 1 only, the key simply
        // fills column 80, whereas ChatSplitWord carries the word in that second case.
        ChatTypeWrapped(static_cast<uint8_t>(c.ch));
        EXPECT_EQ(Row(1), c.row1);
        EXPECT_EQ(Row(2), Padded(c.row2));
    }
}

TEST_F(ChatTest, ScrollHalfKeepsTheLastFourRowsInTheSideColour) {
    ConsoleWindow(1, 1, 80, 23);
    for (int row = 12; row <= 21; ++row) {
        ConsoleGotoXY(1, row);
        // This colour belongs to neither side, so finding 0x0B afterwards proves that the kept
        // rows were recoloured.
        textAttribute = 0x4E;
        ConsoleWrite("row" + std::to_string(row));
    }
    ConsoleGotoXY(1, 3);
    ConsoleWrite("sysop");
    // The argument is the row above the half: 11 stands for rows 12 to 21. Rows 18 to 21 move to
    // 12 to 15, the rest of the half is blanked, and the cursor waits at the start of row 16.
    ChatScrollHalf(11);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Row(12 + i), Padded("row" + std::to_string(18 + i)));
        EXPECT_EQ(ConsoleCellAt(1, 12 + i).attr, 0x0B);
    }
    for (int row = 16; row <= 21; ++row) EXPECT_EQ(Row(row), Padded(""));
    EXPECT_EQ(Row(3), Padded("sysop"));
    EXPECT_EQ(ConsoleWhereY(), 16);
    EXPECT_EQ(ConsoleWhereX(), 1);
}

}  // namespace
