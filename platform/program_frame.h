#pragma once
// The frame both programs run in. Ending from any depth throws a ProgramExitRequest that unwinds
// to ProgramRun, which runs the program's exit handler exactly once and hands the code back to
// main. Nothing calls exit().
#include <functional>
#include <string>

#include "platform/wait.h"

struct ProgramExitRequest {
    int code;
};

[[noreturn]] void ProgramEnd(int code);
// The line of the run-time failure stop, whose code is the DOS error number:
// "Runtime error N: what".
std::string ProgramRunTimeErrorLine(int dosError, const std::string& what);

// Takes the signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) through signalHook, runs body and then
// exitHandler, however body ended. Returns the code: 0 when body returned, the request's code
// when it ended through ProgramEnd, 1 for an exception nothing caught, whose text is then put in
// unexpected.
int ProgramRun(const std::function<void()>& body, PlatformSignalHook signalHook,
               void (*exitHandler)(), std::string& unexpected);
