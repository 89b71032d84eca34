#pragma once
// Prepared screens and logs copied to both screens line by line, with an optional page prompt,
// and the probe for an ANSI terminal.
#include <cstdint>
#include <string>

// With pause, stops every 24 lines. A file that does not open is skipped silently.
void DoorShowFile(const std::string& fileName, bool pause);
// pageLength < 0: nothing; 0: no stops; > 0: a stop every pageLength lines.
void DoorShowFilePaged(const std::string& fileName, int pageLength);
// DoorShowFile for a file of what callers typed (forms.dat, comment.txt), read by the sysop.
// The local screen shows it as any screen file, but its ESC, SO, SI and 0x9B (the 8-bit CSI)
// bytes never reach the line: a sysop reading it from a remote terminal must not have a caller's
// sequences act on that terminal.
void DoorShowCallerText(const std::string& fileName, bool pause);
// True when the caller's terminal answers a cursor-position request (always for a local caller).
bool DetectAnsi();
// The next byte from the line within about seconds, or -1. Carrier loss ends the program.
int16_t WaitModemByte(int seconds);
