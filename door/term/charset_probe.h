#pragma once
// TAVRIN_CHARSET=auto: before the first screen the door asks an ANSI caller's terminal whether it
// speaks UTF-8, and puts the UTF-8 layer on the line when it does.
#include <string>

// The probe: CR, one character of two UTF-8 bytes (two glyphs in code page 437), a cursor
// position request. A UTF-8 terminal reports column 2, a terminal of a byte a glyph column 3.
extern const std::string kCharsetProbe;
// How long the door waits for the answer before it takes the terminal for code page 437.
constexpr int kCharsetProbeWaitMs = 1500;

// Runs the probe when TAVRIN_CHARSET asks for it and the caller is remote with ANSI; nothing
// otherwise. The caller's typing meanwhile is kept as typing.
void DoorProbeCharset();
// The decision for a report's column: true for UTF-8.
bool CharsetProbeSaysUtf8(int column);
