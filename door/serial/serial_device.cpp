/*
 * Chooses the backend that opens a line from its name, and holds the poll and read helpers that
 * reduce system call results to simple codes.
 */
#include "door/serial/serial_device.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace {

SerialDeviceOpener deviceOpener = nullptr;

}  // namespace

bool SerialIsHandoverName(const std::string& name) {
    return name == "stdio" || name.rfind("fd:", 0) == 0;
}

std::unique_ptr<SerialDevice> SerialOpenDevice(const std::string& name, std::string& why) {
    // An installed opener gets every name, descriptor names included.
    if (deviceOpener) return deviceOpener(name, why);
    if (SerialIsHandoverName(name)) return SerialOpenHandover(name, why);
    return SerialOpenTermios(name, why);
}

void SerialSetDeviceOpener(SerialDeviceOpener opener) {
    deviceOpener = opener;
}

short SerialPollFd(int fd, short events, int timeoutMs) {
    if (timeoutMs < 0) timeoutMs = 0;
    if (fd < 0 || events == 0) {
        poll(nullptr, 0, timeoutMs);
        return 0;
    }
    pollfd p{fd, events, 0};
    // A timeout and a failed poll look the same to the caller: no events.
    if (poll(&p, 1, timeoutMs) <= 0) return 0;
    return p.revents;
}

int SerialReadFd(int fd, uint8_t* buffer, int max, bool& gone) {
    if (gone) return -1;
    ssize_t n = read(fd, buffer, static_cast<size_t>(max));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // End of file lands here too, so max must be above 0: a zero-length read also returns 0.
    gone = true;
    return -1;
}
