/*
 * Runs the serial driver against a fake line and a fake clock, so waits of minutes pass without
 * real time and each test can compare the bytes sent, the writes, the waits and the milliseconds
 * spent. A test opens a port, puts a hold or a fault on the line, sends or reads through the
 * driver, then looks at what reached the line. The driver's serialPort and the fixture's fakeLine
 * outlast a single open, so tests that loop over cases reset the fields they rely on and close the
 * port between cases. Hooks called on each wait or write change the line in the middle of a send,
 * which is how a hold is released at a known moment.
 */
#include "door/serial/serial.h"

#include <gtest/gtest.h>

#include "tests/unit/serial_fakes.h"

namespace {

struct SerialTest : ::testing::Test, FakeSerialFixture {
    // Reads until the driver reports -1, its answer for nothing to read. The int16_t keeps that
    // apart from a received 0xFF, which is 255 here.
    std::string ReadAll() {
        std::string out;
        for (int16_t b = SerialReadByte(); b != -1; b = SerialReadByte())
            out.push_back(static_cast<char>(b));
        return out;
    }
    uint64_t ElapsedMs(uint64_t since) const { return clock.ms - since; }
};

constexpr double kMsPerTick = 65536.0 * 1000.0 / 1193180.0;

// An irq of 0 picks the port's usual one: 4 for COM1 and COM3, 3 for COM2 and COM4. Interrupts 0
// to 7 sit at vector 0x08 plus the number on the first controller, 0x20, and 8 to 15 at 0x70 plus
// the number less 8 on the second, 0xA0. IRQ 10 gives vector 0x72 and mask 1 << 2 = 0x04, and IRQ
// 5 gives 0x0D and 0x20.
TEST_F(SerialTest, PortTableAndIrqArithmetic) {
    struct Case {
        int com, irq;
        uint16_t base, vector, mask, pic, slave;
    } cases[] = {
        {1, 0, 0x3F8, 0x0C, 0x10, 0x20, 0},  {2, 0, 0x2F8, 0x0B, 0x08, 0x20, 0},
        {3, 0, 0x3E8, 0x0C, 0x10, 0x20, 0},  {4, 0, 0x2E8, 0x0B, 0x08, 0x20, 0},
        {2, 10, 0x2F8, 0x72, 0x04, 0xA0, 1}, {1, 5, 0x3F8, 0x0D, 0x20, 0x20, 0},
        {3, 7, 0x3E8, 0x0F, 0x80, 0x20, 0},  {4, 8, 0x2E8, 0x70, 0x01, 0xA0, 1},
        {1, 15, 0x3F8, 0x77, 0x80, 0xA0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.com) + " IRQ " + std::to_string(c.irq));
        SerialIrqPlan plan = SerialPlanPort(c.com, c.irq);
        EXPECT_EQ(plan.portBase, c.base);
        EXPECT_EQ(plan.irqVector, c.vector);
        EXPECT_EQ(plan.irqMask, c.mask);
        EXPECT_EQ(plan.picBase, c.pic);
        EXPECT_EQ(plan.irqOnSlave, c.slave);
    }
}

// Opening must store the planned values in serialPort, here those of IRQ 10 in place of the IRQ 3
// that COM2 would get by itself.
TEST_F(SerialTest, OpenRecordsTheNonstandardIrq) {
    SerialOpen(2, 10);
    ASSERT_TRUE(SerialPortIsOpen());
    EXPECT_EQ(serialPort.portBase, 0x2F8);
    EXPECT_EQ(serialPort.irqVector, 0x72);
    EXPECT_EQ(serialPort.irqMask, 0x04);
    EXPECT_EQ(serialPort.picBase, 0xA0);
    EXPECT_EQ(serialPort.irqOnSlave, 1);
}

// The divisor is 115200 / rate, cut to a whole number and to 16 bits, and the line then runs at
// what that divisor gives. 16800 gives 6.86, so 6, and the line runs at 19200. A rate of 1 gives
// 115200, which wraps to 49664, and 115200 / 49664 is 2. 230400 gives divisor 0, which has no
// quotient, and the line is expected at the rate asked for.
TEST_F(SerialTest, DivisorsAndResultingRates) {
    struct Case {
        int32_t rate;
        uint16_t divisor;
        int32_t lineRate;
    } cases[] = {
        {2400, 48, 2400},  {300, 384, 300},     {38400, 3, 38400},
        {16800, 6, 19200}, {115200, 1, 115200}, {14400, 8, 14400},
        {1, 49664, 2},     {230400, 0, 230400}, {57600, 2, 57600},
    };
    SerialOpen(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SerialSetRate(c.rate);
        EXPECT_EQ(serialPort.divisor, c.divisor);
        EXPECT_EQ(fakeLine.rate, c.lineRate);
    }
    // The two halves as a UART takes them, low byte and high byte: 48 is 0x0030.
    EXPECT_EQ(SerialDivisorFor(2400) & 0xFF, 0x30);
    EXPECT_EQ(SerialDivisorFor(2400) >> 8, 0x00);
    SerialSetRate(2400);
    // A rate of 0 cannot be divided by, so it must leave the divisor and the line's rate at the
    // 2400 set just before.
    SerialSetRate(0);
    EXPECT_EQ(serialPort.divisor, 48);
    EXPECT_EQ(fakeLine.rate, 2400);
}

// The value is built as a UART's line control byte: data bits less 5 in the low two bits, 0x04 for
// two stop bits, 0x18 for parity 1 and 0x08 for parity 2. 7 data bits, parity 1 and 2 stop bits
// make 0x02 + 0x04 + 0x18 = 0x1E. Anything out of range gives -1.
TEST_F(SerialTest, LineControlValues) {
    struct Case {
        int dataBits, parity, stopBits, value;
    } cases[] = {
        {8, 0, 1, 0x03}, {7, 1, 2, 0x1E}, {8, 2, 1, 0x0B}, {5, 0, 1, 0x00}, {6, 2, 2, 0x0D},
        {4, 0, 1, -1},   {9, 0, 1, -1},   {8, 3, 1, -1},   {8, 0, 0, -1},   {8, -1, 3, -1},
    };
    SerialOpen(1);
    SerialSetFormat(8, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataBits << c.parity << c.stopBits);
        EXPECT_EQ(SerialLineControlFor(c.dataBits, c.parity, c.stopBits), c.value);
        // A refused format must not reach the line, so the value from the case before has to be
        // still there.
        int before = fakeLine.lineControl;
        SerialSetFormat(c.dataBits, c.parity, c.stopBits);
        EXPECT_EQ(fakeLine.lineControl, c.value < 0 ? before : c.value);
    }
}

// Bit 0 switches the FIFO on and the top two bits choose the receive level. A level the chip does
// not have gives 0x00, which leaves the FIFO off instead of rounding to a near level.
TEST_F(SerialTest, FifoLevels) {
    struct Case {
        int level;
        uint8_t value;
    } cases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {0, 0x00}, {2, 0x00}, {16, 0x00}};
    for (const Case& c : cases) EXPECT_EQ(SerialFifoControlFor(c.level), c.value) << c.level;
}

// Without a line named in the environment, a port outside 1 to 4 means there is no line, not an
// error: the error text stays empty and the device is not touched. The other calls must then be
// harmless, so callers need not ask first whether a port is open.
TEST_F(SerialTest, OpenOutsideOneToFourDoesNothing) {
    for (int com : {0, 5, -1}) {
        SerialOpen(com);
        EXPECT_FALSE(SerialPortIsOpen());
        EXPECT_EQ(SerialOpenError(), "");
    }
    EXPECT_EQ(fakeLine.openedName, "");
    SerialConfigure(2400, 8, 0, 1);
    EXPECT_EQ(fakeLine.calls, 0);
    EXPECT_EQ(SerialReadByte(), -1);
    EXPECT_FALSE(SerialCharWaiting());
    EXPECT_FALSE(SerialCarrier());
    SerialSendBytes("dropped");
    EXPECT_EQ(fakeLine.sent, "");
}

TEST_F(SerialTest, PortNamesComeFromTheEnvironment) {
    SerialOpen(3);
    // The device number is one less than the COM number, since ttyS counts from 0.
    EXPECT_EQ(fakeLine.openedName, "/dev/ttyS2");
    EXPECT_EQ(SerialLineDescription(), "COM3 /dev/ttyS2");
    SerialClose();
    setenv("TAVRIN_COM4", "fd:5", 1);
    SerialOpen(4);
    EXPECT_EQ(fakeLine.openedName, "fd:5");
    SerialClose();
    // The caller's line wins over the drop file's port, even port 0.
    setenv("TAVRIN_LINE", "/dev/pts/7", 1);
    SerialOpen(0);
    EXPECT_TRUE(SerialPortIsOpen());
    EXPECT_EQ(fakeLine.openedName, "/dev/pts/7");
    EXPECT_EQ(SerialLineOverride(), "/dev/pts/7");
}

// A failed open must leave the driver ready for another try, and a later success must clear the
// old error text.
TEST_F(SerialTest, FailedOpenNamesPortDeviceAndReason) {
    fakeLine.openFailure = "No such file or directory";
    SerialOpen(1);
    EXPECT_FALSE(SerialPortIsOpen());
    EXPECT_EQ(SerialOpenError(), "Unable to open COM1 /dev/ttyS0: No such file or directory");
    EXPECT_EQ(SerialWaitFd(), -1);
    fakeLine.openFailure.clear();
    SerialOpen(1);
    EXPECT_TRUE(SerialPortIsOpen());
    EXPECT_EQ(SerialOpenError(), "");
}

TEST_F(SerialTest, OpenAndCloseStates) {
    SerialOpen(1);
    EXPECT_EQ(fakeLine.modemControl, kModemDtr | kModemRts | kModemOut2);
    // 0xC1 is the FIFO value for level 14.
    EXPECT_EQ(fakeLine.fifoControl, 0xC1);
    EXPECT_EQ(SerialWaitFd(), 99);
    // A second open, even of another port, leaves everything as it was.
    SerialOpen(2);
    EXPECT_EQ(fakeLine.openedName, "/dev/ttyS0");
    EXPECT_EQ(serialPort.portBase, 0x3F8);

    SerialClose();
    EXPECT_FALSE(SerialPortIsOpen());
    // Closing takes back RTS and OUT2 but leaves DTR raised, since a modem may hang up when DTR
    // falls.
    EXPECT_EQ(fakeLine.modemControl, kModemDtr);
    EXPECT_EQ(fakeLine.fifoControl, 0x00);
    EXPECT_EQ(SerialWaitFd(), -1);
    // The call count shows that closing a closed port does not reach the device a second time.
    int calls = fakeLine.calls;
    SerialClose();
    EXPECT_EQ(fakeLine.calls, calls);
}

TEST_F(SerialTest, SendRaisesDtrAgain) {
    SerialOpen(1);
    SerialSetDtr(false);
    // Dropping DTR must leave the other two lines as they were.
    EXPECT_EQ(fakeLine.modemControl, kModemRts | kModemOut2);
    SerialSendByte('A');
    EXPECT_EQ(fakeLine.modemControl, kModemDtr | kModemRts | kModemOut2);
    EXPECT_EQ(fakeLine.sent, "A");
    SerialSetDtr(false);
    SerialSetDtr(true);
    EXPECT_EQ(fakeLine.modemControl, kModemDtr | kModemRts | kModemOut2);
}

// XON is 0x11 and XOFF is 0x13. Any byte other than XOFF ends a hold, so the b clears the first
// one and the last XOFF leaves the flag set until d arrives.
TEST_F(SerialTest, XonAndXoffNeverReachTheRing) {
    SerialOpen(1);
    // The literal is split because a hex escape takes every hex digit after it: \x13 directly
    // followed by b would be read as one number.
    Incoming(
        "a\x13"
        "b\x11\x11"
        "c\x13");
    EXPECT_TRUE(SerialCharWaiting());
    EXPECT_EQ(ReadAll(), "abc");
    EXPECT_TRUE(serialPort.xoffReceived);
    Incoming("d");
    EXPECT_EQ(ReadAll(), "d");
    EXPECT_FALSE(serialPort.xoffReceived);
}

// The release comes in the fifth wait, so exactly five waits show that the byte was held until
// then and went out without a further one. An XON leaves nothing to read, while the z both ends
// the hold and arrives as input.
TEST_F(SerialTest, XoffHoldsOutputUntilXonOrAnyOtherByte) {
    struct Case {
        std::string release;
        std::string inRing;
    } cases[] = {{"\x11", ""}, {"z", "z"}};
    SerialOpen(1);
    for (const Case& c : cases) {
        fakeLine.sent.clear();
        fakeLine.waits = 0;
        Incoming("\x13");
        fakeLine.onWait = [&] {
            if (fakeLine.waits == 5) Incoming(c.release);
        };
        SerialSendByte('x');
        EXPECT_EQ(fakeLine.sent, "x");
        EXPECT_EQ(fakeLine.waits, 5);
        EXPECT_EQ(ReadAll(), c.inRing);
    }
}

// The carrier falls during the third wait. The count staying at 3 shows that y and z are dropped
// too without waits of their own.
TEST_F(SerialTest, XoffHoldEndsOnCarrierLossAndDropsTheByte) {
    SerialOpen(1);
    Incoming("\x13");
    fakeLine.onWait = [] {
        if (fakeLine.waits == 3) fakeLine.dcd = false;
    };
    SerialSendBytes("xyz");
    EXPECT_EQ(fakeLine.sent, "");
    EXPECT_EQ(fakeLine.waits, 3);
}

// The ring has 1024 places and holds 1023 bytes. Flow control needs no place in it, so the driver
// must go on looking at the device when the ring is full; otherwise the XOFF would be missed, or
// the XON that ends it.
TEST_F(SerialTest, XoffIsSeenBehindAFullRing) {
    SerialOpen(1);
    Incoming(std::string(1023, 'r'));
    EXPECT_TRUE(SerialCharWaiting());
    Incoming("\x13");
    fakeLine.onWait = [&] {
        if (fakeLine.waits == 2) Incoming("\x11");
    };
    SerialSendByte('x');
    EXPECT_EQ(fakeLine.sent, "x");
    EXPECT_EQ(fakeLine.waits, 2);
    EXPECT_EQ(ReadAll(), std::string(1023, 'r'));
}

// Starting at place 1000, the second text runs past the end of the ring after 24 bytes and goes on
// from the start. The head ends at 1300 - 1024 = 276.
TEST_F(SerialTest, RingWrapsAndKeepsOrder) {
    SerialOpen(1);
    std::string first(1000, 'a'), second;
    for (int i = 0; i < 300; ++i) second.push_back(static_cast<char>('0' + i % 10));
    Incoming(first);
    EXPECT_EQ(ReadAll(), first);
    Incoming(second);
    EXPECT_EQ(ReadAll(), second);
    EXPECT_EQ(serialPort.receiveHead, (1000 + 300) % 1024);
}

TEST_F(SerialTest, FullRingLeavesTheRestWithTheDevice) {
    SerialOpen(1);
    std::string bytes;
    for (int i = 0; i < 1100; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    Incoming(bytes);
    EXPECT_TRUE(SerialCharWaiting());
    // 1100 - 1023 = 77 bytes stay with the device and are not lost.
    EXPECT_EQ(fakeLine.incoming.size(), 77u);
    // A full ring is not watched, or every wait would wake at once for bytes nobody can take.
    EXPECT_EQ(SerialWaitFd(), -1);
    std::string got;
    for (int i = 0; i < 1023; ++i) got.push_back(static_cast<char>(SerialReadByte()));
    // Reading has made room, so the descriptor is watched again and the remaining bytes follow in
    // order.
    EXPECT_EQ(SerialWaitFd(), 99);
    got += ReadAll();
    EXPECT_EQ(got, bytes);
}

// With 1020 bytes held, three places are free. A single read of three bytes would bring in just
// the three XONs, which take no place, so the driver must read again within the same look to reach
// xyz.
TEST_F(SerialTest, BytesAfterFlowControlAreReadAtOnce) {
    SerialOpen(1);
    Incoming(std::string(1020, 'r'));
    EXPECT_TRUE(SerialCharWaiting());
    Incoming("\x11\x11\x11xyz");
    EXPECT_TRUE(SerialCharWaiting());
    EXPECT_TRUE(fakeLine.incoming.empty());
    EXPECT_EQ(ReadAll(), std::string(1020, 'r') + "xyz");
}

// CTS stays low for the whole wait, so the byte costs all 2160 ticks and is then given up.
TEST_F(SerialTest, CtsLowCostsTheWholeCountdownThenDropsTheByte) {
    SerialOpen(1);
    fakeLine.cts = false;
    uint64_t start = clock.ms;
    SerialSendByte('x');
    EXPECT_EQ(fakeLine.sent, "");
    EXPECT_NEAR(static_cast<double>(ElapsedMs(start)), 2160 * kMsPerTick, 2 * kMsPerTick);
}

// The 2160 ticks cover both waits together. With CTS back at 2000 and the transmitter free at
// 2200, the byte is dropped although the second wait alone would be just 200 ticks. 1100 and 2100
// fall inside the countdown, so those bytes go out.
TEST_F(SerialTest, CtsAndTransmitterWaitsShareOneCountdown) {
    struct Case {
        int ctsTicks;
        int busyTicks;
        bool sent;
    } cases[] = {{1000, 100000, false}, {1000, 1100, true}, {2000, 2200, false}, {0, 2100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ctsTicks << " " << c.busyTicks);
        // A fresh line each time: a dropped byte's wait would count towards the stall limit.
        SerialClose();
        SerialOpen(1);
        fakeLine.sent.clear();
        uint16_t startTicks = ClockBiosTicks();
        uint64_t start = clock.ms;
        fakeLine.cts = c.ctsTicks == 0;
        fakeLine.busy = true;
        fakeLine.onWait = [&] {
            // The cast keeps the difference right when the 16-bit tick count passes zero. A
            // busyTicks of 100000 is beyond 16 bits, so that transmitter stays busy throughout.
            uint16_t ticks = static_cast<uint16_t>(ClockBiosTicks() - startTicks);
            if (ticks >= c.ctsTicks) fakeLine.cts = true;
            if (ticks >= c.busyTicks) fakeLine.busy = false;
        };
        SerialSendByte('x');
        EXPECT_EQ(fakeLine.sent, c.sent ? "x" : "");
        if (!c.sent) {
            EXPECT_NEAR(static_cast<double>(ElapsedMs(start)), 2160 * kMsPerTick, 2 * kMsPerTick);
        }
    }
}

// The end of a call: nothing on the line may hold the node any longer.
TEST_F(SerialTest, AtTheEndOfACallNeitherFlowControlNorAStuckLineHoldsOutput) {
    struct Case {
        const char* name;
        bool xoff, ctsLow, busy;
        std::string sent;
    } cases[] = {
        {"XOFF held", true, false, false, "bye"},
        {"CTS low", false, true, false, "bye"},
        {"line takes nothing", false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialOpen(1);
        fakeLine.sent.clear();
        fakeLine.cts = !c.ctsLow;
        fakeLine.busy = c.busy;
        if (c.xoff) Incoming("\x13");
        // The hold is in place before the call is declared over, so the send has to get past one
        // that already exists.
        SerialEndOfCall();
        uint64_t start = clock.ms;
        SerialSendBytes("bye");
        EXPECT_EQ(fakeLine.sent, c.sent);
        // At most the two seconds of a line that takes nothing, and the rest is dropped with it.
        EXPECT_LE(ElapsedMs(start), 37 * kMsPerTick);
        if (c.busy) {
            EXPECT_FALSE(SerialCarrier());
        }
        SerialClose();
        fakeLine.gone = false;
    }
}

// Before the end of a call: a line that takes nothing for the stall limit is taken for gone,
// whatever holds it, and a hold released within the limit loses nothing.
TEST_F(SerialTest, ALineThatTakesNothingForThreeMinutesIsTakenForGone) {
    // The largest 64-bit value, which the elapsed time does not reach, so the hook leaves the hold
    // in place.
    constexpr uint64_t kNever = ~uint64_t{0};
    struct Case {
        const char* name;
        bool xoff, ctsLow, busy;
        uint64_t releaseMs;  // when the hold ends, from the start of the send
        std::string sent;
    } cases[] = {
        {"XOFF held", true, false, false, kNever, ""},
        {"CTS low", false, true, false, kNever, ""},
        {"line takes nothing", false, false, true, kNever, ""},
        {"XON within the limit", true, false, false, kSerialStallLimitMs - 1000, "abc"},
        // The first byte waits out its countdown and is dropped; the others wait on.
        {"CTS back within the limit", false, true, false, kSerialStallLimitMs - 1000, "bc"},
        {"line takes again within the limit", false, false, true, kSerialStallLimitMs - 1000, "bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialOpen(1);
        fakeLine.sent.clear();
        fakeLine.cts = !c.ctsLow;
        fakeLine.busy = c.busy;
        if (c.xoff) Incoming("\x13");
        uint64_t start = clock.ms;
        fakeLine.onWait = [&] {
            // Does nothing before the release time, nor after it once CTS and the transmitter are
            // free. An XOFF case goes on to the check below, which sends one XON while the hold
            // lasts and no more after it.
            if (ElapsedMs(start) < c.releaseMs || (fakeLine.cts && !fakeLine.busy && !c.xoff))
                return;
            fakeLine.cts = true;
            fakeLine.busy = false;
            if (c.xoff && serialPort.xoffReceived) Incoming("\x11");
        };
        SerialSendBytes("abc");
        EXPECT_EQ(fakeLine.sent, c.sent);
        const bool gone = c.releaseMs == kNever;
        EXPECT_EQ(SerialCarrier(), !gone);
        // A line that stays held costs the stall limit once for the whole send, not once for each
        // byte.
        uint64_t expected = gone ? kSerialStallLimitMs : c.releaseMs;
        EXPECT_NEAR(static_cast<double>(ElapsedMs(start)), static_cast<double>(expected),
                    2 * kMsPerTick);
        // The hook refers to start and c, which end with this pass of the loop, so it must be gone
        // before anything can wait again.
        fakeLine.onWait = nullptr;
        SerialClose();
    }
}

// Only time spent waiting to send counts, and only a byte taken by the line starts it afresh.
TEST_F(SerialTest, TheStallLimitCountsSendWaitsUntilTheLineTakesAByte) {
    SerialOpen(1);
    fakeLine.cts = false;
    SerialSendByte('a');  // dropped after the whole countdown
    SerialPause(600000);  // ten minutes at a prompt are no wait to send
    uint64_t start = clock.ms;
    SerialSendByte('b');
    EXPECT_FALSE(SerialCarrier());
    // The countdown spent on a still counts, so b has just the stall limit less 2160 ticks left.
    // The ten minutes in between add nothing; had they counted, b would have ended the line at
    // once.
    EXPECT_NEAR(static_cast<double>(ElapsedMs(start)),
                static_cast<double>(kSerialStallLimitMs) - 2160 * kMsPerTick, 2 * kMsPerTick);
    SerialClose();

    // Two holds each just inside the limit, with a byte taken between them.
    SerialOpen(1);
    fakeLine.cts = true;
    fakeLine.sent.clear();
    for (const char* text : {"x", "y"}) {
        // Each hold releases one second before the limit. Together they are well over it, so the
        // line survives only because taking x starts the count again.
        Incoming("\x13");
        uint64_t held = clock.ms;
        fakeLine.onWait = [&] {
            if (ElapsedMs(held) >= kSerialStallLimitMs - 1000 && serialPort.xoffReceived)
                Incoming("\x11");
        };
        SerialSendBytes(text);
    }
    EXPECT_EQ(fakeLine.sent, "xy");
    EXPECT_TRUE(SerialCarrier());
}

// The door's own limits are looked at on every tick a send waits, and may end the call there.
TEST_F(SerialTest, TheSendWaitHookRunsWhileASendWaitsUntilTheCallIsEnding) {
    struct TimeUp {};
    // The hook captures nothing, so what it needs is kept in static variables, which are set again
    // on each run.
    static int calls;
    static FakeClock* hookClock;
    static uint64_t endAtMs;
    calls = 0;
    hookClock = &clock;
    endAtMs = clock.ms + 60000;
    SerialSetSendWaitHook([] {
        ++calls;
        if (hookClock->ms >= endAtMs) throw TimeUp{};
    });
    SerialOpen(1);
    SerialSendBytes("free");
    EXPECT_EQ(calls, 0);  // a send that does not wait
    Incoming("\x13");
    uint64_t start = clock.ms;
    // The exception has to pass out through the send. The bytes still held are not sent, and the
    // line itself stays up.
    EXPECT_THROW(SerialSendBytes("held"), TimeUp);
    EXPECT_EQ(fakeLine.sent, "free");
    EXPECT_NEAR(static_cast<double>(ElapsedMs(start)), 60000.0, 2 * kMsPerTick);
    // One call for each tick waited: 60000 / 54.93 is about 1092.
    EXPECT_NEAR(calls, 60000.0 / kMsPerTick, 2);
    EXPECT_TRUE(SerialCarrier());

    // Once the call is ending, the hook is not called again: the end is already under way.
    int before = calls;
    // The busy transmitter makes the send wait, so an unchanged count shows that the hook was left
    // out, not that there was no wait.
    fakeLine.busy = true;
    SerialEndOfCall();
    SerialSendBytes("bye");
    EXPECT_EQ(calls, before);
    // The hook must not outlive this test: it points at the fixture's clock.
    SerialSetSendWaitHook(nullptr);
}

TEST_F(SerialTest, SendBytesUsesFewWritesAndKeepsOrder) {
    SerialOpen(1);
    std::string text;
    // The bytes 0 to 199 include a zero, an XON and an XOFF. In output these are plain data and
    // must go through unchanged.
    for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>(i));
    SerialSendBytes(text);
    EXPECT_EQ(fakeLine.sent, text);
    EXPECT_EQ(fakeLine.writes, 1);

    fakeLine.sent.clear();
    fakeLine.writes = 0;
    fakeLine.writeLimit = 16;
    SerialSendBytes(text);
    EXPECT_EQ(fakeLine.sent, text);
    // 200 bytes at 16 a write are 12 full writes and one of 8.
    EXPECT_EQ(fakeLine.writes, 13);
}

TEST_F(SerialTest, SendBytesHonoursXoffBetweenChunks) {
    SerialOpen(1);
    fakeLine.writeLimit = 10;
    std::string text(50, 'q');
    uint64_t heldUntil = 0;
    // The XOFF arrives while the first chunk goes out, the XON four ticks later.
    fakeLine.onWrite = [&] {
        if (fakeLine.writes == 1) Incoming("\x13");
    };
    fakeLine.onWait = [&] {
        if (fakeLine.waits == 4) {
            heldUntil = clock.ms;
            Incoming("\x11");
        }
    };
    SerialSendBytes(text);
    EXPECT_EQ(fakeLine.sent, text);
    ASSERT_EQ(fakeLine.sentAtMs.size(), 50u);
    // Index 9 is the last byte of the first chunk and index 10 the first of the second, so the
    // hold must fall exactly between them.
    EXPECT_LT(fakeLine.sentAtMs[9], heldUntil);
    EXPECT_GE(fakeLine.sentAtMs[10], heldUntil);
    EXPECT_EQ(fakeLine.waits, 4);
}

// A send that must not wait takes what the line takes at once and leaves the rest, whatever
// holds the line; the bytes it leaves are not dropped, and the held line still holds a send.
TEST_F(SerialTest, SendNowNeverWaitsAndLeavesWhatTheLineHolds) {
    struct Case {
        const char* what;
        std::function<void()> hold;
        size_t taken;
    } cases[] = {
        {"free line", [] {}, 50},
        {"short writes", [] { fakeLine.writeLimit = 16; }, 16},
        {"busy transmitter", [] { fakeLine.busy = true; }, 0},
        {"CTS low", [] { fakeLine.cts = false; }, 0},
        {"XOFF", [this] { Incoming("\x13"); }, 0},
        {"carrier lost", [] { fakeLine.dcd = false; }, 0},
    };
    const std::string text(50, 'q');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake line clears the hold of the case before. It also loses its clock, which has
        // to be set again before the port is opened.
        fakeLine = FakeLine{};
        fakeLine.clock = &clock;
        SerialOpen(1);
        c.hold();
        uint64_t start = clock.ms;
        size_t taken = SerialSendNow(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(fakeLine.sent, text.substr(0, c.taken));
        EXPECT_EQ(fakeLine.waits, 0);
        EXPECT_EQ(ElapsedMs(start), 0u);
        // The send may not lift the XOFF as a side effect; the flag has to stay for the next send.
        EXPECT_EQ(serialPort.xoffReceived, std::string(c.what) == "XOFF");
        SerialClose();
    }
}

// A write that took only part of what it was given leaves the device full: the next write waits
// until the device says it can take more, for a send that waits and for one that does not.
TEST_F(SerialTest, AfterAShortWriteTheLineIsWrittenOnlyOnceItHasRoom) {
    const std::string text = "abcdefgh";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    SerialOpen(1);
    fakeLine.writeLimit = 4;
    // The first write is still tried, because no short write has come before it. The second is
    // not, so the write count stays at 1 until the line reports room.
    fakeLine.outputReady = false;
    EXPECT_EQ(SerialSendNow(bytes, text.size()), 4u);
    EXPECT_EQ(SerialSendNow(bytes + 4, 4), 0u);
    EXPECT_EQ(fakeLine.writes, 1);
    fakeLine.outputReady = true;
    EXPECT_EQ(SerialSendNow(bytes + 4, 4), 4u);
    EXPECT_EQ(fakeLine.sent, text);

    fakeLine.sent.clear();
    fakeLine.writes = 0;
    fakeLine.waits = 0;
    fakeLine.outputReady = false;
    // The first write takes 4 of the 8 bytes, the send waits once for output, and this makes room
    // for the other 4.
    fakeLine.onWait = [] { fakeLine.outputReady = true; };
    SerialSendBytes(text);
    EXPECT_EQ(fakeLine.sent, text);
    EXPECT_EQ(fakeLine.writes, 2);
    EXPECT_EQ(fakeLine.waitsForOutput, 1);
}

TEST_F(SerialTest, GoneLineDropsOutputAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"carrier lost", [] { fakeLine.dcd = false; }},
        {"other end closed", [] { fakeLine.gone = true; }},
        {"SIGHUP", [] { SerialMarkHungUp(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeLine = FakeLine{};
        fakeLine.clock = &clock;
        SerialOpen(1);
        // With CTS low a live line would make the send wait, so no time passing shows that the
        // dead line is noticed before any wait begins.
        fakeLine.cts = false;
        c.end();
        uint64_t start = clock.ms;
        SerialSendBytes("hello");
        SerialSendByte('!');
        EXPECT_EQ(fakeLine.sent, "");
        EXPECT_EQ(ElapsedMs(start), 0u);
        EXPECT_FALSE(SerialCarrier());
        SerialClose();
    }
}

// Lost carrier is not remembered here: it returns when DCD does, while the port stays open. Once
// the other end has closed, there is no descriptor left to wait on either.
TEST_F(SerialTest, CarrierFollowsDcd) {
    SerialOpen(1);
    EXPECT_TRUE(SerialCarrier());
    fakeLine.dcd = false;
    EXPECT_FALSE(SerialCarrier());
    fakeLine.dcd = true;
    EXPECT_TRUE(SerialCarrier());
    fakeLine.gone = true;
    EXPECT_FALSE(SerialCarrier());
    EXPECT_EQ(SerialWaitFd(), -1);
}

TEST_F(SerialTest, PauseTakesInputIntoTheRing) {
    SerialOpen(1);
    fakeLine.onWait = [&] {
        if (fakeLine.waits == 1) Incoming("k");
    };
    uint64_t start = clock.ms;
    SerialPause(500);
    EXPECT_GE(ElapsedMs(start), 500u);
    // Looked at before ReadAll, which could fetch the byte itself and hide a pause that had left
    // it with the device.
    EXPECT_EQ(fakeLine.incoming.size(), 0u);
    EXPECT_EQ(ReadAll(), "k");
}

}  // namespace
