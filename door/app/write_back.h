#pragma once
// The caller's level and minutes handed back to the BBS in its DOOR.SYS.
#include <cstdint>
#include <string>

// DOOR.SYS rebuilt from its old bytes: 52 lines, each ended by CR LF, line 15 the level and
// line 19 the minutes, every other line as read (at most 255 bytes; missing lines empty, lines
// after the 52nd dropped).
std::string DropFileWithLevelAndMinutes(const std::string& oldBytes, int16_t securityLevel,
                                        int16_t minutesLeft);
// Rewrites doorCfgLines[2] + "door.sys" under the name it already has, only while it is the file
// read at start-up (or, beside DOOR32.SYS, one of this call's). The new content goes to a
// temporary file beside the name that replaces the old one by a rename, so the BBS keeps a whole
// file whatever happens. Any failure is the run-time failure stop. False when
// there was no DOOR.SYS of this call's to take the level (a DOOR32.SYS call without one); the
// sysop is told so unless tellWhenAbsent is false (the level has another way to the board).
bool WriteBackDropFile(bool tellWhenAbsent = true);
