#include "door/runtime/door32_line.h"

#include <gtest/gtest.h>

namespace {

// Each row as a board on Linux hands its caller over; the named rows are the bytes of real
// boards' DOOR32.SYS lines 1 and 2 with the standard input they give the door.
TEST(Door32ChooseLine, WhereTheCallerIs) {
    struct Case {
        const char* board;
        int32_t commType, handle;
        SerialInputKind input;
        Door32HandleState state;
        std::string line, failure;
    } cases[] = {
        {"standard I/O doors on a pty", 0, -1, kInputTerminal, kHandleNone, "stdio", ""},
        {"pipes pumped, its socket inherited", 0, 6, kInputPipe, kHandleSocket, "stdio", ""},
        {"no pump: stdin /dev/null", 0, 6, kInputOther, kHandleSocket, "telnet:fd:6", ""},
        {"no pump, stdin closed", 0, 6, kInputClosed, kHandleSocket, "telnet:fd:6", ""},
        {"pipes and a handle of 0", 0, 0, kInputPipe, kHandleOpen, "stdio", ""},
        {"a socket on stdin", 0, 0, kInputSocket, kHandleSocket, "stdio", ""},
        {"pty, handle -1, any io", 2, -1, kInputTerminal, kHandleNone, "stdio", ""},
        {"socket relay", 2, 14, kInputOther, kHandleSocket, "telnet:fd:14", ""},
        // A socket handle of comm type 2 is the caller even where standard input is a pty.
        {"socket handle beside a pty", 2, 14, kInputTerminal, kHandleSocket, "telnet:fd:14", ""},
        {"serial line", 1, 5, kInputTerminal, kHandleOpen, "fd:5", ""},
        {"nothing on stdin, no handle", 0, -1, kInputOther, kHandleNone, "", "not a descriptor"},
        {"nothing on stdin, no socket", 0, 6, kInputOther, kHandleOpen, "", "not a socket"},
        {"nothing on stdin, handle closed", 0, 6, kInputClosed, kHandleClosed, "",
         "Bad file descriptor"},
        {"telnet, no handle, /dev/null", 2, -1, kInputOther, kHandleNone, "", "not a descriptor"},
        {"telnet, handle closed", 2, 250, kInputPipe, kHandleClosed, "", "Bad file descriptor"},
        {"serial, no handle", 1, -1, kInputTerminal, kHandleNone, "", "not a descriptor"},
    };
    for (const Case& c : cases) {
        Door32LineChoice got = Door32ChooseLine(c.commType, c.handle, c.input, c.state);
        EXPECT_EQ(got.line, c.line) << c.board;
        EXPECT_EQ(got.failure, c.failure) << c.board;
    }
}

}  // namespace
