/*
 * Drives the door's key and line reading with a local keyboard, a connected caller and a simulated
 * clock. Keys, caller bytes and events are scheduled by the second at which they happen, and
 * secondsWaited shows how long a read took. The first half covers line editing and the ends for
 * inactivity and used-up time, the rest what a remote caller sends, is echoed and is told when the
 * call ends.
 */
#include "door/term/door_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/term/door_output.h"
#include "tests/unit/door_term_fixture.h"

namespace {

using DoorInputTest = DoorTermTest;

const char kInactivity[] = "Keyboard input time has expired!";
const char kTimeUp[] = "Sorry, your time has expired!";
const char kCarrierLoss[] = "Loss of Carrier Detected!  Returning to BBS!";

TEST_F(DoorInputTest, LineEditingFromTheLocalKeyboard) {
    // With a limit of 5, "abcdef\bXY" drops the f, the backspace removes the e, X takes the free
    // place and Y is dropped, giving "abcdX". The blank after it in the shown text proves that Y
    // was not echoed either.
    struct {
        const char* name;
        std::string keys;
        int maxLength;  // 255 for DoorReadLine
        std::string line;
        std::string shown;  // window row 1 afterwards
    } cases[] = {
        {"Plain", "hello\r", 255, "hello", "hello"},
        {"BackspaceRemovesAndErases", "helo\bp\r", 255, "help", "help"},
        {"BackspaceOnEmptyLine", "\b\bab\r", 255, "ab", "ab"},
        {"DeleteIsBackspace", "helo\x7Fp\r", 255, "help", "help"},
        {"ControlCharactersKept", "a\x01\r", 255, "a\x01", "a\x01"},
        {"MaxLengthIgnoresTheRest", "abcdefg\r", 5, "abcde", "abcde "},
        {"BackspaceMakesRoomAgain", "abcdef\bXY\r", 5, "abcdX", "abcdX "},
        {"ZeroMeansEighty", std::string(90, 'x') + "\r", 0, std::string(80, 'x'),
         std::string(80, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads its result from row 1, so the screen and window are set up anew after
        // the previous Enter moved the cursor down.
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        keyboard.Type(c.keys);
        std::string line = c.maxLength == 255 ? DoorReadLine() : DoorReadLineMax(c.maxLength);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(ConsoleRowText(1).substr(0, c.shown.size()), c.shown);
        // Keys beyond the limit must be used up by this read, not left for the next one.
        EXPECT_FALSE(ConsoleKeyPressed());
    }
}

// A limit of 400 is still held to 255. The second line being all b also shows that the 45 surplus
// a's did not spill over into it.
TEST_F(DoorInputTest, LongLinesKeep255) {
    keyboard.Type(std::string(300, 'a') + "\r");
    std::string line;
    DoorReadLine(line);
    EXPECT_EQ(line.size(), 255u);
    keyboard.Type(std::string(300, 'b') + "\r");
    DoorReadLineMax(line, 400);
    EXPECT_EQ(line, std::string(255, 'b'));
}

TEST_F(DoorInputTest, EnterEndsTheLineOnTheNextRow) {
    keyboard.Type("x\r");
    DoorReadLine();
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 2);
}

TEST_F(DoorInputTest, InactivityEndAfterThreeIntervals) {
    int code = ExitCodeOf([] { DoorReadKey(); });
    EXPECT_EQ(code, 0);
    // Three intervals of 61 seconds each make 183.
    EXPECT_EQ(secondsWaited, 183);
    EXPECT_NE(WindowText().find(kInactivity), std::string::npos);
    EXPECT_EQ(textAttribute & 0x0F, 14);
}

TEST_F(DoorInputTest, InactivityAcrossMidnight) {
    clock.SetTime(23, 59, 0);
    // Entry time moves with the clock, so the time used starts at zero and the inactivity end
    // comes first. Midnight passes 60 seconds into the wait, where a plain time-of-day difference
    // would turn negative.
    entryTime = clock.now;
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    EXPECT_EQ(secondsWaited, 183);
    EXPECT_NE(WindowText().find(kInactivity), std::string::npos);
}

TEST_F(DoorInputTest, EveryKeyStartsTheCountAfresh) {
    localKeysAt[100] = "a";
    // The length is given because the string starts with a NUL. This key is not returned by the
    // read but still restarts the count, so the end comes 183 seconds after second 150.
    localKeysAt[150] = std::string("\0\x3C", 2);  // an extended key: F2
    EXPECT_EQ(DoorReadKey(), 'a');
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    EXPECT_EQ(secondsWaited, 150 + 183);
}

TEST_F(DoorInputTest, TimeUpEnd) {
    callerInfo.minutesLeft = 2;
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    // Two minutes run out before the 183 seconds of inactivity do.
    EXPECT_EQ(secondsWaited, 120);
    EXPECT_NE(WindowText().find(kTimeUp), std::string::npos);
}

TEST_F(DoorInputTest, NoTimeLeftEndsAtTheFirstWaitButAWaitingKeyComesFirst) {
    callerInfo.minutesLeft = 0;
    keyboard.Type("k");
    EXPECT_EQ(DoorReadKey(), 'k');
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    EXPECT_EQ(secondsWaited, 0);
    EXPECT_NE(WindowText().find(kTimeUp), std::string::npos);
}

TEST_F(DoorInputTest, PlainCallerGetsTheMessageWithoutSequences) {
    callerInfo.ansiGraphics = false;
    callerInfo.minutesLeft = 0;
    ConsoleGotoXY(5, 3);
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    // The message starts on a fresh row, not at column 5 of row 3 where the cursor stood.
    EXPECT_EQ(ConsoleRowText(4).substr(0, 29), kTimeUp);
    EXPECT_EQ(textAttribute, 0x07);
}

TEST_F(DoorInputTest, RemoteBytesAndLocalKeys) {
    ConnectCaller();
    caller.Send("r");
    keyboard.Type("L");
    EXPECT_EQ(DoorReadKey(), 'L');  // the local keyboard is served first
    EXPECT_EQ(DoorReadKey(), 'r');
    remoteKeysAt[30] = "\xE9";
    // Where char is signed, 0xE9 would come back negative, hence the cast before comparing.
    EXPECT_EQ(static_cast<uint8_t>(DoorReadKey()), 0xE9);
    EXPECT_EQ(secondsWaited, 30);
}

TEST_F(DoorInputTest, RemoteLineEchoGoesToTheCaller) {
    ConnectCaller();
    caller.Send("ab\bc\r");
    EXPECT_EQ(DoorReadLine(), "ac");
    // Erasing is echoed as back, blank, back. Enter resets the colours before its CR LF.
    EXPECT_EQ(caller.Received(), "ab\b \bc\x1B[0;37;40m\r\n");
}

TEST_F(DoorInputTest, CallersBackspaceAndEnterAsTerminalsSendThem) {
    using namespace std::string_literals;
    const std::string kEnd = "\x1B[0;37;40m\r\n";
    // A dropped NUL must not use up room either: with a limit of 2, "\0a\0\0b" still yields "ab".
    struct {
        const char* name;
        std::string bytes;
        int maxLength;  // 255 for DoorReadLine
        std::vector<std::string> lines;
        std::string echo;
    } cases[] = {
        {"DeleteErases", "helo\x7Fp\r", 255, {"help"}, "helo\b \bp" + kEnd},
        {"DeleteOnAnEmptyLine",
         "\x7F\x7F"
         "a\r",
         255,
         {"a"},
         "a" + kEnd},
        {"DeleteMakesRoomAgain", "abcdef\x7FXY\r", 5, {"abcdX"}, "abcde\b \bX" + kEnd},
        {"CrNulIsOneEnter",
         "Joe\r\0Caller\r\0"s,
         255,
         {"Joe", "Caller"},
         "Joe" + kEnd + "Caller" + kEnd},
        {"CrNulEndsAnEmptyLine", "\r\0x\r"s, 255, {"", "x"}, kEnd + "x" + kEnd},
        {"NulIsNeverTyping", "\0a\0\0b\r"s, 2, {"ab"}, "ab" + kEnd},
        {"CrLfIsOneEnter",
         "Joe\r\nCaller\r\n",
         255,
         {"Joe", "Caller"},
         "Joe" + kEnd + "Caller" + kEnd},
        {"CrLfEndsAnEmptyLine", "\r\nx\r", 255, {"", "x"}, kEnd + "x" + kEnd},
        {"LfNotAfterCrIsTyping", "a\nb\r", 255, {"a\nb"}, "a\nb" + kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectCaller();
        caller.Send(c.bytes);
        // All the lines arrive in one send, so the NUL or LF after a CR must not turn up in the
        // next read as a character or an empty line.
        for (const std::string& line : c.lines)
            EXPECT_EQ(c.maxLength == 255 ? DoorReadLine() : DoorReadLineMax(c.maxLength), line);
        EXPECT_EQ(caller.Received(), c.echo);
        // A NUL or LF after the last Enter is no key either.
        caller.Send("z");
        EXPECT_EQ(DoorReadKey(), 'z');
        SerialClose();
    }
}

TEST_F(DoorInputTest, AKeyWaitSkipsNul) {
    ConnectCaller();
    caller.Send(std::string("\0", 1));
    // The NUL already waiting does not end the read, nor does the one ahead of y, so the key comes
    // at second 5.
    remoteKeysAt[5] = std::string("\0y", 2);
    EXPECT_EQ(DoorReadKey(), 'y');
    EXPECT_EQ(secondsWaited, 5);
}

TEST_F(DoorInputTest, CarrierGoneBeforeTheWait) {
    ConnectCaller();
    caller.Send("x");
    caller.HangUp();
    // The lost carrier wins over the x sent before it, which is never returned as a key.
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    EXPECT_EQ(secondsWaited, 0);
    EXPECT_NE(WindowText().find(kCarrierLoss), std::string::npos);
}

TEST_F(DoorInputTest, CarrierLostDuringTheWaitEndsItAtOnce) {
    ConnectCaller();
    eventsAt[20] = [this] { caller.HangUp(); };
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    // One second of grace for noticing the loss, far less than a whole inactivity interval.
    EXPECT_LE(secondsWaited, 21);
    EXPECT_NE(WindowText().find(kCarrierLoss), std::string::npos);
}

TEST_F(DoorInputTest, TheEndsWriteTheirMessageToTheCaller) {
    ConnectCaller();
    callerInfo.minutesLeft = 0;
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
    std::string reset = "\x1B[0;37;40m";
    std::string yellow = "\x1B[0;1;33;40m";
    // The cursor goes to row 23 first. Each line end resets the colours before CR LF, so yellow is
    // sent again after it.
    EXPECT_EQ(caller.Received(), "\x1B[23;1H" + yellow + reset + "\r\n" + yellow +
                                     std::string(kTimeUp) + reset + "\r\n" + yellow);
}

// A send held by the caller's XOFF still ends the call once the caller's time is used up, and
// the end's message goes out past the XOFF.
TEST_F(DoorInputTest, HeldOutputEndsAsTimeUpOnceTheTimeIsUsed) {
    ConnectCaller();
    // The hook runs while a send is being held, which is the only way out of a wait the caller
    // never lifts.
    SerialSetSendWaitHook(DoorEndIfTimeUp);
    EXPECT_EQ(ExitCodeOf([] { DoorEndIfTimeUp(); }), -1);  // time left: nothing happens
    callerInfo.minutesLeft = 0;
    caller.Send("\x13");
    // Polling takes in the XOFF, which acts as flow control and does not count as a waiting key.
    EXPECT_FALSE(SerialCharWaiting());
    EXPECT_EQ(ExitCodeOf([] { DoorWrite("held"); }), 0);
    std::string sent = caller.Received();
    EXPECT_EQ(sent.find("held"), std::string::npos);
    EXPECT_NE(sent.find(kTimeUp), std::string::npos);
    EXPECT_NE(WindowText().find(kTimeUp), std::string::npos);
}

}  // namespace
