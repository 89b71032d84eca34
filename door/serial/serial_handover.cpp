// A connection the BBS hands over on open descriptors: "fd:N" (a socket, pipe or terminal) or
// "stdio" (input on 0, output on 1). Most have no modem lines: CTS is always up, carrier lasts
// until the other end closes or hangs up, and dropping DTR ends the connection. A modem on a
// serial port that a getty or a board hands over keeps its lines: the door must see that modem
// lose carrier and hang it up with DTR, or a caller who hangs up holds the node.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/serial/serial_device.h"

namespace {

// One descriptor of the connection and how the board had it, to give it back that way.
struct HandedFd {
    int fd = -1;
    int savedFlags = -1;
    bool isSocket = false;
    SerialTerminalModes savedModes;
    SerialHandedLines lines;

    bool Take(int number, std::string& why) {
        fd = number;
        savedFlags = fcntl(fd, F_GETFL);
        if (savedFlags < 0) {
            why = strerror(errno);
            fd = -1;
            return false;
        }
        struct stat st {};
        isSocket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
        // The board's terminal would echo and collect lines; the caller's bytes go raw.
        if (SerialTerminalTakeRaw(fd, savedModes)) {
            uint8_t status = 0;
            lines = SerialHandedModemLines(savedModes.modes, SerialTerminalModemStatus(fd, status));
        }
        fcntl(fd, F_SETFL, savedFlags | O_NONBLOCK);
        return true;
    }

    void GiveBack() {
        if (fd < 0) return;
        SerialTerminalGiveBack(fd, savedModes);
        fcntl(fd, F_SETFL, savedFlags);
    }
};

struct HandoverDevice : SerialDevice {
    HandedFd in, out;
    bool twoFds = false;
    bool gone = false;
    bool ended = false;

    ~HandoverDevice() override {
        if (!ended) GiveBack();
    }

    // In the reverse order of taking: 0 and 1 may be one terminal, taken twice.
    void GiveBack() {
        if (twoFds) out.GiveBack();
        in.GiveBack();
    }

    // The descriptors are the board's: a socket is shut down, anything else is closed by putting
    // /dev/null in its place, so the number cannot be reused for something else by accident.
    void EndConnection() {
        ended = true;
        gone = true;
        GiveBack();
        for (HandedFd* h : {&in, &out}) {
            if (h == &out && !twoFds) break;
            if (h->isSocket) {
                shutdown(h->fd, SHUT_RDWR);
                continue;
            }
            int null = open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0) {
                dup2(null, h->fd);
                close(null);
            } else {
                close(h->fd);
            }
        }
    }

    int InputFd() const override { return gone ? -1 : in.fd; }
    int OutputFd() const override { return gone ? -1 : out.fd; }
    void SetRate(int32_t) override {}
    void SetLineControl(uint8_t) override {}
    void SetFifoControl(uint8_t) override {}

    bool IsModem() const { return in.lines.carrier; }

    void SetModemControl(uint8_t modemControl) override {
        if (IsModem()) {
            if (!ended) SerialTerminalSetModemLines(in.fd, modemControl);
        } else if (!(modemControl & kModemDtr) && !ended) {
            EndConnection();
        }
    }

    uint8_t ModemStatus() override { return Look().status; }

    // One poll for the hang-up, waiting input and room for output; then the modem lines.
    SerialLook Look() override {
        SerialLook look;
        if (!gone) {
            constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;
            pollfd fds[2] = {{in.fd, static_cast<short>(POLLIN | (in.isSocket ? POLLRDHUP : 0)), 0},
                             {out.fd, POLLOUT, 0}};
            nfds_t n = 2;
            if (!twoFds) {
                fds[0].events |= POLLOUT;
                n = 1;
            }
            if (poll(fds, n, 0) < 0) fds[0].revents = fds[1].revents = 0;
            const short outEvents = twoFds ? fds[1].revents : fds[0].revents;
            if (fds[0].revents & (kHungUp | (in.isSocket ? POLLRDHUP : 0))) gone = true;
            if (twoFds && (fds[1].revents & kHungUp)) gone = true;
            look.ready.input = (fds[0].revents & POLLIN) != 0;
            look.ready.output = (outEvents & POLLOUT) != 0;
        }
        if (gone) {
            // The read and the write that follow find the other end gone.
            look.ready = SerialReady{};
            look.status = kStatusCts;
            return look;
        }
        uint8_t modem = 0;
        if (!IsModem() || !SerialTerminalModemStatus(in.fd, modem)) {
            look.status = kStatusCts | kStatusDcd;
        } else {
            look.status = static_cast<uint8_t>((modem & kStatusDcd) |
                                               (in.lines.cts ? modem & kStatusCts : kStatusCts));
        }
        return look;
    }

    int Read(uint8_t* buffer, int max) override { return SerialReadFd(in.fd, buffer, max, gone); }

    int Write(const uint8_t* bytes, int count) override {
        if (gone) return -1;
        ssize_t n = out.isSocket ? send(out.fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL)
                                 : write(out.fd, bytes, static_cast<size_t>(count));
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EINTR) return 0;
        gone = true;
        return -1;
    }

    SerialReady Wait(int timeoutMs, bool wantInput, bool wantOutput) override {
        if (timeoutMs < 0) timeoutMs = 0;
        pollfd fds[2];
        int n = 0;
        if (wantInput && !gone) fds[n++] = {in.fd, POLLIN, 0};
        if (wantOutput && !gone) fds[n++] = {out.fd, POLLOUT, 0};
        SerialReady ready;
        if (poll(n ? fds : nullptr, static_cast<nfds_t>(n), timeoutMs) < 0) return ready;
        // Anything but plain silence (a hang-up, an error) counts as ready: the read or the
        // write finds out what it is.
        int at = 0;
        if (wantInput && !gone) ready.input = fds[at++].revents != 0;
        if (wantOutput && !gone) ready.output = fds[at].revents != 0;
        return ready;
    }
};

}  // namespace

std::unique_ptr<SerialDevice> SerialOpenHandover(const std::string& name, std::string& why) {
    int inFd = 0, outFd = 1;
    if (name != "stdio") {
        if (name.rfind("fd:", 0) != 0 || !SerialParseDescriptor(name.substr(3), inFd)) {
            why = "not a descriptor number";
            return nullptr;
        }
        outFd = inFd;
    }
    auto device = std::make_unique<HandoverDevice>();
    if (!device->in.Take(inFd, why)) return nullptr;
    device->out = device->in;
    if (outFd != inFd) {
        device->twoFds = true;
        if (!device->out.Take(outFd, why)) {
            device->in.GiveBack();
            device->in.fd = -1;
            return nullptr;
        }
    }
    return device;
}

bool SerialParseDescriptor(const std::string& digits, int& fd) {
    if (digits.empty() || digits.size() > 9) return false;
    fd = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        fd = fd * 10 + (c - '0');
    }
    return true;
}
