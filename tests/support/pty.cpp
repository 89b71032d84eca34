/*
 * Opens a pseudo-terminal pair, closes the sides still open when destroyed, and collects bytes
 * from a descriptor within a time limit.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/clock.h"

bool PseudoTerminal::OpenMaster() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slavePath = ptsname(master);
    return true;
}

bool PseudoTerminal::Open() {
    if (!OpenMaster()) return false;
    slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    return slave >= 0;
}

void PseudoTerminal::CloseMaster() {
    if (master >= 0) close(master);
    // The -1 keeps the destructor from closing the same descriptor twice.
    master = -1;
}

PseudoTerminal::~PseudoTerminal() {
    CloseMaster();
    if (slave >= 0) close(slave);
}

std::string ReadArriving(int fd, size_t want, int waitMs) {
    std::string got;
    uint64_t end = ClockMonotonicMs() + static_cast<uint64_t>(waitMs);
    while (got.size() < want && ClockMonotonicMs() < end) {
        pollfd p{fd, POLLIN, 0};
        // Short waits of 50 ms let the loop look at the deadline again; a timeout or a failed poll
        // just goes round.
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}
