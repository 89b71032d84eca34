/*
 * Sets any bit rate on a terminal through termios2, then reads the speed back to judge whether the
 * device took it.
 */
#include "door/serial/serial_custom_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdlib>

bool SerialSetCustomSpeed(int fd, int32_t rate) {
    if (rate <= 0) return false;
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    if (ioctl(fd, TCSETS2, &t) != 0) return false;
    long off = std::labs(static_cast<long>(SerialDeviceSpeed(fd)) - rate);
    // Allows a fiftieth either way: 14400 passes up to 288 off, while a failed read-back, reported
    // as 0, fails.
    return off * 50 <= rate;
}

int32_t SerialDeviceSpeed(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return static_cast<int32_t>(t.c_ospeed);
}
