#pragma once
// An ANSI-BBS terminal homes the cursor on ESC[2J and clears on a form feed; xterm-like terminals
// (most callers' today) do neither, so every screen drawn at fixed places would start wherever
// the cursor was. For an ANSI caller the line therefore gets ESC[H after every ESC[2J, and
// ESC[2J ESC[H for a form feed. The local screen needs none of this.
#include <cstddef>
#include <cstdint>
#include <string>

struct ClearHomeState {
    uint8_t mode = 0;         // ground, after ESC, inside a CSI sequence
    uint8_t paramLength = 0;  // parameter and intermediate bytes of the CSI so far (up to 2)
    char param = 0;           // the first of them
};

// Rewrites bytes for the caller's line. When nothing needs to change it returns false and leaves
// out alone, so the bytes can go as they are; otherwise out holds the whole rewritten text. The
// state carries a sequence split between two calls.
bool ClearHomeRewrite(ClearHomeState& state, const char* bytes, size_t count, std::string& out);
