#pragma once
// The setup program: asks the sysop five questions on the local console and writes door.cfg,
// tells how to start the door, then asks thirteen more and writes sysop.ctl.
#include <cstdint>
#include <string>

#include "setup/setup_answers.h"

// The program from the title to the end screen; ends through SetupEnd(0).
void SetupMain();
// The thirteen sysop.ctl questions at row 10; sysop.ctl is written after the last answer.
void AskSysopControl();

// The whole program: signals and the console set up, then SetupRunOnConsole.
int SetupRunProgram();
// SetupMain on the console in use, ended by any exit request; the palette and the console are
// given back on every way out. Returns the exit code.
int SetupRunOnConsole();
