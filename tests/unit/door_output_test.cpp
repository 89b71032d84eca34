#include "door/term/door_output.h"

#include <gtest/gtest.h>

#include "door/runtime/status_line.h"
#include "tests/unit/door_term_fixture.h"

namespace {

using DoorOutputTest = DoorTermTest;

const std::string kGreyOnBlack = "\x1B[0;37;40m";

// Bit 7 gives 5 (blink), bit 3 gives 1 (bright), and the three-bit colours have red and blue
// swapped between DOS and ANSI. So 0x1E is bright plus 6, written 1;33, on background 1, written
// 44.
TEST(AnsiColorSequence, Examples) {
    EXPECT_EQ(AnsiColorSequence(0x1E), "\x1B[0;1;33;44m");
    EXPECT_EQ(AnsiColorSequence(0x07), "\x1B[0;37;40m");
    EXPECT_EQ(AnsiColorSequence(0x9F), "\x1B[0;5;1;37;44m");
    EXPECT_EQ(AnsiColorSequence(0x00), "\x1B[0;30;40m");
    EXPECT_EQ(AnsiColorSequence(0xFF), "\x1B[0;5;1;37;47m");
    EXPECT_EQ(AnsiColorSequence(0x4C), "\x1B[0;1;31;41m");
    EXPECT_EQ(AnsiColorSequence(0x62), "\x1B[0;32;43m");
    EXPECT_EQ(AnsiColorSequence(0x35), "\x1B[0;35;46m");
}

// Every attribute, played through the local interpreter from any other colour, lands exactly
// on itself: the two screens can never disagree about the colour.
TEST(AnsiColorSequence, EveryAttributeRoundTripsThroughTheInterpreter) {
    ConsoleUseBackend(ConsoleHeadlessBackend());
    LocalAnsiReset();
    for (int attribute = 0; attribute < 256; ++attribute) {
        std::string seq = AnsiColorSequence(static_cast<uint8_t>(attribute));
        // The shortest form, as for 0x00, has 10 bytes; "5;" and "1;" add two each, which makes 14
        // at most.
        EXPECT_GE(seq.size(), 10u);
        EXPECT_LE(seq.size(), 14u);
        // Starting from all bits clear, all bits set and each bit inverted exposes a bit that the
        // sequence fails to set or to clear.
        for (uint8_t start : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(~attribute)}) {
            textAttribute = start;
            LocalWrite(seq);
            EXPECT_EQ(textAttribute, attribute) << "from " << int(start);
        }
    }
}

TEST_F(DoorOutputTest, LocalCallerSeesColourAndPosition) {
    // Background 9 is blue (1) plus 8, which lands in the blink bit: 9 * 16 + 15 = 0x9F.
    DoorSetColor(15, 9);
    EXPECT_EQ(textAttribute, 0x9F);
    EXPECT_EQ(DoorGetForeground(), 15);
    EXPECT_EQ(DoorGetBackground(), 9);
    DoorGotoXY(12, 5);
    DoorWrite("Hi");
    EXPECT_EQ(ConsoleCellAt(12, 5).ch, 'H');
    EXPECT_EQ(ConsoleCellAt(13, 5).attr, 0x9F);
    EXPECT_EQ(ConsoleWhereX(), 14);
}

TEST_F(DoorOutputTest, WriteLnRestoresTheColourAfterTheText) {
    DoorSetColor(2, 0);
    // Row 23 is the last of the window, so the line end scrolls and the text moves up to row 22.
    DoorGotoXY(1, 23);
    DoorWriteLn("a\x1B[0;1;33;44m");
    EXPECT_EQ(textAttribute, 0x1E);
    // The line end itself was written in grey on black: the row scrolled in is not blue.
    EXPECT_EQ(ConsoleCellAt(1, 23).attr, 0x07);
    EXPECT_EQ(ConsoleCellAt(1, 22).attr, 0x02);
}

TEST_F(DoorOutputTest, PlainCallerGetsNoColourOrPosition) {
    callerInfo.ansiGraphics = false;
    ConsoleGotoXY(3, 3);
    DoorSetColor(14, 1);
    DoorGotoXY(40, 10);
    // The colour is not applied on the local screen either, so it shows what a plain caller sees.
    EXPECT_EQ(textAttribute, 0x07);
    EXPECT_EQ(ConsoleWhereX(), 3);
    EXPECT_EQ(ConsoleWhereY(), 3);
}

TEST_F(DoorOutputTest, ClearScreenClearsTheWindowAndRedrawsTheStatusLine) {
    callerInfo.userName = "Jane Caller";
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi);
        callerInfo.ansiGraphics = ansi;
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        DoorWrite("junk\r\nmore junk");
        DoorClearScreen();
        EXPECT_EQ(ConsoleRowText(1), std::string(80, ' '));
        EXPECT_EQ(ConsoleRowText(2), std::string(80, ' '));
        EXPECT_EQ(ConsoleWhereX(), 1);
        EXPECT_EQ(ConsoleWhereY(), 1);
        // Row 24 lies below the 23-row window, where the status line carries the caller's name.
        EXPECT_NE(ConsoleRowText(24).find("Jane Caller"), std::string::npos);
    }
}

TEST_F(DoorOutputTest, LocalCallerSendsNothing) {
    ConnectCaller();
    // The port stays open, so it is the zero rate alone that stops the sending.
    callerInfo.baudRate = 0;
    DoorWrite("text");
    DoorWriteLn("line");
    DoorSetColor(1, 2);
    DoorClearScreen();
    DoorGotoXY(1, 1);
    EXPECT_EQ(caller.Received(), "");
}

TEST_F(DoorOutputTest, BytesOnTheWire) {
    struct {
        const char* name;
        bool ansi;
        std::function<void()> write;
        std::string wire;
    } cases[] = {
        {"EmptyWrite", true, [] { DoorWrite(""); }, ""},
        {"TextUnchanged", true, [] { DoorWrite(std::string("\xFE\x01\r\n\x00\xFF", 6)); },
         std::string("\xFE\x01\r\n\x00\xFF", 6)},
        {"ColouredPositionedLine", true,
         [] {
             DoorGotoXY(12, 5);
             DoorSetColor(14, 1);
             DoorWriteLn("Hello");
         },
         "\x1B[5;12H\x1B[0;1;33;44mHello" + kGreyOnBlack + "\r\n\x1B[0;1;33;44m"},
        {"BlinkingBackground", true, [] { DoorSetColor(15, 9); }, "\x1B[0;5;1;37;44m"},
        {"EmptyLineStillEnds", true, [] { DoorWriteLn(""); }, kGreyOnBlack + "\r\n"},
        // Grey after the text: the line end's grey holds, and setting it again would change
        // nothing on the caller's screen.
        {"GreyLineNeedsNoRestore", true, [] { DoorWriteLn("x\x1B[0m"); },
         "x\x1B[0m" + kGreyOnBlack + "\r\n"},
        {"LineEndingInAColour", true, [] { DoorWriteLn("x\x1B[0;31;42m"); },
         "x\x1B[0;31;42m" + kGreyOnBlack + "\r\n\x1B[0;31;42m"},
        {"AnsiClear", true, [] { DoorClearScreen(); }, "\x1B[2J\x1B[H"},
        {"PlainClear", false, [] { DoorClearScreen(); }, "\x0C"},
        {"PlainLine", false,
         [] {
             DoorSetColor(14, 1);
             DoorGotoXY(3, 3);
             DoorWriteLn("Hello");
         },
         "Hello\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        callerInfo.ansiGraphics = c.ansi;
        if (!caller.Connected()) ConnectCaller();
        c.write();
        EXPECT_EQ(caller.Received(), c.wire);
    }
}

TEST_F(DoorOutputTest, AWriteIsOneSendAndTheLocalScreenComesFirst) {
    ConnectCaller();
    // Only the DoorWriteLn below is to be counted.
    caller.line->writes = 0;
    std::string text(200, 'x');
    DoorWriteLn(text);
    // The text, the colour sequences and the line end travel in a single device write.
    EXPECT_EQ(caller.line->writes, 1);
    EXPECT_EQ(ConsoleWhereY(), 4);  // 200 characters and the line end took three rows
}

}  // namespace

// Output queued for a fast line goes in order whatever the line takes at a time: a send down
// to a kept tail leaves that tail first in the queue, and the next write sends it first.
TEST_F(DoorOutputTest, QueuedOutputKeepsItsOrder) {
    ConnectCaller();
    callerInfo.ansiGraphics = false;
    caller.line->busy = true;
    std::string text = "abcdef";
    EXPECT_EQ(ModemQueue(text), 6u);
    EXPECT_EQ(text, "");
    caller.line->busy = false;
    caller.line->writeLimit = 2;
    ModemSendQueue(2);
    EXPECT_EQ(caller.Received(), "abcd");
    // The line takes two bytes and is then full: the rest stays queued.
    text = "gh";
    EXPECT_EQ(ModemQueue(text), 2u);
    EXPECT_EQ(caller.Received(), "ef");
    ModemWrite("ij");
    EXPECT_EQ(caller.Received(), "ghij");
    caller.line->busy = true;
    text = "lost";
    ModemQueue(text);
    ModemDropQueue();
    caller.line->busy = false;
    ModemWrite("k");
    EXPECT_EQ(caller.Received(), "k");
}
