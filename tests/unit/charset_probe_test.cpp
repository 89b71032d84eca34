/*
 * Checks how the door learns whether a remote caller's terminal shows UTF-8: it sends a probe, and
 * the column in the cursor report that comes back decides. The tests connect a caller, script the
 * replies by tick or by key wait and run Probe, which returns the time taken. LineIsUtf8 then
 * writes one box line to see which encoding the line ended up with.
 */
#include "door/term/charset_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "door/term/door_output.h"
#include "tests/unit/door_term_fixture.h"

namespace {

const std::string kErase = "\r      \r";

struct CharsetProbeTest : DoorTermTest {
    void SetUp() override {
        DoorTermTest::SetUp();
        // Looking at the clock must not move it here, or the time Probe measures would include the
        // looks.
        clock.stepPerLookMs = 0;
        setenv("TAVRIN_CHARSET", "auto", 1);
    }
    void TearDown() override {
        unsetenv("TAVRIN_CHARSET");
        DoorTermTest::TearDown();
    }
    // How the line carries a box line after the probe: as UTF-8 or as its code page 437 byte.
    bool LineIsUtf8() {
        // Empties what the line has carried so far, so that only the box line is compared.
        caller.Received();
        DoorWrite("\xC4");
        std::string got = caller.Received();
        EXPECT_TRUE(got == "\xC4" || got == "\u2500") << got;
        return got == "\u2500";
    }
    // Milliseconds the probe took.
    uint64_t Probe() {
        uint64_t start = clock.ms;
        DoorProbeCharset();
        return clock.ms - start;
    }
};

TEST_F(CharsetProbeTest, TheAnswerDecides) {
    struct {
        const char* what;
        std::string reply;
        bool utf8;
    } cases[] = {
        {"a UTF-8 terminal", "\x1b[5;2R", true},
        {"a terminal of a byte a glyph", "\x1b[5;3R", false},
        {"a terminal that showed nothing", "\x1b[5;1R", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleClear();
        ConnectCaller();
        // Events are keyed by the tick count, so it starts again at zero for each case.
        ticksWaited = 0;
        eventsAtTick[2] = [this, &c] { caller.Send(c.reply); };
        // The reply comes at tick 2, so the probe has to end by tick 3 (165 ms) instead of waiting
        // out its limit.
        EXPECT_LE(Probe(), 3 * 55u);
        EXPECT_EQ(caller.Received(), kCharsetProbe + kErase);
        EXPECT_EQ(ConsoleRowText(1).find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(LineIsUtf8(), c.utf8);
        EXPECT_FALSE(SerialCharWaiting());
        SerialClose();
        DoorStopWatchingCursorReports();
    }
}

TEST_F(CharsetProbeTest, NoAnswerIsCodePage437AfterTheWait) {
    ConnectCaller();
    uint64_t took = Probe();
    EXPECT_GE(took, static_cast<uint64_t>(kCharsetProbeWaitMs));
    // The margin of 60 ms is a little over one tick of 55 ms.
    EXPECT_LT(took, static_cast<uint64_t>(kCharsetProbeWaitMs) + 60);
    EXPECT_EQ(caller.Received(), kCharsetProbe + kErase);
    EXPECT_FALSE(LineIsUtf8());
}

TEST_F(CharsetProbeTest, AReplySplitByteByByte) {
    ConnectCaller();
    const std::string reply = "\x1b[24;2R";
    // Seven bytes, one every third tick from tick 1 to tick 19, about 1.05 s in all.
    for (size_t i = 0; i < reply.size(); ++i)
        eventsAtTick[static_cast<int>(3 * i + 1)] = [this, &reply, i] {
            caller.Send(reply.substr(i, 1));
        };
    Probe();
    EXPECT_TRUE(LineIsUtf8());
}

TEST_F(CharsetProbeTest, AReplyUnderWayAtTheDeadlineIsStillRead) {
    ConnectCaller();
    eventsAtTick[26] = [this] { caller.Send("\x1b[1;"); };  // about 1.43 s
    eventsAtTick[30] = [this] { caller.Send("2R"); };       // about 1.65 s
    Probe();
    EXPECT_TRUE(LineIsUtf8());
}

TEST_F(CharsetProbeTest, TypingMeanwhileStaysTyping) {
    ConnectCaller();
    // The caller types a letter, an é of a UTF-8 keyboard and Enter around the report.
    eventsAtTick[1] = [this] { caller.Send("a\xC3"); };
    eventsAtTick[2] = [this] { caller.Send("\xA9\x1b[3;2Rb\r"); };
    Probe();
    EXPECT_EQ(DoorReadKey(), 'a');
    // The é arrives as C3 at tick 1 and A9 at tick 2, before the report is complete, yet comes out
    // as one key, its code page 437 byte.
    EXPECT_EQ(static_cast<uint8_t>(DoorReadKey()), 0x82);
    EXPECT_EQ(DoorReadKey(), 'b');
    EXPECT_EQ(DoorReadKey(), '\r');
}

TEST_F(CharsetProbeTest, ALateOrUnaskedReplyIsNoKeys) {
    ConnectCaller();
    Probe();
    // Column 2 would have meant UTF-8, but after the deadline the report gives no key and leaves
    // the charset alone.
    caller.Send("\x1b[5;2Rk");
    EXPECT_EQ(DoorReadKey(), 'k');
    EXPECT_FALSE(LineIsUtf8());
    // Split over key waits as well.
    caller.Send("\x1b[5");
    remoteKeysAt[1] = ";3R";
    remoteKeysAt[2] = "m";
    EXPECT_EQ(DoorReadKey(), 'm');
}

TEST_F(CharsetProbeTest, AnEscapeTypedAfterwardsStillArrives) {
    ConnectCaller();
    Probe();
    caller.Send("\x1b");
    EXPECT_EQ(DoorReadKey(), '\x1b');
    // An arrow key starts with ESC [ just as a report does, so the bytes held back must be handed
    // on once the A rules a report out.
    caller.Send("\x1b[Ax\r");
    EXPECT_EQ(DoorReadLine(), "\x1b[Ax");
}

TEST_F(CharsetProbeTest, NoProbeWhereItDoesNotBelong) {
    struct {
        const char* what;
        const char* charset;
        bool ansi;
        bool remote;
    } cases[] = {
        {"code page 437 asked", "cp437", true, true},
        {"UTF-8 asked", "utf-8", true, true},
        {"a plain caller", "AUTO", false, true},
        {"a local caller", "auto", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("TAVRIN_CHARSET", c.charset, 1);
        ConnectCaller();
        callerInfo.ansiGraphics = c.ansi;
        // Baud rate 0 is what makes the caller local.
        if (!c.remote) callerInfo.baudRate = 0;
        EXPECT_EQ(Probe(), 0u);
        EXPECT_EQ(caller.Received(), "");
        SerialClose();
    }
}

}  // namespace
