#pragma once
// TAVRIN_LEVEL_COMMAND: a program of the sysop's that puts the raised level into the board's
// own user record. It is run directly (never through a shell) with the call's facts as
// arguments and in its environment, with no way to the caller's line or the sysop's terminal.
#include <string>
#include <vector>

struct LevelCommandCall {
    std::string command;            // as the sysop named it: a path, or a name found along PATH
    std::vector<std::string> args;  // after the program's own name
    std::vector<std::string> env;   // NAME=value entries set over the door's environment
    int timeoutMs = 10000;
    // Where the program's output and errors go: a descriptor, kLevelOutputNull for /dev/null,
    // or kLevelOutputCapture to collect them (into LevelCommandResult::output).
    int outputFd = -1;
};
constexpr int kLevelOutputNull = -1;
constexpr int kLevelOutputCapture = -2;

enum LevelCommandEnd {
    kLevelDone,
    kLevelNotFound,
    kLevelNotStarted,
    kLevelExitStatus,
    kLevelSignal,
    kLevelTimedOut
};

struct LevelCommandResult {
    LevelCommandEnd end = kLevelDone;
    int detail = 0;      // the exit status, the signal number, or errno for a program not started
    std::string output;  // what a captured program wrote (the first part of it)
};

// The file a bare name stands for along PATH (an executable regular file); a name with a "/"
// is taken as given. Empty when there is none.
std::string LevelCommandPath(const std::string& command);
// Runs the program and waits for it at most timeoutMs; then it and its process group are
// killed. The door's own signals only interrupt the wait.
LevelCommandResult RunLevelCommand(const LevelCommandCall& call);
// The line that says why the program did not do its work, without a leading marker; empty for
// a program that ended with status 0.
std::string LevelCommandFailure(const std::string& command, const LevelCommandResult& result,
                                int timeoutMs);
