#include "door/runtime/door_exit.h"

#include <stdio.h>

#include "door/term/console.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/system_log.h"

namespace {
bool stderrIsLine = false;
bool consoleIsLine = false;
std::string lastLocalMessage;
// Copies held back while the sysop's terminal is drawn by the console, so they do not land in
// the middle of its picture; written once the terminal has been handed back.
std::string heldCopies;
void (*consoleHook)(bool) = nullptr;

void WriteStderr(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}
}  // namespace

void DoorFlushHeldMessages() {
    if (heldCopies.empty()) return;
    if (DoorStderrUsable()) WriteStderr(heldCopies);
    heldCopies.clear();
}

const std::string& DoorLastLocalMessage() {
    return lastLocalMessage;
}

void DoorSetStderrIsLine(bool isLine) {
    stderrIsLine = isLine;
}

void DoorSetConsoleIsLine(bool isLine) {
    consoleIsLine = isLine;
}

bool DoorStderrUsable() {
    return !stderrIsLine;
}

void DoorEnd(int code) {
    throw DoorExitRequest{code};
}

void DoorSetConsoleHook(void (*bringUp)(bool localLogon)) {
    consoleHook = bringUp;
}

void DoorConsoleNeeded(bool localLogon) {
    if (consoleHook) consoleHook(localLogon);
}

void DoorTellSysop(const std::string& utf8Line, bool failure) {
    // Where standard error is the caller's connection the caller must not read it; where the
    // local screen would have been, the sysop has no screen to read it on.
    if (!DoorStderrUsable() || consoleIsLine)
        PlatformSystemLog(failure ? kLogError : kLogNotice, utf8Line);
    if (!DoorStderrUsable()) return;
    if (ConsoleHasTerminal()) {
        heldCopies += utf8Line + "\n";
    } else {
        WriteStderr(utf8Line + "\n");
    }
}

namespace {

void LocalMessage(const std::string& line, bool failure) {
    DoorConsoleNeeded();
    lastLocalMessage = line;
    ConsoleWriteLn(line);
    ConsoleFlush();
    // The local screen vanishes when the terminal is given back; the copy on standard error
    // (or in the system log) stays for the sysop and reaches the board's logs.
    DoorTellSysop(Cp437ToUtf8(line, "\a"), failure);
}

}  // namespace

void DoorLocalMessage(const std::string& line) {
    LocalMessage(line, false);
}

void DoorStartupFailure(const std::string& message) {
    DoorConsoleNeeded();
    ConsoleWrite("\a\a");
    LocalMessage(message, true);
    DoorEnd(0);
}

void DoorFileFailure(int dosError, const std::string& fileName) {
    DoorRunTimeFailure(dosError, DosShownPath(fileName));
}

void DoorRunTimeFailure(int dosError, const std::string& what) {
    LocalMessage("\xFE Runtime error " + std::to_string(dosError) + ": " + what, true);
    DoorEnd(dosError);
}
