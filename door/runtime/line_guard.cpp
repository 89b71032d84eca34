#include "door/runtime/line_guard.h"

#include <stdlib.h>
#include <unistd.h>

#include "door/runtime/door_exit.h"
#include "door/serial/serial.h"
#include "door/serial/serial_device.h"
#include "door/serial/serial_layers.h"
#include "door/term/console.h"

namespace {

DoorLineVerdict verdict;
bool consoleChosen = false;

bool Same(const SerialEndpoint line[2], const SerialEndpoint& e) {
    return SerialSameEndpoint(line[0], e) || SerialSameEndpoint(line[1], e);
}

DoorOwnEndpoints OwnEndpoints() {
    DoorOwnEndpoints own;
    for (int fd = 0; fd < 3; ++fd) own.standard[fd] = SerialEndpointOfFd(fd);
    const char* device = getenv("TAVRIN_CONSOLE");
    own.consoleNamed = device && *device;
    if (own.consoleNamed) own.console = SerialEndpointOfPath(device);
    return own;
}

void Apply(const DoorLineVerdict& found) {
    verdict = found;
    DoorSetStderrIsLine(found.stderrIsLine);
    DoorSetConsoleIsLine(found.consoleIsLine);
    // A console already up on the caller's terminal (only a message before the line was known
    // brings it up early) leaves it.
    if (consoleChosen && found.consoleIsLine && ConsoleHasTerminal()) {
        ConsoleShutdown();
        ConsoleUseBackend(nullptr);
        ConsoleKeepNoCells();
        DoorTellSysop(
            "tavrin: no local screen (the caller's line is this terminal); running "
            "without one");
    }
}

void JudgeName(const std::string& name, DoorLineVerdict& found) {
    SerialEndpoint line[2];
    DoorEndpointsOfName(name, line);
    DoorLineVerdict one = DoorJudgeLine(line, OwnEndpoints());
    found.consoleIsLine = found.consoleIsLine || one.consoleIsLine;
    found.stderrIsLine = found.stderrIsLine || one.stderrIsLine;
}

}  // namespace

DoorLineVerdict DoorJudgeLine(const SerialEndpoint line[2], const DoorOwnEndpoints& own) {
    DoorLineVerdict v;
    v.stderrIsLine = Same(line, own.standard[2]);
    if (own.consoleNamed) {
        v.consoleIsLine = Same(line, own.console);
    } else {
        // The console is drawn on 0 and 1, and its shell escape runs on the controlling terminal.
        v.consoleIsLine = Same(line, own.standard[0]) || Same(line, own.standard[1]) ||
                          line[0].controllingTerminal || line[1].controllingTerminal;
    }
    return v;
}

void DoorEndpointsOfName(const std::string& name, SerialEndpoint line[2]) {
    std::string inner;
    SerialSplitTelnet(name, inner);
    line[0] = line[1] = SerialEndpoint{};
    int fd = -1;
    if (inner == "stdio") {
        line[0] = SerialEndpointOfFd(0);
        line[1] = SerialEndpointOfFd(1);
    } else if (inner.rfind("fd:", 0) == 0) {
        if (SerialParseDescriptor(inner.substr(3), fd)) line[0] = SerialEndpointOfFd(fd);
    } else {
        line[0] = SerialEndpointOfPath(inner);
    }
}

void DoorGuardFromEnvironment() {
    DoorLineVerdict found;
    for (const char* name :
         {"TAVRIN_LINE", "TAVRIN_COM1", "TAVRIN_COM2", "TAVRIN_COM3", "TAVRIN_COM4"}) {
        const char* value = getenv(name);
        if (value && *value) JudgeName(value, found);
    }
    Apply(found);
}

void DoorGuardLineName(int comNumber) {
    DoorLineVerdict found;
    std::string name = SerialLineNameFor(comNumber);
    if (!name.empty()) JudgeName(name, found);
    Apply(found);
}

void DoorGuardOpenedLine(int comNumber) {
    if (!SerialPortIsOpen()) {
        DoorGuardLineName(comNumber);
        return;
    }
    int in = -1, out = -1;
    SerialLineFds(in, out);
    SerialEndpoint line[2] = {SerialEndpointOfFd(in), SerialEndpointOfFd(out)};
    Apply(DoorJudgeLine(line, OwnEndpoints()));
}

void DoorBringUpConsole(bool localLogon) {
    if (consoleChosen) return;
    // A local logon has no caller's line; whatever the environment names is not in use.
    if (localLogon) Apply(DoorLineVerdict{});
    consoleChosen = true;
    std::string why;
    if (verdict.consoleIsLine) {
        // Said only where a local screen would otherwise have been drawn there.
        const char* device = getenv("TAVRIN_CONSOLE");
        if ((device && *device) || (isatty(0) && isatty(1)))
            why = "the caller's line is this terminal";
    } else {
        // What was written before (a message that brought the console up) stays on it.
        ConsoleState kept = console;
        uint8_t attribute = textAttribute;
        why = ConsoleInit(false);
        console = kept;
        console.dirty = true;
        textAttribute = attribute;
    }
    if (!why.empty()) DoorTellSysop("tavrin: no local screen (" + why + "); running without one");
    // The choice is made once: a console without a terminal now never gets one (nor the keys
    // for chat or the shell escape, which read the screen back), so it keeps no cells.
    if (!ConsoleHasTerminal()) ConsoleKeepNoCells();
}
