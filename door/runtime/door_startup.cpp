#include "door/runtime/door_startup.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/line_guard.h"
#include "door/runtime/status_line.h"
#include "door/runtime/sysop_keys.h"
#include "door/runtime/text_reader.h"
#include "door/serial/host_services.h"
#include "door/serial/serial.h"
#include "door/serial/serial_layers.h"
#include "door/term/charset_probe.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "platform/wait.h"

namespace {

bool exitHandlerDone = false;

// Signals become orderly ends: SIGHUP is the board telling us the caller hung up, which for a
// remote caller is the carrier-loss end. A local caller has no carrier to lose, even where the
// drop file's port opened, so there it ends the door like SIGTERM. The kernel also sends SIGHUP
// when the sysop's terminal was the door's controlling terminal and hangs up; a remote caller
// on a line of their own is then served on without the local screen.
constexpr uint64_t kEndSignals =
    (uint64_t{1} << SIGTERM) | (uint64_t{1} << SIGINT) | (uint64_t{1} << SIGQUIT);
bool endedBySignal = false;

void DoorSignalHook() {
    uint64_t signals = PlatformTakeSignals();
    if (signals & (uint64_t{1} << SIGHUP)) {
        const bool terminalWent = ConsoleHasTerminal() && !ConsoleCheckTerminal();
        if (SerialPortIsOpen() && callerInfo.baudRate != 0) {
            if (!terminalWent) SerialMarkHungUp();
        } else {
            DoorEnd(0);
        }
    }
    if (signals & kEndSignals) {
        endedBySignal = true;
        DoorEnd(0);
    }
}

// While the exit handler runs, a signal cannot end the door again, but it must still free a send
// that a caller's XOFF holds up, or the board could not stop the node short of SIGKILL.
void ExitHandlerSignalHook() {
    if (PlatformTakeSignals() & (kEndSignals | (uint64_t{1} << SIGHUP))) SerialMarkHungUp();
}

void TakeIrqParameter() {
    if (doorArgs.size() < 2) return;
    int32_t value = 0;
    const std::string& p = doorArgs[1];
    if (!ParseWholeNumber(p, value)) value = 0;
    doorConfig.nonstandardIrq = static_cast<int16_t>(value);
    if (doorConfig.nonstandardIrq < 0 || doorConfig.nonstandardIrq > 15)
        DoorStartupFailure("\xFE ERROR: Invalid Nonstandard IRQ!");
}

bool LocalLogonAsked() {
    return doorArgs.size() >= 2 && UpperCase(doorArgs[1]) == "/L";
}

// Returns a notice for the local screen, shown once the screen is laid out.
std::string OpenCallerLine() {
    bool lineNamed = !SerialLineOverride().empty() && !LocalLogonAsked();
    // A caller handed over on a connection is remote whatever port the drop file names.
    if (lineNamed && callerInfo.baudRate == 0)
        callerInfo.baudRate = callerInfo.portZeroRate > 0 ? callerInfo.portZeroRate : 38400;
    if (!LocalLogonAsked()) {
        SerialOpen(callerInfo.comPort, doorConfig.nonstandardIrq);
        DoorGuardOpenedLine(callerInfo.comPort);
    }
    DoorBringUpConsole(LocalLogonAsked());
    if (callerInfo.baudRate == 0 || SerialPortIsOpen()) return "";
    if (!SerialOpenError().empty()) DoorStartupFailure("\xFE ERROR: " + SerialOpenError());
    // A remote caller on a port this machine does not have: serve the call at the keyboard.
    callerInfo.baudRate = 0;
    return "\xFE No line for COM" + std::to_string(callerInfo.comPort) +
           " on this system; the call is served locally.";
}

}  // namespace

void DoorStartup(const std::vector<std::string>& args) {
    doorArgs = args;
    // The key waits and the chat act on the sysop's function keys through this handler.
    DoorSetLocalKeyHandler(HandleLocalKey);
    multitaskerKind = DetectMultitasker();
    LoadDoorConfig();
    if (!LocalLogonAsked()) DoorGuardLineName(callerInfo.comPort);
    TakeIrqParameter();
    std::string lineNotice = OpenCallerLine();
    SerialConfigure(
        doorConfig.lockedBaudRate != 0 ? doorConfig.lockedBaudRate : callerInfo.baudRate, 8, 0, 1);
    entryTime = ClockNow();
    SerialSetSendWaitHook(DoorEndIfTimeUp);
    textAttribute = 7;
    ConsoleWindow(1, 1, 80, 25);
    ConsoleClear();
    ConsoleWindow(1, 1, 80, 23);
    DrawStatusLine(true);
    if (!lineNotice.empty()) {
        // The caller flow clears the screen next; the sysop gets a moment to read why.
        DoorLocalMessage(lineNotice);
        ConsoleDelay(2000);
    }
    DoorProbeCharset();
}

void DoorExitHandler() {
    if (exitHandlerDone) return;
    exitHandlerDone = true;
    // No signal may cut the handler short; the end is already under way.
    PlatformSetSignalHook(ExitHandlerSignalHook);
    SerialEndOfCall();
    // The board asked the door to stop: the colour reset is not worth keeping the node for a
    // caller who holds output with XOFF or a connection that takes no more (each byte would
    // wait out the whole send countdown).
    if (endedBySignal) SerialMarkHungUp();
    try {
        DoorSetColor(7, 0);
    } catch (const DoorExitRequest&) {
    }
    SerialClose();
    textAttribute = 7;
    ConsoleWindow(1, 24, 80, 25);
    ConsoleClear();
    ConsoleFlush();
    PlatformSetSignalHook(nullptr);
}

namespace {

void DoorEndOfProgram() {
    DoorExitHandler();
    ConsoleShutdown();
    DoorFlushHeldMessages();
}

void DoorBody(const std::vector<std::string>& args, void (*application)()) {
    // Headless until the caller's line is known (or a message or the local logon needs it).
    ConsoleUseBackend(nullptr);
    DoorSetConsoleHook(DoorBringUpConsole);
    DoorStartup(args);
    application();
}

}  // namespace

int DoorRunProgram(const std::vector<std::string>& args, void (*application)()) {
    DoorGuardFromEnvironment();
    std::string unexpected;
    int code = ProgramRun([&] { DoorBody(args, application); }, DoorSignalHook, DoorEndOfProgram,
                          unexpected);
    if (!unexpected.empty()) DoorTellSysop("tavrin-door: " + unexpected, true);
    return code;
}
