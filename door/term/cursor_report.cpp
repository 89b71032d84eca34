#include "door/term/cursor_report.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
// More digits than a screen has rows or columns is no report.
constexpr uint8_t kMaxDigits = 4;

void Typed(std::vector<CursorReportEvent>& events, uint8_t b) {
    events.push_back(CursorReportEvent{false, b, 0, 0});
}

void Hold(CursorReportParser& p, uint8_t b) {
    p.held[p.heldLength++] = b;
}

}  // namespace

bool CursorReportUnderWay(const CursorReportParser& p) {
    return p.heldLength > 0;
}

void CursorReportRelease(CursorReportParser& p, std::vector<CursorReportEvent>& events) {
    for (uint8_t i = 0; i < p.heldLength; ++i) Typed(events, p.held[i]);
    p = CursorReportParser{};
}

void CursorReportTake(CursorReportParser& p, uint8_t b, std::vector<CursorReportEvent>& events) {
    if (p.heldLength == 0) {
        if (b == kEsc)
            Hold(p, b);
        else
            Typed(events, b);
        return;
    }
    if (p.heldLength == 1) {
        if (b == '[') {
            Hold(p, b);
            return;
        }
    } else if (b >= '0' && b <= '9' && p.digits < kMaxDigits) {
        int& number = p.inColumn ? p.column : p.row;
        number = number * 10 + (b - '0');
        ++p.digits;
        Hold(p, b);
        return;
    } else if (b == ';' && !p.inColumn) {
        p.inColumn = true;
        p.digits = 0;
        Hold(p, b);
        return;
    } else if (b == 'R' && p.inColumn) {
        // An empty number is 1, as in every ANSI parameter.
        CursorReportEvent report{true, 0, p.row > 0 ? p.row : 1, p.column > 0 ? p.column : 1};
        p = CursorReportParser{};
        events.push_back(report);
        return;
    }
    // Not a report after all: what was held is typing, and this byte is looked at afresh (it may
    // be the ESC of a report).
    CursorReportRelease(p, events);
    CursorReportTake(p, b, events);
}
