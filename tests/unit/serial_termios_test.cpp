// The driver on a real terminal device: a pseudo-terminal whose slave the driver opens as the
// caller's line while the test holds the master as the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door/runtime/door_config.h"
#include "door/serial/serial.h"
#include "door/serial/serial_custom_speed.h"
#include "platform/clock.h"
#include "tests/support/door_state.h"
#include "tests/support/pty.h"
#include "tests/unit/test_support.h"

namespace {

struct SerialTermiosTest : FreshDoorState, ::testing::Test {
    PseudoTerminal pty;
    int& master = pty.master;
    std::string& slavePath = pty.slavePath;
    SerialTermiosTest() {
        pty.OpenMaster();
        setenv("TAVRIN_LINE", pty.slavePath.c_str(), 1);
    }
    ~SerialTermiosTest() override {
        SerialReset();
        unsetenv("TAVRIN_LINE");
    }
    // What the caller's side receives within a short time.
    std::string CallerReads(size_t want) { return ReadArriving(master, want); }
    std::string DoorReads(size_t want) {
        std::string got;
        uint64_t end = ClockMonotonicMs() + 2000;
        while (got.size() < want && ClockMonotonicMs() < end) {
            if (!SerialCharWaiting()) {
                SerialWaitTick();
                continue;
            }
            got.push_back(static_cast<char>(SerialReadByte()));
        }
        return got;
    }
};

TEST_F(SerialTermiosTest, RawLineBothWays) {
    ASSERT_FALSE(slavePath.empty());
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
    EXPECT_EQ(SerialLineDescription(), "TAVRIN_LINE " + slavePath);
    SerialConfigure(38400, 8, 0, 1);

    // Terminal settings belong to the device and not to a descriptor, so a second open of the
    // slave shows what the driver has set.
    int probe = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(probe, &t), 0);
    close(probe);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & CLOCAL, static_cast<tcflag_t>(CLOCAL));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));

    // With output processing on, the line feed would grow a carriage return; XON, XOFF and the
    // high byte must pass as plain data too.
    std::string out = "line\n\x11\x13\xFE\r\n";
    SerialSendBytes(out);
    EXPECT_EQ(CallerReads(out.size()), out);

    // The literal is split because "\x13c" would be read as one hex escape. Five bytes go in and
    // four come out: the XOFF is taken as flow control, and the c after it lifts the hold again.
    ASSERT_EQ(write(master,
                    "ab\x13"
                    "c\r",
                    5),
              5);
    EXPECT_EQ(DoorReads(4), "abc\r");
    EXPECT_FALSE(serialPort.xoffReceived);
}

// The device runs at the rate the divisor gives, also where termios has no constant for it.
TEST_F(SerialTermiosTest, LineRunsAtTheDivisorsRate) {
    // The divisor is 115200 / asked, cut to a whole number: 16800 gives 6 and so 19200, 12000
    // gives 9 and so 12800.
    struct {
        int32_t asked, running;
    } cases[] = {{2400, 2400},   {14400, 14400}, {28800, 28800}, {16800, 19200},
                 {12000, 12800}, {7200, 7200},   {57600, 57600}, {115200, 115200}};
    ASSERT_FALSE(slavePath.empty());
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
    int probe = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    for (const auto& c : cases) {
        SerialConfigure(c.asked, 8, 0, 1);
        EXPECT_EQ(SerialDeviceSpeed(probe), c.running) << c.asked;
    }
    close(probe);
}

TEST_F(SerialTermiosTest, NoModemLinesMeansCarrierUntilHangUp) {
    ASSERT_FALSE(slavePath.empty());
    SerialOpen(0);
    ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
    EXPECT_TRUE(SerialCarrier());
    // A pseudo-terminal has no DTR to drop; the line stays up.
    SerialSetDtr(false);
    SerialSetDtr(true);
    EXPECT_TRUE(SerialCarrier());
    SerialSendByte('x');
    EXPECT_EQ(CallerReads(1), "x");

    close(master);
    // Closing the master is the hang-up itself; -1 keeps the destructor from closing that
    // descriptor number a second time.
    master = -1;
    EXPECT_FALSE(SerialCarrier());
    EXPECT_EQ(SerialWaitFd(), -1);
    // On a clock that moves a tick at every look, waiting out even one byte's send countdown
    // would show; a dead line drops the bytes without waiting.
    FakeClock clock;
    clock.stepPerLookMs = 55;
    uint64_t start = clock.ms;
    SerialSendBytes("nobody hears this");
    // The limit is 5500 ms, or 100 looks at the clock, for 17 bytes.
    EXPECT_LT(clock.ms - start, 55u * 100);
    EXPECT_EQ(SerialReadByte(), -1);
}

TEST_F(SerialTermiosTest, OpenFailuresNameTheReason) {
    // The first path fails in open itself; the second opens but is no terminal, so the driver must
    // refuse it and still report the system's reason.
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/nonexistent/ttyS9", "No such file or directory"},
        {"/dev/null", "Inappropriate ioctl for device"},
    };
    for (const Case& c : cases) {
        setenv("TAVRIN_LINE", c.path.c_str(), 1);
        SerialOpen(1);
        EXPECT_FALSE(SerialPortIsOpen());
        EXPECT_EQ(SerialOpenError(), "Unable to open TAVRIN_LINE " + c.path + ": " + c.reason);
    }
    // TAVRIN_LINE wins over the port number, so it has to go before COM2's own variable can be
    // seen.
    unsetenv("TAVRIN_LINE");
    setenv("TAVRIN_COM2", "/nonexistent/ttyS1", 1);
    SerialOpen(2);
    EXPECT_EQ(SerialOpenError(),
              "Unable to open COM2 /nonexistent/ttyS1: No such file or directory");
    unsetenv("TAVRIN_COM2");
}

}  // namespace
