#pragma once
// Ending the setup program from any depth: SetupEnd throws a SetupExitRequest that unwinds to
// the program frame, which gives the palette and the terminal back and returns the code.
// Nothing calls exit().
#include <string>

#include "platform/program_frame.h"

using SetupExitRequest = ProgramExitRequest;
[[noreturn]] inline void SetupEnd(int code) {
    ProgramEnd(code);
}
// The run-time failure stop: a line naming the DOS error number on the local screen, kept for
// standard error once the terminal is given back; the error number is the exit code.
[[noreturn]] void SetupRunTimeFailure(int dosError, const std::string& what);
// The line of the last failure stop ("" when there was none).
const std::string& SetupFailureLine();
void SetupNoteFailure(const std::string& line);
void SetupClearFailure();
