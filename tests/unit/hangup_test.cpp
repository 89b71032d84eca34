#include "door/term/hangup.h"

#include <gtest/gtest.h>

#include "door/runtime/caller_info.h"
#include "tests/unit/serial_fakes.h"

namespace {

// One PC timer tick is 65536 counts at 1193180 Hz, about 54.93 ms, so the 180 ticks of a carrier
// wait come to about 9887 ms.
constexpr double kMsPerTick = 65536.0 * 1000.0 / 1193180.0;
constexpr double kCarrierWaitMs = 180 * kMsPerTick;

// A Hayes modem's escape: a second of silence, "+++" with less than a second between the
// characters, another second of silence; then "ATH0" and CR hang up.
bool HayesHungUp() {
    const std::string& sent = fakeLine.sent;
    const std::vector<uint64_t>& at = fakeLine.sentAtMs;
    // The first byte's silence is measured from time 0, which is long enough because the fixture
    // starts the clock at 5000000.
    uint64_t last = 0;
    int plus = 0;
    bool command = false;
    std::string line;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!command && plus == 3) {
            // The closing silence can be judged only when the next byte arrives. If it came too
            // early the count restarts, and the byte is then examined again below as a possible
            // first plus.
            if (at[i] - last >= 1000) {
                command = true;
            } else {
                plus = 0;
            }
        }
        if (command) {
            if (sent[i] == '\r') {
                if (line == "ATH0" || line == "ATH") return true;
                line.clear();
            } else {
                line.push_back(sent[i]);
            }
        } else if (sent[i] == '+' && (plus > 0 ? at[i] - last < 1000 : at[i] - last >= 1000)) {
            // The first plus needs at least 1000 ms of silence before it, the later ones less than
            // 1000 ms since the previous byte.
            ++plus;
        } else {
            plus = 0;
        }
        last = at[i];
    }
    return false;
}

struct HangUpTest : ::testing::Test, FakeSerialFixture {
    uint64_t dropAtMs = 0;  // the modem drops carrier at this time once DTR went down
    HangUpTest() {
        callerInfo.baudRate = 2400;
        callerInfo.comPort = 1;
        clock.ms = 5000000;
        SerialOpen(1);
    }
    void DtrModem(int delayMs) {
        fakeLine.onModemControl = [this, delayMs] {
            if (!(fakeLine.modemControl & kModemDtr) && dropAtMs == 0)
                dropAtMs = clock.ms + delayMs;
        };
        fakeLine.onWait = [this] {
            if (dropAtMs != 0 && clock.ms >= dropAtMs) fakeLine.dcd = false;
        };
    }
    void HayesModem() {
        fakeLine.onWait = [] {
            if (HayesHungUp()) fakeLine.dcd = false;
        };
    }
};

TEST_F(HangUpTest, LocalCallerTouchesNoPort) {
    callerInfo.baudRate = 0;
    // The constructor's SerialOpen may have counted as line calls, so counting restarts here.
    fakeLine.calls = 0;
    uint64_t start = clock.ms;
    DoorHangUp();
    EXPECT_EQ(fakeLine.calls, 0);
    EXPECT_EQ(clock.ms, start);
}

TEST_F(HangUpTest, ModemThatHangsUpOnDtrGetsNoCharacters) {
    DtrModem(700);
    uint64_t start = clock.ms;
    DoorHangUp();
    EXPECT_FALSE(SerialCarrier());
    EXPECT_EQ(fakeLine.sent, "");
    EXPECT_TRUE(fakeLine.modemControl & kModemDtr);
    EXPECT_GE(clock.ms - start, 700u);
    EXPECT_LT(clock.ms - start, 700 + 2 * kMsPerTick);
}

TEST_F(HangUpTest, HayesModemHangsUpOnEscapeAndAth0) {
    HayesModem();
    uint64_t start = clock.ms;
    DoorHangUp();
    EXPECT_FALSE(SerialCarrier());
    EXPECT_EQ(fakeLine.sent, "+++ATH0\r");
    EXPECT_TRUE(fakeLine.modemControl & kModemDtr);
    ASSERT_EQ(fakeLine.sentAtMs.size(), 8u);
    // 1650 ms of silence around the escape, then 50 ms between the characters.
    EXPECT_NEAR(static_cast<double>(fakeLine.sentAtMs[0] - start), kCarrierWaitMs + 1650,
                kMsPerTick);
    // The 50 ms pause follows a character, so the gap from the third plus to the "A" is that pause
    // plus the 1650 ms of silence.
    EXPECT_EQ(fakeLine.sentAtMs[3] - fakeLine.sentAtMs[2], 1650u + 50u);
    for (size_t i : {1u, 2u, 4u, 5u, 6u, 7u})
        EXPECT_EQ(fakeLine.sentAtMs[i] - fakeLine.sentAtMs[i - 1], 50u) << i;
    EXPECT_LT(static_cast<double>(clock.ms - fakeLine.sentAtMs[7]), 50 + 2 * kMsPerTick);
}

TEST_F(HangUpTest, ModemThatStaysUpIsLeftAfterBothWaits) {
    uint64_t start = clock.ms;
    DoorHangUp();
    EXPECT_TRUE(SerialCarrier());
    EXPECT_EQ(fakeLine.sent, "+++ATH0\r");
    EXPECT_TRUE(fakeLine.modemControl & kModemDtr);
    // A "~" in a command costs 500 ms plus the usual 50, so three give 1650 ms of silence. Six of
    // them and eight sent characters make 6 * 500 + 14 * 50 = 3700 ms.
    double commandMs = 6 * 500 + 14 * 50;
    EXPECT_NEAR(static_cast<double>(clock.ms - start), 2 * kCarrierWaitMs + commandMs,
                2 * kMsPerTick);
}

// A caret and the character after it form one control byte and cost one pause: "ATZ^M" is four
// items, 200 ms. A caret at the very end sends nothing but still takes its 50 ms.
TEST_F(HangUpTest, ModemCommandItems) {
    struct Case {
        std::string command;
        std::string sent;
        uint64_t ms;
    } cases[] = {
        {"ATZ^M", "ATZ\r", 4 * 50},
        {"AB^", "AB", 3 * 50},
        {"~A", "A", 500 + 2 * 50},
        {"^[x",
         "\x1B"
         "x",
         2 * 50},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fakeLine.sent.clear();
        uint64_t start = clock.ms;
        ModemCommand(c.command);
        EXPECT_EQ(fakeLine.sent, c.sent);
        EXPECT_EQ(clock.ms - start, c.ms);
    }
}

}  // namespace
