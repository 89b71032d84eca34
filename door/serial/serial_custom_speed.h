#pragma once
// Line speeds that have no B constant (14400, 28800, 12800, ...): the kernel takes them through
// its termios2 interface, whose header cannot share a file with <termios.h>.
#include <cstdint>

// Sets rate both ways on the terminal device fd; true when the device now reports that speed
// (within the 2% a UART's own divisor may be off).
bool SerialSetCustomSpeed(int fd, int32_t rate);
// The output speed the device reports in bits per second, whether set by constant or not; 0 when
// it cannot say.
int32_t SerialDeviceSpeed(int fd);
