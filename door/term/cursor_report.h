#pragma once
// Tells a terminal's cursor position report (ESC [ row ; column R, the answer to ESC[6n) from the
// caller's typing, byte by byte, with no I/O: a report may come split over any number of reads,
// and whatever turns out not to be one is handed back as typing, in order.
#include <cstddef>
#include <cstdint>
#include <vector>

struct CursorReportParser {
    uint8_t held[16] = {};  // the start of a report under way
    uint8_t heldLength = 0;
    int row = 0;
    int column = 0;
    uint8_t digits = 0;  // of the number under way
    bool inColumn = false;
};

struct CursorReportEvent {
    bool report = false;  // false: byte is typing
    uint8_t byte = 0;
    int row = 0;
    int column = 0;
};

// Takes one byte; appends what it settles to events.
void CursorReportTake(CursorReportParser& parser, uint8_t b,
                      std::vector<CursorReportEvent>& events);
// Gives back the bytes of a report under way as typing (nothing more came for it).
void CursorReportRelease(CursorReportParser& parser, std::vector<CursorReportEvent>& events);
// True while the bytes taken could still be the start of a report.
bool CursorReportUnderWay(const CursorReportParser& parser);
