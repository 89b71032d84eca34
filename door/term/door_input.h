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

// From now on cursor position reports on the caller's line (the answer to ESC[6n) are never
// taken as keys, also when they come late or unasked; what else arrives stays typing, in order.
// A report's first bytes are held until the rest comes or about half a second passes.
void DoorWatchCursorReports();
// Takes what the line has waiting through that watch; true, with the place, when a report came
// since the last call.
bool DoorTakeCursorReport(int& row, int& column);
// True while bytes on hold could still be the start of a report.
bool DoorCursorReportUnderWay();
// The caller's typing kept so far was UTF-8 (the line has just been found to be): it is read
// again as such, so it stays the characters the caller typed.
void DoorRereadTypingAsUtf8();

// Ends the watch and forgets typing kept by it (the line was closed).
void DoorStopWatchingCursorReports();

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

// Reads one waiting local key for the key waits and the chat: an ordinary key comes back as its
// byte, an extended key gives 0. The sysop's function keys are acted on by the handler start-up
// puts here; without one an extended key is read and dropped.
char DoorLocalKey();
// nullptr puts back the handler that drops extended keys.
void DoorSetLocalKeyHandler(char (*handler)());
// The default waits and local-key handler back in place.
void DoorInputReset();
