#pragma once
// The caller's line is never taken for the sysop's: whatever name it came by, the line's
// descriptors are compared by identity with standard input, output and error, the controlling
// terminal and the device TAVRIN_CONSOLE names. The local console stays headless until the
// line is known, so that nothing of the sysop's (a terminal set-up, a message) reaches a caller
// who is on the door's own terminal.
#include <string>

#include "door/serial/line_identity.h"

struct DoorOwnEndpoints {
    SerialEndpoint standard[3];  // descriptors 0, 1 and 2
    bool consoleNamed = false;   // TAVRIN_CONSOLE is set
    SerialEndpoint console;      // its device
};

struct DoorLineVerdict {
    bool consoleIsLine = false;  // the sysop's terminal would be the caller's connection
    bool stderrIsLine = false;
};

// The line's endpoints (input and output, either may be invalid) against the door's own.
DoorLineVerdict DoorJudgeLine(const SerialEndpoint line[2], const DoorOwnEndpoints& own);
// The endpoints a line name stands for before it is opened: "stdio" is 0 and 1, "fd:N" is N,
// anything else a device path; "telnet:" before any of them changes nothing.
void DoorEndpointsOfName(const std::string& name, SerialEndpoint line[2]);

// At start-up: every line the environment may name (TAVRIN_LINE, TAVRIN_COM1-4).
void DoorGuardFromEnvironment();
// Once the drop file is read: the line SerialOpen will take for the port, by its name.
void DoorGuardLineName(int comNumber);
// Once SerialOpen has run: the line as opened, or by name where the open failed.
void DoorGuardOpenedLine(int comNumber);
// Chooses the console's backend once, by what is known of the line by then (a local logon has
// none); says once, to the sysop, why there is no local screen.
void DoorBringUpConsole(bool localLogon);
