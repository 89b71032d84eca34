#include "door/runtime/door_exit.h"

#include <stdio.h>

#include "door/term/console.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"

namespace {
bool stderrIsLine = false;
std::string lastLocalMessage;
// Copies held back while the sysop's terminal is drawn by the console, so they do not land in
// the middle of its picture; written once the terminal has been handed back.
std::string heldCopies;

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

bool DoorStderrUsable() {
    return !stderrIsLine;
}

void DoorLocalMessage(const std::string& line) {
    lastLocalMessage = line;
    ConsoleWriteLn(line);
    ConsoleFlush();
    // The local screen vanishes when the terminal is given back; the copy on standard error
    // stays on the sysop's screen and reaches the board's logs.
    if (DoorStderrUsable()) {
        std::string text = Cp437ToUtf8(line, "\a") + "\n";
        if (ConsoleHasTerminal()) {
            heldCopies += text;
        } else {
            WriteStderr(text);
        }
    }
}

void DoorStartupFailure(const std::string& message) {
    ConsoleWrite("\a\a");
    DoorLocalMessage(message);
    DoorEnd(0);
}

void DoorFileFailure(int dosError, const std::string& fileName) {
    DoorRunTimeFailure(dosError, DosShownPath(fileName));
}

void DoorRunTimeFailure(int dosError, const std::string& what) {
    DoorLocalMessage("\xFE Runtime error " + std::to_string(dosError) + ": " + what);
    DoorEnd(dosError);
}

void DoorExitReset() {
    stderrIsLine = false;
    lastLocalMessage.clear();
    heldCopies.clear();
}
