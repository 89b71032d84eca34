/*
 * Types keys at a fake local keyboard and checks what the sysop's function keys do to the caller's
 * minutes, the status rows, the door window and the bytes sent to the caller. Press queues the
 * bytes and runs the key handler once: ordinary keys come back as they are, handled or ignored
 * extended keys come back as 0. The second fixture adds the shell escape, with a script named by
 * COMSPEC standing in for the shell and a marker file to show whether it ran. Its tests compare
 * the local screen and the caller's stream before and after, including when no shell can be
 * started.
 */
#include "door/runtime/sysop_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "door/runtime/shell_escape.h"
#include "door/runtime/status_line.h"
#include "door/term/chat.h"
#include "door/term/door_output.h"
#include "tests/unit/door_term_fixture.h"

namespace {

std::string Extended(uint8_t scanCode) {
    // An extended key is a NUL followed by its scan code. The NUL needs the counted constructor,
    // since a "\0" literal would make an empty string.
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

struct SysopKeysTest : DoorTermTest {
    void SetUp() override {
        DoorTermTest::SetUp();
        callerInfo.userName = "Jane Doe";
        // Drawn up front, so tests that compare the status rows start from a complete caller view.
        DrawStatusLine(true);
    }
    void TearDown() override {
        // Script sets COMSPEC for the whole process, so it must not outlast the test.
        unsetenv("COMSPEC");
        DoorTermTest::TearDown();
    }
    char Press(const std::string& keys) {
        keyboard.Type(keys);
        return HandleLocalKey();
    }
    static std::string StatusRows() { return ConsoleRowText(24) + "\n" + ConsoleRowText(25); }
    static std::string Field(int row, int column, size_t length) {
        return ConsoleRowText(row).substr(column - 1, length);
    }
};

TEST_F(SysopKeysTest, OrdinaryKeysComeBackUnchanged) {
    // '\xE9' is negative where char is signed, and it must come through unchanged as well.
    for (char key : {'y', '\r', '\x1B', '\xE9'}) {
        EXPECT_EQ(Press(std::string(1, key)), key);
        EXPECT_FALSE(ConsoleKeyPressed());
    }
}

TEST_F(SysopKeysTest, TimeKeysChangeMinutesAndRedrawAtOnce) {
    EXPECT_EQ(Press(Extended(kScanF6)), 0);
    EXPECT_EQ(callerInfo.minutesLeft, 55);
    EXPECT_EQ(Field(25, 66, 14), "Time Left : 55");
    // Four presses of 5 minutes each: 55 + 20 = 75.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Press(Extended(kScanF7)), 0);
    EXPECT_EQ(callerInfo.minutesLeft, 75);
    EXPECT_EQ(Field(25, 66, 14), "Time Left : 75");
}

TEST_F(SysopKeysTest, TakingMoreThanIsLeftShowsANegativeRemainder) {
    callerInfo.minutesLeft = 3;
    Press(Extended(kScanF6));
    EXPECT_EQ(callerInfo.minutesLeft, -2);
    EXPECT_EQ(Field(25, 66, 14), "Time Left : -2");
}

TEST_F(SysopKeysTest, HomeTogglesTheHelpViewOnClearedRows) {
    // Both rows are kept whole, since a second press must bring back exactly this text.
    std::string callerView = StatusRows();
    EXPECT_EQ(Press(Extended(kScanHome)), 0);
    EXPECT_TRUE(statusHelpShown);
    EXPECT_EQ(Field(24, 2, 19), "[F6] Take 5 Minutes");
    EXPECT_EQ(Field(24, 30, 21), "[ALT]+[D] Drop To DOS");
    EXPECT_EQ(Field(25, 30, 15), "[F10] Chat Mode");
    // Nothing of the caller view is left between the fields.
    EXPECT_EQ(StatusRows().find("Jane Doe"), std::string::npos);
    Press(Extended(kScanHome));
    EXPECT_FALSE(statusHelpShown);
    EXPECT_EQ(StatusRows(), callerView);
}

// The help view shows no minutes, so its text stays the same although the time does change.
TEST_F(SysopKeysTest, TimeKeyWithHelpShownRedrawsTheHelpView) {
    Press(Extended(kScanHome));
    std::string help = StatusRows();
    Press(Extended(kScanF6));
    EXPECT_EQ(callerInfo.minutesLeft, 55);
    EXPECT_EQ(StatusRows(), help);
}

TEST_F(SysopKeysTest, F9EndsTheDoorWithCodeZeroAndNoMessage) {
    ConnectCaller();
    keyboard.Type(Extended(kScanF9));
    EXPECT_EQ(ExitCodeOf([] { HandleLocalKey(); }), 0);
    // The caller is connected, so an empty stream shows that nothing was sent on the way out.
    EXPECT_EQ(caller.Received(), "");
}

TEST_F(SysopKeysTest, F10DuringChatDoesNothing) {
    chatActive = true;
    ConsoleGotoXY(5, 5);
    std::string before = WindowText();
    EXPECT_EQ(Press(Extended(kScanF10)), 0);
    EXPECT_EQ(WindowText(), before);
    EXPECT_EQ(ConsoleWhereX(), 5);
}

TEST_F(SysopKeysTest, OtherExtendedKeysAreIgnored) {
    // F1, F5, F8, Up, Left, End, Alt+X.
    const uint8_t others[] = {0x3B, 0x3F, 0x42, 0x48, 0x4B, 0x4F, 0x2D};
    ConsoleGotoXY(3, 4);
    std::string before = WindowText() + StatusRows();
    for (uint8_t scan : others) {
        SCOPED_TRACE(static_cast<int>(scan));
        EXPECT_EQ(Press(Extended(scan)), 0);
        // The scan code must be consumed along with the NUL. Otherwise F1's 0x3B would turn up
        // next as a typed ';'.
        EXPECT_FALSE(ConsoleKeyPressed());
        EXPECT_EQ(callerInfo.minutesLeft, 60);
        EXPECT_FALSE(statusHelpShown);
        EXPECT_FALSE(chatActive);
        EXPECT_EQ(WindowText() + StatusRows(), before);
    }
}

TEST_F(SysopKeysTest, FunctionKeysNeverReachTheReader) {
    // The reader has to get past a key that acts and one that is ignored before it returns 'y'.
    keyboard.Type(Extended(kScanF6) + Extended(0x3B) + "y");
    EXPECT_EQ(DoorReadKey(), 'y');
    EXPECT_EQ(callerInfo.minutesLeft, 55);
}

// The shell escape, with a small script for a shell, on /dev/null for the sysop's terminal.
struct ShellEscapeTest : SysopKeysTest {
    TempDir dir;
    // Exists only once the script has run. It is built from dir, so it must be declared after it.
    std::string marker = dir / "ran";
    // The constructor runs before SetUp and the destructor after TearDown, so the variable covers
    // the whole life of the test.
    ShellEscapeTest() { setenv("TAVRIN_CONSOLE", "/dev/null", 1); }
    ~ShellEscapeTest() override { unsetenv("TAVRIN_CONSOLE"); }

    void Script(const std::string& body) {
        std::string path = dir / "shell.sh";
        WriteFile(path, "#!/bin/sh\n" + body + "\n");
        // Without the execute bit the script could not be started as a program.
        chmod(path.c_str(), 0755);
        setenv("COMSPEC", path.c_str(), 1);
    }
    // A picture in colour on rows 1-23 with the cursor left in the middle.
    void Picture() {
        DoorSetColor(14, 1);
        for (int row = 1; row <= 23; ++row) {
            DoorGotoXY(1, row);
            // Row 1 is all 'B' and row 23 all 'X'. The last row gets only 79 characters, because
            // filling column 80 would scroll the picture up.
            DoorWrite(std::string(row == 23 ? 79 : 80, static_cast<char>('A' + row)));
        }
        // Differs from the picture's colour, 0x0C against 0x1E, so a test can tell whether the
        // current colour was put back or merely left from the repaint.
        DoorSetColor(12, 0);
        DoorGotoXY(10, 7);
    }
};

TEST_F(ShellEscapeTest, ProgramChoice) {
    struct {
        const char* comspec;
        const char* shell;
        std::string program;
    } cases[] = {
        {"/x/cmd", "/bin/bash", "/x/cmd"},
        {"", "/bin/bash", ""},
        {"sh", nullptr, "/bin/sh"},  // a bare name is found along PATH
        // SHELL and /bin/sh are never fall-backs: a caller on the door's terminal would get them.
        {nullptr, "/bin/zsh", ""},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    const char* savedShell = getenv("SHELL");
    // Copied, because the pointer from getenv may no longer hold the old value after setenv.
    std::string shell = savedShell ? savedShell : "";
    const char* savedPath = getenv("PATH");
    std::string path = savedPath ? savedPath : "";
    // The first directory does not exist, so the search for "sh" has to go on to /bin.
    setenv("PATH", "/nonexistent:/bin", 1);
    for (const auto& c : cases) {
        // A null means unset, which is a different case from an empty value.
        c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
        c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
        EXPECT_EQ(ShellProgram(), c.program);
    }
    savedShell ? setenv("SHELL", shell.c_str(), 1) : unsetenv("SHELL");
    savedPath ? setenv("PATH", path.c_str(), 1) : unsetenv("PATH");
}

TEST_F(ShellEscapeTest, RunsTheShellAndRepaintsBothScreens) {
    ConnectCaller();
    Picture();
    // Throws away the bytes of the picture itself, so that the later read holds only what the
    // shell escape sent.
    caller.Received();
    std::string before = WindowText();
    // The script changes its own directory; the door must still be in dir afterwards.
    Script("touch '" + marker + "'; cd /");
    EXPECT_EQ(Press(Extended(kScanAltD)), 0);

    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(std::filesystem::current_path(), dir.path);
    // The local screen is as before, save the last two cells of row 23.
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= (row == 23 ? 78 : 80); ++column) {
            SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
            // WindowText has 81 characters per row, 80 cells and a separator, so row 2 column 1 is
            // at index 81.
            ASSERT_EQ(ConsoleCellAt(column, row).ch, before[(row - 1) * 81 + column - 1]);
            ASSERT_EQ(ConsoleCellAt(column, row).attr, 0x1E);
        }
    }
    // Held an 'X' before. The repaint stops at column 78 and then writes a blank and a backspace,
    // which clears this cell.
    EXPECT_EQ(ConsoleCellAt(79, 23).ch, ' ');
    EXPECT_EQ(ConsoleWhereX(), 10);
    EXPECT_EQ(ConsoleWhereY(), 7);
    EXPECT_EQ(textAttribute, 0x0C);

    std::string wire = caller.Received();
    std::string notice =
        "\x1B[0;1;33;40m\x1B[0;37;40m\r\n\x1B[0;1;33;40mYour sysop has dropped to DOS.....";
    size_t at = wire.find(notice);
    ASSERT_NE(at, std::string::npos) << wire;
    size_t clear = wire.find("\x1B[2J\x1B[H", at);
    ASSERT_NE(clear, std::string::npos);
    // One colour sequence for the whole picture, no line ends, then the cursor put back.
    std::string picture;
    for (int row = 1; row <= 23; ++row)
        picture += std::string(row == 23 ? 78 : 80, static_cast<char>('A' + row));
    // The clear sequence is 7 bytes long. Full rows wrap by themselves at column 80, so no line
    // ends are needed. The final sequence names row 7 before column 10, the reverse of
    // DoorGotoXY(10, 7).
    EXPECT_EQ(wire.substr(clear + 7), "\x1B[0;1;33;44m" + picture + "\x1B[0;1;31;40m \b\x1B[7;10H");
}

TEST_F(ShellEscapeTest, PlainCallerGetsBareCharacters) {
    ConnectCaller();
    callerInfo.ansiGraphics = false;
    ConsoleWrite("hello");
    Script("exit 0");
    Press(Extended(kScanAltD));
    std::string wire = caller.Received();
    EXPECT_EQ(wire.find('\x1B'), std::string::npos) << wire;
    // Without ANSI a form feed clears the caller's screen in place of the escape sequence.
    size_t clear = wire.find('\x0C');
    ASSERT_NE(clear, std::string::npos);
    EXPECT_EQ(wire.substr(0, clear), "\r\nYour sysop has dropped to DOS.....\r\n");
    EXPECT_EQ(wire.substr(clear + 1, 6), "hello ");
    // After the form feed come 22 rows of 80, then 78 cells of row 23, then the blank and
    // backspace: 1760 + 78 + 2 = 1840 bytes. No cursor move follows, as that would need an escape
    // sequence.
    EXPECT_EQ(wire.size(), clear + 1 + 22 * 80 + 78 + 2);
    EXPECT_EQ(wire.substr(wire.size() - 2), " \b");
}

TEST_F(ShellEscapeTest, AShellThatCannotStartStillRepaints) {
    ConnectCaller();
    setenv("COMSPEC", (dir / "no-such-shell").c_str(), 1);
    Picture();
    caller.Received();
    Press(Extended(kScanAltD));
    std::string wire = caller.Received();
    // The notice goes out even though the start fails, so the caller's screen needs the repaint
    // just as after a shell that ran.
    EXPECT_NE(wire.find("Your sysop has dropped to DOS....."), std::string::npos);
    EXPECT_NE(wire.find("\x1B[7;10H"), std::string::npos);
    EXPECT_EQ(ConsoleRowText(1), std::string(80, 'B'));
}

TEST_F(ShellEscapeTest, NoShellWhenTheSysopsTerminalCannotBeOpened) {
    // The shell would get the door's own descriptors, which may be the caller's connection.
    ConnectCaller();
    // Replaces the fixture's /dev/null with a path that does not exist. COMSPEC still names a
    // working script, so only the terminal can be what stops it.
    setenv("TAVRIN_CONSOLE", (dir / "gone-pty").c_str(), 1);
    Script("touch '" + marker + "'");
    Picture();
    Press(Extended(kScanAltD));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(ConsoleRowText(1), std::string(80, 'B'));
}

TEST_F(ShellEscapeTest, ADirectoryThatIsGoneStopsWithError3) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::current_path(dir / "sub");
    // Removes the directory the door was in when the key was pressed, so it cannot return there.
    // The / binds tighter than the +, so the path is joined first.
    Script("rmdir '" + dir / "sub" + "'");
    keyboard.Type(Extended(kScanAltD));
    EXPECT_EQ(ExitCodeOf([] { HandleLocalKey(); }), 3);
    // Leaves the removed directory, which the process would otherwise still have as its current
    // one.
    std::filesystem::current_path(dir.path);
}

TEST_F(ShellEscapeTest, NoShellWithoutALocalTerminal) {
    Script("touch '" + marker + "'");
    ConsoleUseBackend(nullptr);
    ConsoleWindow(1, 1, 80, 23);
    ConsoleWrite("kept");
    // Called directly, since the fake keyboard went away with the backend.
    DoorDropToShell();
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The text and the cursor just behind it are as they were before the call.
    EXPECT_EQ(ConsoleRowText(1).substr(0, 5), "kept ");
    EXPECT_EQ(ConsoleWhereX(), 5);
}

}  // namespace
