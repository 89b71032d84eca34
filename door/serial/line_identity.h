#pragma once
// What a descriptor or device really is, so that the caller's line can be told from the sysop's
// terminal and standard error whatever name it came by: "/dev/tty", "stdio", "fd:N" with N a
// copy of 0 or 1, a device path, a drop file's handle.
#include <sys/types.h>

#include <string>

struct SerialEndpoint {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;  // the S_IFMT bits
    dev_t rdev = 0;   // the device number of a character device
    bool controllingTerminal = false;
    int ptyNumber = -1;  // the pseudo-terminal a master (/dev/ptmx) opened
};

SerialEndpoint SerialEndpointOfFd(int fd);
// By stat(2) alone: opening a serial device would raise its DTR. /dev/tty stands for the
// controlling terminal.
SerialEndpoint SerialEndpointOfPath(const std::string& path);
// The same file, pipe, socket or terminal.
bool SerialSameEndpoint(const SerialEndpoint& a, const SerialEndpoint& b);

// What standard input is, for a board that may hand the caller over there.
enum SerialInputKind { kInputClosed, kInputTerminal, kInputPipe, kInputSocket, kInputOther };
SerialInputKind SerialInputKindOf(int fd);
bool SerialIsSocket(int fd);
