/*
 * Keeps the last failure line in a string that outlives the unwinding started by SetupEnd, so it
 * can still be read afterwards.
 */
#include "setup/setup_exit.h"

#include "door/term/console.h"

namespace {
std::string failureLine;
}

void SetupRunTimeFailure(int dosError, const std::string& what) {
    failureLine = ProgramRunTimeErrorLine(dosError, what);
    ConsoleWriteLn("\xFE " + failureLine);
    ConsoleFlush();
    SetupEnd(dosError);
}

const std::string& SetupFailureLine() {
    return failureLine;
}

void SetupClearFailure() {
    failureLine.clear();
}

void SetupNoteFailure(const std::string& line) {
    failureLine = line;
}
