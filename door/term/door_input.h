#pragma once
// Keys from the sysop's keyboard and from the caller's line, and the door's limits while it
// waits for them: three idle minutes, the caller's time used up, the carrier gone. Each limit
// ends the program with exit code 0.
#include <string>

// One key; the local keyboard is served before the line. Never an extended local key.
char DoorReadKey();
// A line up to Enter with echo and backspace; at most 255 characters kept.
void DoorReadLine(std::string& text);
std::string DoorReadLine();
// As DoorReadLine, accepting at most maxLength characters (0 or less: 80).
void DoorReadLineMax(std::string& text, int maxLength);
std::string DoorReadLineMax(int maxLength);

// The time-up end when the caller's time is used up; nothing otherwise. Sends that wait on the
// caller's line call it (SerialSetSendWaitHook), so that holding output cannot outlast the time.
void DoorEndIfTimeUp();

// How the door's wait loops give the processor away when nothing is ready. Tests put routines
// here that move a fake clock instead of sleeping.
struct DoorWaits {
    // One idle pass of the key wait: until input may be waiting or the next second.
    void (*keyPass)();
    // Until the next BIOS tick or input from the line.
    void (*tickPass)();
};
extern DoorWaits doorWaits;
void DoorUseDefaultWaits();
