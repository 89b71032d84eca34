/*
 * Shows files to a fake caller and compares the exact bytes received, or the cells of the local
 * screen, with wire text put together by small helpers. Keys are queued before a file is shown, or
 * arrive from events tied to clock ticks. Received hands over only what has come since it was last
 * asked, which lets one test check several displays in turn. The last tests cover the ANSI probe
 * and the wait for a single modem byte.
 */
#include "door/term/screen_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door/term/door_output.h"
#include "platform/dos_files.h"
#include "tests/unit/door_term_fixture.h"

namespace {

const std::string kGrey = "\x1B[0;37;40m";
const std::string kPrompt = "<S>top, <N>onstop, <ENTER> to continue";

// What DoorWriteLn sends for a line while the colour is light grey on black: the line end's
// grey stays in effect, so no colour follows it.
std::string WireLine(const std::string& text) {
    return text + kGrey + "\r\n";
}

std::string WireLines(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) out += WireLine("line" + std::to_string(i));
    return out;
}

std::string NumberedFile(int lines) {
    std::string out;
    for (int i = 1; i <= lines; ++i) out += "line" + std::to_string(i) + "\r\n";
    return out;
}

// Bright white for the prompt, then the colour that was in effect before it, which after a plain
// line is grey.
std::string PromptOnWire() {
    return "\x1B[0;1;37;40m" + kPrompt + kGrey;
}

// Backspace, blank, backspace for each of the prompt's 38 characters. It is expected only where
// the display goes on; after a stop the prompt stays.
std::string EraseOnWire() {
    std::string out;
    for (size_t i = 0; i < kPrompt.size(); ++i) out += "\b \b";
    return out;
}

struct ScreenFilesTest : DoorTermTest {
    TempDir dir;
    void SetUp() override {
        DoorTermTest::SetUp();
        ConnectCaller();
    }
};

TEST_F(ScreenFilesTest, PagingWithEnterStopsOnce) {
    WriteFile(dir / "page.scr", NumberedFile(30));
    caller.Send("\r");
    DoorShowFile("page.scr", true);
    EXPECT_EQ(caller.Received(),
              WireLines(1, 24) + PromptOnWire() + EraseOnWire() + WireLines(25, 30));
}

TEST_F(ScreenFilesTest, PagingKeys) {
    struct {
        const char* name;
        std::string keys;
        std::string wire;
    } cases[] = {
        {"NonstopShowsTheRest", "N",
         WireLines(1, 24) + PromptOnWire() + EraseOnWire() + WireLines(25, 60)},
        {"LowerCaseNonstop", "n",
         WireLines(1, 24) + PromptOnWire() + EraseOnWire() + WireLines(25, 60)},
        {"StopEndsTheFile", "S", WireLines(1, 24) + PromptOnWire()},
        {"OtherKeysIgnoredUnechoed", "x 1s", WireLines(1, 24) + PromptOnWire()},
        {"EnterAtEveryPage", "\r\r",
         WireLines(1, 24) + PromptOnWire() + EraseOnWire() + WireLines(25, 48) + PromptOnWire() +
             EraseOnWire() + WireLines(49, 60)},
    };
    WriteFile(dir / "long.scr", NumberedFile(60));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        caller.Send(c.keys);
        DoorShowFile("long.scr", true);
        EXPECT_EQ(caller.Received(), c.wire);
        // A key left unread here would answer the next case's prompt.
        caller.line->incoming.clear();
    }
}

TEST_F(ScreenFilesTest, PromptIsWhiteAndTheColourComesBack) {
    // Bright green on red in spite of the name: 32 gives colour 2, the 1 adds 8, and 41 gives
    // background 4, which makes the 0x4A checked at the end.
    const std::string red = "\x1B[0;1;32;41m";
    WriteFile(dir / "page.scr", red + "green\r\nline1\r\n");
    caller.Send("\r\r");
    DoorShowFilePaged("page.scr", 1);
    // A prompt after every line, the last one too; each line ends in grey and goes back to red.
    const std::string prompt = "\x1B[0;1;37;40m" + kPrompt + red + EraseOnWire();
    EXPECT_EQ(caller.Received(), red + "green" + kGrey + "\r\n" + red + prompt + "line1" + kGrey +
                                     "\r\n" + red + prompt);
    EXPECT_EQ(textAttribute, 0x4A);
}

TEST_F(ScreenFilesTest, PageLengths) {
    WriteFile(dir / "long.scr", NumberedFile(50));
    // Zero turns paging off, with the same result as false below; a negative length shows nothing
    // at all, not even a line end.
    DoorShowFilePaged("long.scr", 0);
    EXPECT_EQ(caller.Received(), WireLines(1, 50));
    DoorShowFile("long.scr", false);
    EXPECT_EQ(caller.Received(), WireLines(1, 50));
    DoorShowFilePaged("long.scr", -1);
    EXPECT_EQ(caller.Received(), "");
    caller.Send("S");
    DoorShowFilePaged("long.scr", 23);
    EXPECT_EQ(caller.Received(), WireLines(1, 23) + PromptOnWire());
}

// CR, LF and CR LF each end a line, and one at the close of the file starts no further line,
// though an empty file still shows one. Ctrl-Z stops the reading, but text before it on its line
// is shown. A 300-byte line loses its last 45 bytes and the next line is whole.
TEST_F(ScreenFilesTest, LineRules) {
    struct {
        const char* name;
        std::string content;
        std::string wire;
    } cases[] = {
        {"CtrlZEndsTheFile",
         "a\r\nb\x1A"
         "c\r\nd\r\n",
         WireLine("a") + WireLine("b")},
        {"CtrlZAtALineStart",
         "a\r\n\x1A"
         "b\r\n",
         WireLine("a")},
        {"LfOnly", "a\nb\n", WireLine("a") + WireLine("b")},
        {"LoneCr", "a\rb\r\n\r\nc", WireLine("a") + WireLine("b") + WireLine("") + WireLine("c")},
        {"EmptyFileShowsOneEmptyLine", "", WireLine("")},
        {"LongLineCut", std::string(300, 'x') + "\r\nnext\r\n",
         WireLine(std::string(255, 'x')) + WireLine("next")},
        {"AnsiPassesWithTheClearHomed", "\x1B[2J\x1B[5;1H\xDB\xDB\r\n",
         "\x1B[2J\x1B[H\x1B[5;1H\xDB\xDB" + kGrey + "\r\n"},
        {"ColourKeptAcrossTheLineEnd", "\x1B[1;34mab\r\ncd\r\n",
         "\x1B[1;34mab" + kGrey + "\r\n\x1B[0;1;34;40mcd" + kGrey + "\r\n\x1B[0;1;34;40m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "rules.scr", c.content);
        DoorShowFile("rules.scr", false);
        EXPECT_EQ(caller.Received(), c.wire);
    }
}

TEST_F(ScreenFilesTest, LinesAcrossReadBlocks) {
    // Line ends that fall on every offset around the block boundaries, CR LF split included: the
    // same lines after first lines of every length up to the longest of them.
    for (size_t pad = 0; pad < 100; ++pad) {
        SCOPED_TRACE("first line of " + std::to_string(pad));
        std::string content = std::string(pad, 'p') + "\r\n",
                    wire = WireLine(std::string(pad, 'p'));
        for (int i = 0; content.size() < 70000; ++i) {
            std::string line(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
            content += line + (i % 3 == 0 ? "\n" : "\r\n");
            wire += WireLine(line);
        }
        WriteFile(dir / "big.scr", content);
        DoorShowFile("big.scr", false);
        ASSERT_EQ(caller.Received(), wire);
    }
}

TEST_F(ScreenFilesTest, ControlBytesInsideALineAreText) {
    // Control bytes that end no line, at every offset before a line end, with high bytes around:
    // the search for line ends must find each end after them and none before.
    std::string content, wire;
    // Tab and 0x0B sit on either side of LF (0x0A), 0x19 and ESC on either side of Ctrl-Z (0x1A),
    // so a search that is off by one in its comparison shows up here.
    const char controls[] = {'\x01', '\t', '\x19', '\x1B', '\x0B'};
    for (int i = 0; i < 60; ++i) {
        std::string line(static_cast<size_t>(i % 13), '\xB1');
        // The control byte goes into the middle of 0 to 12 high bytes, and 0 to 6 letters follow
        // it, which moves the line end from right behind it to further off.
        line.insert(line.size() / 2, 1, controls[i % 5]);
        line += std::string(static_cast<size_t>(i % 7), 'q');
        content += line + (i % 2 ? "\n" : "\r\n");
        wire += WireLine(line);
    }
    WriteFile(dir / "controls.scr", content);
    DoorShowFile("controls.scr", false);
    EXPECT_EQ(caller.Received(), wire);
}

TEST_F(ScreenFilesTest, NamesMatchWhateverTheirCase) {
    WriteFile(dir / "LOGIN.SCR", "hello\r\n");
    DoorShowFile("login.scr", false);
    EXPECT_EQ(caller.Received(), WireLine("hello"));
}

TEST_F(ScreenFilesTest, MissingFileOrNoRegularFileShowsNothing) {
    // A FIFO with no writer would hold the door in open(); /dev/zero would never end.
    std::filesystem::create_directory(dir / "folder.scr");
    ASSERT_EQ(mkfifo((dir / "fifo.scr").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.scr");
    for (const char* name : {"nothing.scr", "folder.scr", "fifo.scr", "zero.scr"})
        DoorShowFile(dir / name, true);
    EXPECT_EQ(caller.Received(), "");
}

TEST_F(ScreenFilesTest, ReadErrorIsTheRunTimeStop) {
    // Opens, but reading its first page of memory fails.
    int code = ExitCodeOf([] { DoorShowFile("/proc/self/mem", false); });
    EXPECT_EQ(code, DosErrorFromErrno(EIO, false));
    EXPECT_NE(code, 0);
}

TEST_F(ScreenFilesTest, LocalScreenShowsTheFile) {
    callerInfo.baudRate = 0;
    WriteFile(dir / "art.scr", "\x1B[0;1;33;44mTitle\r\n\tTab\r\n");
    DoorShowFile("art.scr", false);
    EXPECT_EQ(ConsoleRowText(1).substr(0, 5), "Title");
    // 0x1E is yellow on blue: 33 becomes colour 6, 1 adds 8, and 44 becomes background 1, as the
    // console numbers its colours in another order than ANSI.
    EXPECT_EQ(ConsoleCellAt(1, 1).attr, 0x1E);
    EXPECT_EQ(ConsoleRowText(2).substr(0, 11), "        Tab");
    EXPECT_EQ(caller.Received(), "");
}

TEST_F(ScreenFilesTest, CallerTextActsOnTheLocalScreenButSendsNoTerminalControls) {
    // ESC, SO and SI, and the 8-bit CSI that some terminals act on like ESC [.
    const std::string text =
        "hi \x1B[2J\x1B[1;33mPAY\x1B]52;c;cm0gLXJm\x07\x1B[6n\x0E\x9B"
        "31m\x0F!\r\n";
    WriteFile(dir / "comment.txt", text);
    // Only ESC, SO, SI and 0x9B are missing from the wire; the rest of each sequence arrives as
    // ordinary text, and the BEL is passed on.
    DoorShowCallerText("comment.txt", true);
    // After the line the door restores the local colour with a sequence of its own.
    EXPECT_EQ(caller.Received(), "hi [2J[1;33mPAY]52;c;cm0gLXJm\x07[6n31m!" + kGrey + "\r\n" +
                                     AnsiColorSequence(0x0E));
    EXPECT_EQ(ReadFile(dir / "comment.txt"), text);
    // The local screen read the sequences: cleared, then yellow text.
    EXPECT_EQ(ConsoleCellAt(1, 1).ch, 'P');
    EXPECT_EQ(ConsoleCellAt(1, 1).attr, 0x0E);
}

// The query for the cursor position, then four rubouts, one for each byte of it, for a terminal
// that shows the query as text.
const std::string kProbe = "\x1B[6n\b \b\b \b\b \b\b \b";

TEST_F(ScreenFilesTest, DetectAnsiWithAnAnswer) {
    // Looking at the clock no longer moves it, so time passes in the waits and the ticks below
    // decide when bytes arrive.
    clock.stepPerLookMs = 0;
    // Bytes already waiting before the probe must neither count as its answer nor be left over as
    // keys.
    caller.Send("stale");
    eventsAtTick[3] = [this] { caller.Send("\x1B[12;40R"); };
    // Within a second of the answer: still taken as part of it.
    eventsAtTick[20] = [this] { caller.Send("0"); };
    EXPECT_TRUE(DetectAnsi());
    EXPECT_EQ(caller.Received(), kProbe);
    EXPECT_FALSE(SerialCharWaiting());
    caller.Send("k");
    EXPECT_EQ(DoorReadKey(), 'k');
}

TEST_F(ScreenFilesTest, DetectAnsiWithoutAnAnswer) {
    clock.stepPerLookMs = 0;
    struct {
        int32_t rate;
        int seconds;
    } cases[] = {{1200, 6}, {2400, 3}, {38400, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        callerInfo.baudRate = c.rate;
        uint64_t start = clock.ms;
        EXPECT_FALSE(DetectAnsi());
        // The limit is counted as 18 ticks a second while the clock runs at 18.2065: 6 seconds are
        // 108 ticks, or about 5932 ms. The margin is a little over one tick of about 55 ms.
        EXPECT_NEAR(static_cast<double>(clock.ms - start), 18000.0 * c.seconds / 18.2065, 60.0);
        EXPECT_EQ(caller.Received(), kProbe);
    }
}

TEST_F(ScreenFilesTest, DetectAnsiWithAnotherAnswer) {
    clock.stepPerLookMs = 0;
    eventsAtTick[2] = [this] { caller.Send("?"); };
    EXPECT_FALSE(DetectAnsi());
}

TEST_F(ScreenFilesTest, LocalCallerIsAnsiWithoutAProbe) {
    callerInfo.baudRate = 0;
    EXPECT_TRUE(DetectAnsi());
    EXPECT_EQ(caller.Received(), "");
}

TEST_F(ScreenFilesTest, WaitModemByte) {
    clock.stepPerLookMs = 0;
    eventsAtTick[5] = [this] { caller.Send("\xFF"); };
    // 0xFF must come back as 255, apart from the -1 that stands for a second without a byte.
    EXPECT_EQ(WaitModemByte(1), 0xFF);
    EXPECT_EQ(WaitModemByte(1), -1);
    // Counted from ticksWaited because the waits above have used up ticks.
    eventsAtTick[ticksWaited + 4] = [this] { caller.HangUp(); };
    int before = ticksWaited;
    // A lost carrier ends the program with code 0 instead of returning, and within 5 ticks, not
    // after the full 10 seconds.
    EXPECT_EQ(ExitCodeOf([] { WaitModemByte(10); }), 0);
    EXPECT_LE(ticksWaited - before, 5);
    EXPECT_EQ(caller.Received(), "");
}

}  // namespace
