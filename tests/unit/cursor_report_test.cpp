/*
 * Feeds terminal input to the cursor report parser one byte at a time and compares the events that
 * come out, written as text by Show. Bytes that may still become a report are held in the parser,
 * then come out either as one report event or as plain typing. CursorReportRelease gives up
 * whatever is still held, so each run ends with it.
 */
#include "door/term/cursor_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Events written out: typing as itself, a report as <row,column>.
std::string Show(const std::vector<CursorReportEvent>& events) {
    std::string out;
    for (const CursorReportEvent& e : events) {
        if (e.report)
            out += "<" + std::to_string(e.row) + "," + std::to_string(e.column) + ">";
        else
            out += static_cast<char>(e.byte);
    }
    return out;
}

struct Case {
    const char* what;
    std::string in;
    std::string events;  // after every byte was taken
    bool underWay;       // bytes still held at the end
    std::string released;
};

// A new ESC settles the bytes held before it as typing and is itself held: "\x1b\x1b" gives one
// ESC as an event and keeps the second for the release.
const Case kCases[] = {
    {"typing", "abc\r", "abc\r", false, ""},
    {"a report", "\x1b[12;2R", "<12,2>", false, ""},
    {"typing around a report", "ab\x1b[1;3Rc", "ab<1,3>c", false, ""},
    {"two reports", "\x1b[1;2R\x1b[24;80R", "<1,2><24,80>", false, ""},
    {"empty numbers are 1", "\x1b[;R\x1b[5;R", "<1,1><5,1>", false, ""},
    {"a report not finished yet", "x\x1b[12;", "x", true, "\x1b[12;"},
    {"a lone ESC is held", "\x1b", "", true, "\x1b"},
    {"ESC and a letter is typing",
     "\x1b"
     "d",
     "\x1b"
     "d",
     false, ""},
    {"no column is no report", "\x1b[12R", "\x1b[12R", false, ""},
    {"an arrow key is typing", "\x1b[A", "\x1b[A", false, ""},
    {"a function key is typing", "\x1b[17~", "\x1b[17~", false, ""},
    {"too many digits", "\x1b[12345;1R", "\x1b[12345;1R", false, ""},
    {"a second semicolon", "\x1b[1;2;3R", "\x1b[1;2;3R", false, ""},
    {"a new ESC restarts", "\x1b[1\x1b[2;3R", "\x1b[1<2,3>", false, ""},
    {"ESC ESC", "\x1b\x1b", "\x1b", true, "\x1b"},
    {"NUL breaks a report", "\x1b[1\0;2R"s, "\x1b[1\0;2R"s, false, ""},
};

TEST(CursorReport, CasesByteByByte) {
    for (const Case& c : kCases) {
        CursorReportParser parser;
        std::vector<CursorReportEvent> events;
        for (char b : c.in) CursorReportTake(parser, static_cast<uint8_t>(b), events);
        EXPECT_EQ(Show(events), c.events) << c.what;
        EXPECT_EQ(CursorReportUnderWay(parser), c.underWay) << c.what;
        // Emptied so that the next comparison sees only what the release adds.
        events.clear();
        CursorReportRelease(parser, events);
        EXPECT_EQ(Show(events), c.released) << c.what;
        EXPECT_FALSE(CursorReportUnderWay(parser)) << c.what;
    }
}

// The first "\x1b[" is cut short by the next ESC and comes out as typing. The sequences with two
// semicolons and the one ending in x are typing too, which leaves 1;2 and 77;1 as the only
// reports.
TEST(CursorReport, EveryByteComesOutOnceInOrder) {
    // Whatever the mix, the typing that comes out is the input without its reports.
    const std::string in = "\x1b[\x1b[1;2R\x1b[9;9;Rq\x1b[3;4x\x1b[;;R\x1b[77;1Rz"s;
    CursorReportParser parser;
    std::vector<CursorReportEvent> events;
    for (char b : in) CursorReportTake(parser, static_cast<uint8_t>(b), events);
    CursorReportRelease(parser, events);
    EXPECT_EQ(Show(events), "\x1b[<1,2>\x1b[9;9;Rq\x1b[3;4x\x1b[;;R<77,1>z");
}

}  // namespace
