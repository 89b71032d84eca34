/*
 * Describes what a descriptor or path leads to and tells whether two such descriptions mean the
 * same connection. Both makers fill a SerialEndpoint from stat data and add terminal details,
 * which SerialSameEndpoint then weighs before falling back to plain file identity. Two small
 * helpers sort descriptors by kind.
 */
#include "door/serial/line_identity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every pseudo-terminal master has the device number of /dev/ptmx; its pty number tells them
// apart. /dev/tty is the controlling terminal, whichever that is.
const dev_t kPtmx = makedev(5, 2);
const dev_t kDevTty = makedev(5, 0);

SerialEndpoint FromStat(const struct stat& st) {
    SerialEndpoint e;
    e.valid = true;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.type = st.st_mode & S_IFMT;
    // Device nodes are matched by this number, so two nodes for one device count as the same even
    // with different inodes.
    if (S_ISCHR(st.st_mode)) e.rdev = st.st_rdev;
    return e;
}

// Opening /dev/tty fails when the process has no controlling terminal, though the path itself
// still exists.
bool HaveControllingTerminal() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

SerialEndpoint SerialEndpointOfFd(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return SerialEndpoint{};
    SerialEndpoint e = FromStat(st);
    if (e.type == S_IFCHR && isatty(fd)) {
        pid_t session = tcgetsid(fd);
        // A terminal whose session is the door's own is its controlling terminal, whatever name it
        // was opened by.
        e.controllingTerminal = session >= 0 && session == getsid(0);
        unsigned int number = 0;
        if (e.rdev == kPtmx && ioctl(fd, TIOCGPTN, &number) == 0)
            e.ptyNumber = static_cast<int>(number);
    }
    return e;
}

SerialEndpoint SerialEndpointOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return SerialEndpoint{};
    SerialEndpoint e = FromStat(st);
    // A path is marked only when it leads to /dev/tty itself; a terminal's own device name is not
    // recognised as the controlling one here.
    if (e.type == S_IFCHR && e.rdev == kDevTty) e.controllingTerminal = HaveControllingTerminal();
    return e;
}

// An invalid endpoint matches nothing, not even another invalid one.
bool SerialSameEndpoint(const SerialEndpoint& a, const SerialEndpoint& b) {
    if (!a.valid || !b.valid) return false;
    if (a.controllingTerminal && b.controllingTerminal) return true;
    if (a.type == S_IFCHR && b.type == S_IFCHR) {
        // Masters share one device number, so equal pty numbers must decide, and an unknown
        // (negative) number never matches.
        if (a.rdev == kPtmx || b.rdev == kPtmx)
            return a.rdev == b.rdev && a.ptyNumber >= 0 && a.ptyNumber == b.ptyNumber;
        // This number does not say which terminal is meant, so without both flags set no match is
        // claimed.
        if (a.rdev == kDevTty || b.rdev == kDevTty) return false;
        return a.rdev == b.rdev;
    }
    // An inode number is unique only within its file system, hence the device as well.
    return a.device == b.device && a.inode == b.inode;
}

SerialInputKind SerialInputKindOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return kInputClosed;
    if (isatty(fd)) return kInputTerminal;
    if (S_ISFIFO(st.st_mode)) return kInputPipe;
    if (S_ISSOCK(st.st_mode)) return kInputSocket;
    return kInputOther;
}

bool SerialIsSocket(int fd) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}
