#pragma once
// Where the caller of a DOOR32.SYS really is. Boards on Linux write comm type 0 for remote
// callers they run on standard input and output (a pseudo-terminal or pipes they pump), and
// comm type 2 with no handle for the same; one board writes 0 with the socket in line 2 and
// leaves standard input on /dev/null.
#include <cstdint>
#include <string>

#include "door/serial/line_identity.h"

// What DOOR32.SYS line 2 names in this process.
enum Door32HandleState {
    kHandleNone,    // negative, or too large for a descriptor
    kHandleClosed,  // a number no descriptor of this process has
    kHandleSocket,
    kHandleOpen,  // open, but no socket
};

struct Door32LineChoice {
    std::string line;     // "stdio", "fd:N" or "telnet:fd:N"; empty when failure is set
    std::string failure;  // why the handle names no connection
};

Door32LineChoice Door32ChooseLine(int32_t commType, int32_t handle, SerialInputKind input,
                                  Door32HandleState state);
Door32HandleState Door32StateOfHandle(int32_t handle);
