#pragma once
// Alt+D: the sysop leaves the door for a command shell on the local terminal and comes back to
// both screens as they were. The caller's line stays open meanwhile; what the caller types waits
// on the line until the door reads again.
#include <string>

void DoorDropToShell();

// The program the shell escape runs: the one COMSPEC names (a path, or a name found along
// PATH); "" when COMSPEC is unset or empty.
std::string ShellProgram();
// A bare name looked up along PATH as a shell would, the first executable file winning; a name
// with a slash, or one found nowhere, comes back as it was.
std::string FindOnPath(const std::string& name);
// Runs program with no arguments on the sysop's terminal, handed over for the time, and waits
// until it ends. False when it could not be started.
bool RunShellProgram(const std::string& program);
