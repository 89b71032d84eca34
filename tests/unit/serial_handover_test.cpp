// The driver on a connection handed over as an open descriptor: a socket pair whose other end
// the test holds as the caller, and a terminal given by number.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door/runtime/door_config.h"
#include "door/serial/serial.h"
#include "door/serial/serial_device.h"
#include "platform/clock.h"
#include "tests/support/door_state.h"
#include "tests/support/pty.h"
#include "tests/unit/test_support.h"

namespace {

struct SerialHandoverTest : FreshDoorState, ::testing::Test {
    int door = -1, caller = -1;
    SerialHandoverTest() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) door = fds[0], caller = fds[1];
        setenv("TAVRIN_LINE", ("fd:" + std::to_string(door)).c_str(), 1);
    }
    ~SerialHandoverTest() override {
        SerialReset();
        unsetenv("TAVRIN_LINE");
        if (door >= 0) close(door);
        if (caller >= 0) close(caller);
    }
    std::string CallerReads(size_t want) { return ReadArriving(caller, want); }
};

TEST_F(SerialHandoverTest, SocketBothWays) {
    ASSERT_GE(door, 0);
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
    EXPECT_TRUE(SerialCarrier());
    SerialSendBytes("hello\r\n");
    EXPECT_EQ(CallerReads(7), "hello\r\n");
    ASSERT_EQ(write(caller, "x\x13y\x11z", 5), 5);
    std::string got;
    for (int i = 0; i < 100 && got.size() < 3; ++i) {
        if (SerialCharWaiting()) {
            got.push_back(static_cast<char>(SerialReadByte()));
        } else {
            SerialWaitTick();
        }
    }
    EXPECT_EQ(got, "xyz");
}

TEST_F(SerialHandoverTest, DroppingDtrShutsTheSocketDown) {
    ASSERT_GE(door, 0);
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen());
    SerialSetDtr(false);
    EXPECT_FALSE(SerialCarrier());
    char b;
    EXPECT_EQ(read(caller, &b, 1), 0);  // the caller sees the end of the connection
    SerialSendByte('x');                // raising DTR again does not bring it back
    EXPECT_FALSE(SerialCarrier());
}

TEST_F(SerialHandoverTest, CallerHangingUpEndsCarrierAndOutput) {
    ASSERT_GE(door, 0);
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen());
    close(caller);
    caller = -1;
    EXPECT_FALSE(SerialCarrier());
    // On a clock that moves a tick at every look, waiting out even one byte's send countdown
    // would show; a dead line drops the bytes without waiting.
    FakeClock clock;
    clock.stepPerLookMs = 55;
    uint64_t start = clock.ms;
    SerialSendBytes(std::string(100000, 'x'));
    EXPECT_LT(clock.ms - start, 55u * 100);
}

TEST_F(SerialHandoverTest, DescriptorIsGivenBackAsItWas) {
    ASSERT_GE(door, 0);
    int flags = fcntl(door, F_GETFL);
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen());
    EXPECT_TRUE(fcntl(door, F_GETFL) & O_NONBLOCK);
    SerialClose();
    EXPECT_EQ(fcntl(door, F_GETFL), flags);
    EXPECT_NE(fcntl(door, F_GETFD), -1);  // still open: it is the board's
}

TEST_F(SerialHandoverTest, TerminalByNumberGoesRawAndComesBack) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    int slave = pty.slave;
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);
    setenv("TAVRIN_LINE", ("fd:" + std::to_string(slave)).c_str(), 1);
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    SerialClose();
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// A modem on a serial port that a getty handed over keeps its lines; a direct line the board set
// CLOCAL on, and anything without modem status, has none.
TEST(SerialHandedModemLines, FromTheBoardsModes) {
    struct Case {
        tcflag_t cflag;
        bool answersModemStatus;
        bool carrier, cts;
    } cases[] = {
        {CREAD | CS8, true, true, false},
        {CREAD | CS8 | CRTSCTS, true, true, true},
        {CREAD | CS8 | CLOCAL, true, false, false},
        {CREAD | CS8 | CLOCAL | CRTSCTS, true, false, false},
        {CREAD | CS8 | CRTSCTS, false, false, false},
    };
    for (const Case& c : cases) {
        termios modes{};
        modes.c_cflag = c.cflag;
        SerialHandedLines lines = SerialHandedModemLines(modes, c.answersModemStatus);
        EXPECT_EQ(lines.carrier, c.carrier) << std::hex << c.cflag << " " << c.answersModemStatus;
        EXPECT_EQ(lines.cts, c.cts) << std::hex << c.cflag << " " << c.answersModemStatus;
    }
}

// A pseudo-terminal the board left watching carrier still has none to read: the call goes on
// until the other side closes.
TEST_F(SerialHandoverTest, PseudoTerminalWithoutClocalHasCarrierUntilClosed) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    int slave = pty.slave;
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    setenv("TAVRIN_LINE", ("fd:" + std::to_string(slave)).c_str(), 1);
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
    EXPECT_TRUE(SerialCarrier());
    pty.CloseMaster();
    EXPECT_FALSE(SerialCarrier());
    SerialClose();
}

TEST_F(SerialHandoverTest, BadNamesAreRefused) {
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {
        {"fd:", "not a descriptor number"},
        {"fd:x1", "not a descriptor number"},
        {"fd:987", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        setenv("TAVRIN_LINE", c.name.c_str(), 1);
        SerialOpen(0);
        EXPECT_FALSE(SerialPortIsOpen());
        EXPECT_EQ(SerialOpenError(), "Unable to open TAVRIN_LINE " + c.name + ": " + c.reason);
    }
}

}  // namespace
