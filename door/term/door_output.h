#pragma once
// Everything shown to the caller: written to the local screen first (through the local ANSI
// interpreter), then, for a remote caller, to the line. Colour and cursor requests become ANSI
// sequences only for an ANSI caller; a plain caller gets a form feed for a clear screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void DoorWrite(const std::string& text);
// The text, then CR LF in light grey on black, then the colour in effect after the text again.
void DoorWriteLn(const std::string& text);
// PC colours: foreground 0-15, background 0-15 (8-15: background - 8 with blink).
void DoorSetColor(int foreground, int background);
void DoorClearScreen();
void DoorGotoXY(int column, int row);
int DoorGetForeground();
int DoorGetBackground();

// DoorWriteLn for long runs of output: the line is played locally at once and its bytes for the
// line are appended to pending, which the caller sends with ModemWrite. Sent in order, pending
// holds exactly the bytes DoorWriteLn would have sent.
void DoorWriteLnPending(std::string_view text, std::string& pending);
// The same with other bytes for the line than for the local screen.
void DoorWriteLnPending(std::string_view text, std::string_view wireText, std::string& pending);

// The layers under the routines above.
void ModemWrite(const std::string& text);
// For a long run of output on a fast line: text joins the bytes queued for the line, and as much
// of the queue goes as the line takes without waiting, so the line is kept busy while the door
// works out what comes next. ModemWrite, and ModemSendQueue, send what is left, waiting as a send
// does. How many bytes are still queued; text is taken (left empty, its buffer kept for reuse).
size_t ModemQueue(std::string& text);
// Sends, waiting as a send does, until no more than keep bytes are queued.
void ModemSendQueue(size_t keep = 0);
// Forgets what is queued, for an end that leaves the line alone.
void ModemDropQueue();
void LocalWrite(std::string_view text);
void LocalSetColor(int foreground, int background);
// Back to a caller's terminal that has been sent nothing: no bytes queued for the line, and
// the homing of clears from the start.
void DoorOutputReset();
// ESC [0 then ;5 (blink), ;1 (bright), the foreground and the background code, then m.
std::string AnsiColorSequence(uint8_t attribute);
