#pragma once
// The setup program: asks the sysop five questions on the local console and writes door.cfg,
// tells how to start the door, then asks thirteen more and writes sysop.ctl.
#include <cstdint>
#include <string>

// The program from the title to the end screen; ends through SetupEnd(0).
void SetupMain();
// The thirteen sysop.ctl questions at row 10; sysop.ctl is written after the last answer.
void AskSysopControl();

// The whole program: signals and the console set up, then SetupRunOnConsole.
int SetupRunProgram();
// SetupMain on the console in use, ended by any exit request; the palette and the console are
// given back on every way out. Returns the exit code.
int SetupRunOnConsole();

enum class RateAnswer { kBlank, kNumber, kNotANumber };
// A line typed for the locked rate. Blank lines come before the number; otherwise the first
// word must be an optional sign and decimal digits that fit 32 bits, and the rest is ignored.
RateAnswer ParseRateAnswer(const std::string& line, int32_t& value);
