#pragma once
// Ending the door from any depth: DoorEnd throws a DoorExitRequest that unwinds to main, which
// runs DoorExitHandler exactly once and returns the code. Nothing calls exit().
#include <string>

struct DoorExitRequest {
    int code;
};

[[noreturn]] void DoorEnd(int code);
// A start-up failure: two BEL bytes and the message line (which begins with the 0xFE square) on
// the local screen, a copy on standard error, exit code 0.
[[noreturn]] void DoorStartupFailure(const std::string& message);
// The run-time failure stop: a line naming the DOS error number on the local screen and on
// standard error; the error number is the exit code.
[[noreturn]] void DoorRunTimeFailure(int dosError, const std::string& what);
// The same for a file, named with the directory a relative name was taken from.
[[noreturn]] void DoorFileFailure(int dosError, const std::string& fileName);
// Writes a line to the local screen and, as UTF-8 without BEL bytes, to standard error, or to
// the system log where standard error is the caller's connection.
void DoorLocalMessage(const std::string& line);
// A line for the sysop alone (UTF-8): standard error (held while the console draws on the
// terminal); the system log where standard error or the sysop's terminal is the caller's
// connection.
void DoorTellSysop(const std::string& utf8Line, bool failure = false);
// The local console is chosen once the caller's line is known; a message before that, or the
// local logon (which has no caller's line), asks for it through this hook.
void DoorSetConsoleHook(void (*bringUp)(bool localLogon));
void DoorConsoleNeeded(bool localLogon = false);
// Writes the standard-error copies held back while the local terminal was in use.
void DoorFlushHeldMessages();
// Standard error may be written only when it is not the caller's connection.
void DoorSetStderrIsLine(bool isLine);
// The sysop's terminal is the caller's connection: the local screen is headless, so what it
// would have shown goes to the system log as well.
void DoorSetConsoleIsLine(bool isLine);
// The last line DoorLocalMessage wrote (what a failure said), for diagnostics and tests.
const std::string& DoorLastLocalMessage();
bool DoorStderrUsable();
