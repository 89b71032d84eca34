#pragma once
// MODUSER.DAT: the file a board that reads no drop file back takes a door's changes to the
// caller's record from, after the door has ended (the board then deletes it). Lines of text, CR
// LF: 1 credits to add, 2 the security level, 3 unused, 4 to 7 flag sets, exemptions and
// restrictions to add, 8 the expiry date, 9 minutes to add; an empty line changes nothing.
#include <cstdint>
#include <string>

// The nine lines for a new level and the minutes added during the call (negative: taken away).
std::string ModUserText(int securityLevel, int minutesAdded);
// Writes MODUSER.DAT in dir (a directory name ending with a separator) whole: a new temporary
// file beside it, then a rename over the name. Returns 0 or the DOS error number.
int WriteModUserFile(const std::string& dir, const std::string& text);
