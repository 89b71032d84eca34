// The serial device on a Linux terminal device: a real serial port with modem lines, or any
// other terminal (a pseudo-terminal) that has none.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "door/serial/serial_custom_speed.h"
#include "door/serial/serial_device.h"

namespace {

struct SpeedRow {
    int32_t rate;
    speed_t code;
};

constexpr SpeedRow kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

constexpr int32_t kUartClock = 115200;

const SpeedRow* StandardSpeed(int32_t rate) {
    for (const SpeedRow& row : kSpeeds)
        if (row.rate == rate) return &row;
    return nullptr;
}

// For a device that takes no custom speed: the standard speed nearest rate, the faster one on a
// tie, no faster than the UART clock.
SpeedRow NearestSpeed(int32_t rate) {
    SpeedRow best = kSpeeds[0];
    for (const SpeedRow& row : kSpeeds) {
        if (row.rate > kUartClock) break;
        if (std::abs(static_cast<long>(row.rate) - rate) <=
            std::abs(static_cast<long>(best.rate) - rate))
            best = row;
    }
    return best;
}

// Bytes through untouched both ways, no wait for carrier, DTR left alone at close, and no flow
// control of the kernel's own: the driver does CTS and XON/XOFF itself.
void MakeRaw(termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

bool NoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

struct TermiosDevice : SerialDevice {
    int fd = -1;
    bool modemLines = true;
    bool gone = false;
    // Bytes the kernel may hold unsent: about a tenth of a second of the line.
    int queueLimit = 64;

    ~TermiosDevice() override {
        // HUPCL is off, so the close leaves DTR as the driver set it.
        if (fd >= 0) close(fd);
    }

    int InputFd() const override { return fd; }

    bool Apply(const termios& t) { return tcsetattr(fd, TCSANOW, &t) == 0; }

    bool TrySpeed(speed_t code) {
        termios t{};
        if (tcgetattr(fd, &t) != 0) return false;
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
        if (!Apply(t)) return false;
        termios check{};
        return tcgetattr(fd, &check) == 0 && cfgetospeed(&check) == code;
    }

    // The exact rate where the device can run it (a UART divides its clock to any of the
    // driver's rates, 14400 and 28800 included), else the nearest standard speed.
    void SetRate(int32_t bitsPerSecond) override {
        int32_t set = bitsPerSecond;
        if (const SpeedRow* row = StandardSpeed(bitsPerSecond)) {
            if (!TrySpeed(row->code) && row->rate > kUartClock) {
                set = kUartClock;
                TrySpeed(B115200);
            }
        } else if (!SerialSetCustomSpeed(fd, bitsPerSecond)) {
            SpeedRow row = NearestSpeed(bitsPerSecond);
            set = row.rate;
            TrySpeed(row.code);
        }
        if (int32_t running = SerialDeviceSpeed(fd); running > 0) set = running;
        queueLimit = std::clamp(set / 100, 16, 4096);
    }

    void SetLineControl(uint8_t lineControl) override {
        termios t{};
        if (tcgetattr(fd, &t) != 0) return;
        static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
        t.c_cflag |= kSizes[lineControl & 0x03];
        if (lineControl & 0x04) t.c_cflag |= CSTOPB;
        if (lineControl & 0x08) t.c_cflag |= PARENB;
        if ((lineControl & 0x08) && !(lineControl & 0x10)) t.c_cflag |= PARODD;
        Apply(t);
    }

    void SetFifoControl(uint8_t) override {}

    void SetModemControl(uint8_t modemControl) override {
        if (modemLines && !SerialTerminalSetModemLines(fd, modemControl) && NoModemLines(errno))
            modemLines = false;
    }

    uint8_t ModemStatus() override {
        if (gone) return kStatusCts;
        if (modemLines) {
            uint8_t status = 0;
            if (SerialTerminalModemStatus(fd, status)) return status;
            if (NoModemLines(errno)) modemLines = false;
        }
        // No modem status: the line is up until the other side hangs up.
        if (SerialPollFd(fd, POLLIN, 0) & (POLLHUP | POLLERR | POLLNVAL)) gone = true;
        return gone ? kStatusCts : kStatusCts | kStatusDcd;
    }

    int Read(uint8_t* buffer, int max) override { return SerialReadFd(fd, buffer, max, gone); }

    int Write(const uint8_t* bytes, int count) override {
        if (gone) return -1;
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) == 0) {
            if (queued >= queueLimit) return 0;
            count = std::min(count, queueLimit - queued);
        }
        ssize_t n = write(fd, bytes, static_cast<size_t>(count));
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EINTR) return 0;
        gone = true;
        return -1;
    }

    // The queue limit, not the kernel's buffer, decides when another byte may go, so output
    // readiness is found by looking again at the next tick.
    SerialReady Wait(int timeoutMs, bool wantInput, bool) override {
        SerialPollFd(fd, wantInput ? POLLIN : 0, timeoutMs);
        return SerialReady{};
    }
};

}  // namespace

std::unique_ptr<SerialDevice> SerialOpenTermios(const std::string& path, std::string& why) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = strerror(errno);
        return nullptr;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        why = strerror(errno);
        close(fd);
        return nullptr;
    }
    speed_t ispeed = cfgetispeed(&t), ospeed = cfgetospeed(&t);
    MakeRaw(t);
    cfsetispeed(&t, ispeed == B0 ? B9600 : ispeed);
    cfsetospeed(&t, ospeed == B0 ? B9600 : ospeed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        why = strerror(errno);
        close(fd);
        return nullptr;
    }
    auto device = std::make_unique<TermiosDevice>();
    device->fd = fd;
    return device;
}

bool SerialTerminalTakeRaw(int fd, SerialTerminalModes& saved) {
    saved.valid = tcgetattr(fd, &saved.modes) == 0;
    if (!saved.valid) return false;
    termios raw = saved.modes;
    MakeRaw(raw);
    tcsetattr(fd, TCSANOW, &raw);
    return true;
}

void SerialTerminalGiveBack(int fd, const SerialTerminalModes& saved) {
    if (saved.valid) tcsetattr(fd, TCSANOW, &saved.modes);
}

SerialHandedLines SerialHandedModemLines(const termios& boardModes, bool answersModemStatus) {
    SerialHandedLines lines;
    if (!answersModemStatus || (boardModes.c_cflag & CLOCAL)) return lines;
    lines.carrier = true;
    lines.cts = (boardModes.c_cflag & CRTSCTS) != 0;
    return lines;
}

bool SerialTerminalModemStatus(int fd, uint8_t& status) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return false;
    status = 0;
    if (bits & TIOCM_CTS) status |= kStatusCts;
    if (bits & TIOCM_CAR) status |= kStatusDcd;
    return true;
}

bool SerialTerminalSetModemLines(int fd, uint8_t modemControl) {
    int up = 0, down = 0;
    ((modemControl & kModemDtr) ? up : down) |= TIOCM_DTR;
    ((modemControl & kModemRts) ? up : down) |= TIOCM_RTS;
    // Both are tried whatever the first one did.
    int failedWith = ioctl(fd, TIOCMBIS, &up) == 0 ? 0 : errno;
    if (ioctl(fd, TIOCMBIC, &down) != 0) failedWith = errno;
    errno = failedWith;
    return failedWith == 0;
}
