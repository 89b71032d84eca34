/*
 * Answers --help and --version by itself and hands other command lines to DoorRunProgram, together
 * with IntakeMain as the application to run. The two options are tested before any door work
 * begins, so they need no configuration file, caller or line. The usage text and the version line
 * are joined at compile time from the string macros TAVRIN_DOC_DIR and TAVRIN_VERSION.
 */
#include <stdio.h>

#include <string>
#include <vector>

#include "door/app/intake.h"
#include "door/runtime/door_startup.h"

namespace {

// Kept short enough for an 80-column terminal; the manual page has the rest.
constexpr const char kUsage[] =
    "Usage: tavrin-door CONFIG [/L | IRQ]\n"
    "       tavrin-door --help | --version\n"
    "\n"
    "The intake door a bulletin-board system starts for one caller: new user and\n"
    "visiting sysop forms, comments for the sysop, and the raised security level\n"
    "written back to the board. Run it in the door's directory.\n"
    "\n"
    "  CONFIG    the door's configuration file written by tavrin-setup (door.cfg,\n"
    "            or one copy a node)\n"
    "  /L        local logon: the sysop types a name at the console\n"
    "  IRQ       0-15, the interrupt line of a nonstandard port (DOS command lines)\n"
    "  --help    this text;  --version  the program's name and version\n"
    "\n"
    "Environment:\n"
    "  TAVRIN_LINE          the caller's line: stdio, fd:N, telnet:fd:N or a device\n"
    "  TAVRIN_COM1..4       the device for COM1-COM4 (default /dev/ttyS0-/dev/ttyS3)\n"
    "  TAVRIN_TELNET        server: open telnet negotiation (echo, character mode)\n"
    "  TAVRIN_CHARSET       the caller's character set: cp437 (default), utf-8, auto\n"
    "  TAVRIN_CONSOLE       the sysop's terminal, when not the one the door runs on\n"
    "  TAVRIN_WRITEBACK     where a raised level goes: doorsys (default), moduser\n"
    "  TAVRIN_LEVEL_COMMAND a program run with the caller's new level\n"
    "  COMSPEC              the sysop's shell for Alt+D (unset or empty: no shell)\n"
    "  TERM                 the type of the sysop's terminal\n"
    "  TAVRIN_SYSLOG_SOCKET a datagram socket for the door's system-log lines\n"
    "\n"
    "Manual: man tavrin-door.  README: " TAVRIN_DOC_DIR "/README.md\n";

}  // namespace

int main(int argc, char** argv) {
    // Leaves out the program's name, so args[0] is CONFIG: "tavrin-door door.cfg /L" gives
    // "door.cfg" and "/L".
    std::vector<std::string> args(argv + 1, argv + argc);
    // Only as the first word: any other first word is the configuration file's name.
    if (!args.empty() && args[0] == "--help") {
        fputs(kUsage, stdout);
        // fputs may only fill the buffer; the flush brings out a write error, such as a full disk
        // behind a redirected stdout, as exit status 1.
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (!args.empty() && args[0] == "--version") {
        fputs("tavrin-door " TAVRIN_VERSION "\n", stdout);
        return fflush(stdout) == 0 ? 0 : 1;
    }
    // An empty args comes here as well, so a missing CONFIG is left to DoorRunProgram.
    return DoorRunProgram(args, IntakeMain);
}
