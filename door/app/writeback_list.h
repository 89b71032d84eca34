#pragma once
// TAVRIN_WRITEBACK: the comma-separated list of the ways the raised level goes back to the board.
#include <string>

struct WriteBackList {
    bool doorSys = true;   // DOOR.SYS rewritten in place
    bool modUser = false;  // MODUSER.DAT beside it
};

// Reads the list: words in any letter case, blanks around them and empty items ignored. An unset
// or empty value (or one of only commas and blanks) is the default, DOOR.SYS alone. False for a
// word that names no write-back (it goes to badWord), so a misspelt list is refused instead of
// losing the level quietly.
bool ParseWriteBackList(const char* value, WriteBackList& list, std::string& badWord);
