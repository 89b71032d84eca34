/*
 * Runs the whole setup program in the test process, with a scripted console as its keyboard and
 * screen, and checks the exit code, the two files written, the screens drawn and the palette
 * fades. A test hands its answers to Run, the program polls the console for keys, and the console
 * feeds one answer per poll while it keeps copies of the screen for later checks. Files are read
 * and written by relative name, so each case that needs a fresh start makes its own TempDir. The
 * palette tests add a recording device to the same fixture.
 */
#include "setup/setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "door/term/console.h"
#include "platform/palette.h"
#include "setup/setup_exit.h"
#include "setup/setup_files.h"
#include "test_support.h"

namespace {

const std::string kMarker = "\xC4\xC4\xC4\xC4\xC4\xC4";

// Thrown by PollKeys when the script has run dry, so a run that asks one question too many ends
// the test instead of polling forever.
struct OutOfAnswers {};

// A file in the current directory.
void WriteHere(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the program under test opens it.
    std::ofstream(name, std::ios::binary) << bytes;
}

// Types one answer (and Enter) each time the program starts to read a line, and keeps the screen
// as it was at that moment; every screen shown is kept too.
// The first look at the keyboard finds the keys typed ahead during the title.
struct ScriptedConsole : ConsoleBackend {
    // Answers not yet typed. What is left after a run shows how far the program got, so tests
    // check whether it is empty.
    std::deque<std::string> answers;
    std::string typedAhead;
    bool typedAheadTaken = false;
    // One entry for each answer typed, refused ones included. As long as nothing is refused, the
    // index is the number of the question: 0 to 4 for door.cfg, 5 to 17 for sysop.ctl.
    std::vector<ConsoleScreen> atQuestion;
    std::vector<ConsoleScreen> presented;
    int shutdowns = 0;
    void Present(const ConsoleScreen& screen) override { presented.push_back(screen); }
    void PollKeys(std::deque<uint8_t>& out) override {
        if (!typedAheadTaken) {
            // The first poll is used up even when nothing was typed ahead, so no scripted answer
            // can be lost to the title.
            typedAheadTaken = true;
            for (unsigned char c : typedAhead) out.push_back(c);
            return;
        }
        // Checked before the screen is kept, so atQuestion has no entry for a question that got no
        // answer.
        if (answers.empty()) throw OutOfAnswers{};
        atQuestion.push_back(ConsoleScreenInOrder());
        for (unsigned char c : answers.front()) out.push_back(c);
        // Enter follows whatever the script holds, so "" means Enter alone and "\x1b" means Esc
        // and then Enter.
        out.push_back('\r');
        answers.pop_front();
    }
    int InputFd() const override { return -1; }
    void Beep() override {}
    void Suspend() override {}
    void Resume() override {}
    void Shutdown() override { ++shutdowns; }
    bool HasTerminal() const override { return true; }
};

// Column and row count from 1, as in the tests' tables, while cells counts from 0. The text stops
// at the right edge: a length of 5 from column 79 gives two characters, so a text that runs off
// the row fails the comparison instead of reading past the cells.
std::string TextAt(const ConsoleScreen& s, int column, int row, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && column - 1 + static_cast<int>(i) < kConsoleColumns; ++i)
        text.push_back(static_cast<char>(s.cells[row - 1][column - 1 + i].ch));
    return text;
}

std::string RowText(const ConsoleScreen& s, int row) {
    return TextAt(s, 1, row, kConsoleColumns);
}

int Foreground(const ConsoleScreen& s, int column, int row) {
    // The low four bits of the attribute are the foreground and the next three the background; the
    // top bit is dropped by both helpers. An attribute of 0x1F gives foreground 15 and background
    // 1.
    return s.cells[row - 1][column - 1].attr & 0x0F;
}
int Background(const ConsoleScreen& s, int column, int row) {
    return (s.cells[row - 1][column - 1].attr >> 4) & 7;
}

// Gives the foreground of the six marker cells from left to right, so that one comparison covers
// both the colours and their order.
std::vector<int> MarkerColors(const ConsoleScreen& s, int column, int row) {
    std::vector<int> colors;
    for (int i = 0; i < 6; ++i) colors.push_back(Foreground(s, column + i, row));
    return colors;
}

const std::vector<std::string> kDoorCfgTyped = {"gap", "C:\\BBS\\", "The Board", "Sam Sysop",
                                                "38400"};
// The third answer is a small y on purpose: the file must get a capital Y, which is the one
// difference from kSysopCtlWritten.
const std::vector<std::string> kSysopCtlTyped = {"Sam Sysop", "Y", "y", "20", "30", "NONE", "Y",
                                                 "N",         "N", "Y", "N",  "Y",  "15"};
const std::vector<std::string> kSysopCtlWritten = {"Sam Sysop", "Y", "Y", "20", "30", "NONE", "Y",
                                                   "N",         "N", "Y", "N",  "Y",  "15"};

// Builds the expected bytes of a file: each line ends in CR LF, the last one too.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// Shared ground for the runs: a temporary directory, a clock that makes delays pass at once, and
// the scripted console. The console and palette hooks are plain pointers that outlive a single
// run, so SetUp and TearDown must set and clear them in pairs.
class SetupRun : public ::testing::Test {
  protected:
    TempDir dir;
    FakeClock clock;
    ScriptedConsole screen;

    void SetUp() override {
        clock.stepPerLookMs = 1000000;  // every delay is over at once
        ConsoleUseBackend(&screen);
        // Plain runs have no palette device; SetupPalette puts its own in after this.
        PaletteUseDevice(nullptr);
    }
    void TearDown() override {
        // The backend is a member of this fixture, so the pointer has to be taken back before the
        // member is destroyed.
        ConsoleUseBackend(nullptr);
        PaletteUseDevice(nullptr);
    }

    // Starts one run with a new script. Leftover answers are replaced and the typed-ahead keys are
    // offered again, but atQuestion and presented keep growing, so a test that runs more than once
    // and looks up questions by index must clear atQuestion first.
    int Run(std::vector<std::string> typed) {
        screen.answers.assign(typed.begin(), typed.end());
        screen.typedAheadTaken = false;
        return SetupRunOnConsole();
    }
    // Joins the two lists in the order the program asks: all of door.cfg, then all of sysop.ctl.
    static std::vector<std::string> Answers(std::vector<std::string> doorCfg,
                                            std::vector<std::string> sysopCtl) {
        doorCfg.insert(doorCfg.end(), sysopCtl.begin(), sysopCtl.end());
        return doorCfg;
    }
    int FullRun() { return Run(Answers(kDoorCfgTyped, kSysopCtlTyped)); }
};

TEST_F(SetupRun, FullRunWritesBothFilesAsTyped) {
    EXPECT_EQ(FullRun(), 0);
    EXPECT_EQ(ReadFile("door.cfg"), "gap\r\nC:\\BBS\\\r\nThe Board\r\nSam Sysop\r\n38400\r\n");
    EXPECT_EQ(ReadFile("sysop.ctl"), Lines(kSysopCtlWritten));
    // An empty script proves that every answer was asked for; one question too many would have
    // thrown OutOfAnswers.
    EXPECT_TRUE(screen.answers.empty());
    EXPECT_GE(screen.shutdowns, 1);
}

TEST_F(SetupRun, EmptyTextAnswersGiveEmptyLines) {
    std::vector<std::string> sysopCtl = kSysopCtlTyped;
    // Places 0 and 5 are the sysop's name and the new user password, free text that may be empty.
    // The two names in door.cfg are left empty as well.
    sysopCtl[0] = sysopCtl[5] = "";
    EXPECT_EQ(Run(Answers({"GAP", "/srv/bbs", "", "", "0"}, sysopCtl)), 0);
    EXPECT_EQ(ReadFile("door.cfg"), "GAP\r\n/srv/bbs/\r\n\r\n\r\n0\r\n");
    std::vector<std::string> written = kSysopCtlWritten;
    written[0] = written[5] = "";
    EXPECT_EQ(ReadFile("sysop.ctl"), Lines(written));
}

TEST_F(SetupRun, SecondRunReplacesBothFiles) {
    // Both old files are longer than the new ones, six lines against five and twenty against
    // thirteen, so any old bytes left behind the new text would show up in the comparison.
    WriteHere("DOOR.CFG", "old\r\nold\r\nold\r\nold\r\n1\r\nsixth line of an old file\r\n");
    WriteHere("sysop.ctl", Lines(std::vector<std::string>(20, "leftover line that is long")));
    EXPECT_EQ(FullRun(), 0);
    // The existing file keeps its spelling, as a DOS name would.
    EXPECT_EQ(ReadFile("DOOR.CFG"), "gap\r\nC:\\BBS\\\r\nThe Board\r\nSam Sysop\r\n38400\r\n");
    // No second door.cfg beside it, and no temporary file left over.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DOOR.CFG", "sysop.ctl"}));
    EXPECT_EQ(ReadFile("sysop.ctl"), Lines(kSysopCtlWritten));
}

// Every refused answer is asked for again at its place, with the hint below; nothing is written
// until the door can use every line.
TEST_F(SetupRun, AnswersTheDoorCannotUseAreAskedAgain) {
    // One question is answered differently in each case while the other seventeen get the usual
    // answers. A case with a single typed line is accepted at once and therefore has no hint.
    struct Case {
        int question;                    // 0-4 door.cfg, 5-17 sysop.ctl
        std::vector<std::string> typed;  // the lines typed there, the last one taken
        std::string line;                // what the file gets
        std::string hint;                // the hint shown after the first refusal
    } cases[] = {
        {0, {" GAP"}, "GAP", ""},
        {0, {"QBBS", "", "door32"}, "door32", "Type one of GAP, PCB, SF, RBBS, WC, TRIBBS"},
        {1,
         {"", "  ", "/srv/bbs/node1"},
         "/srv/bbs/node1/",
         "Type the full path of the board's drop-file directory."},
        {1, {"C:\\BBS"}, "C:\\BBS\\", ""},
        {1, {" /srv/bbs/ "}, "/srv/bbs/", ""},
        {4, {"19200 baud"}, "19200", ""},
        {4, {"  007"}, "7", ""},
        {4, {"+9600"}, "9600", ""},
        {4, {"", "   ", "2400"}, "2400", "Type 0, or the rate your port is locked at"},
        {4, {"fast", "19,200", "2147483648", "-", "-5", "19200baud", "0"}, "0", "Type 0, or the"},
        {4, {"2147483647"}, "2147483647", ""},
        {6, {"yes", "", "y"}, "Y", "Type Y for yes or N for no."},
        {6, {" n "}, "N", ""},
        {8, {"twenty", "", "32768", "-1", "20 levels"}, "20", "Type a security level, a whole"},
        {9, {"32767"}, "32767", ""},
        {17, {"", "x", "15"}, "15", "Type the minutes, a whole number from 0 to 32767."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.back());
        TempDir own;  // no earlier files: Enter is an empty answer
        std::vector<std::string> all = Answers(kDoorCfgTyped, kSysopCtlTyped);
        // Swaps the usual answer for the whole list of tries. For {"", "   ", "2400"} at question
        // 4, "38400" goes out and three lines come in, which makes 20 answers in all.
        all.erase(all.begin() + c.question);
        all.insert(all.begin() + c.question, c.typed.begin(), c.typed.end());
        // Without this, screens from the case before would shift the indexes used below.
        screen.atQuestion.clear();
        ASSERT_EQ(Run(all), 0);
        std::vector<std::string> cfg = {"gap", "C:\\BBS\\", "The Board", "Sam Sysop", "38400"};
        std::vector<std::string> ctl = kSysopCtlWritten;
        (c.question < 5 ? cfg[c.question] : ctl[c.question - 5]) = c.line;
        EXPECT_EQ(ReadFile("door.cfg"), Lines(cfg));
        EXPECT_EQ(ReadFile("sysop.ctl"), Lines(ctl));
        if (c.typed.size() < 2) continue;
        // The second try: the same place, the typing wiped, the hint on the info rows.
        const ConsoleScreen& first = screen.atQuestion[c.question];
        const ConsoleScreen& again = screen.atQuestion[c.question + 1];
        EXPECT_EQ(again.cursorColumn, first.cursorColumn);
        EXPECT_EQ(again.cursorRow, first.cursorRow);
        // The cursor position counts from 0 and TextAt from 1, hence the + 1. Five blank cells
        // where the typing began show that the refused answer is gone.
        EXPECT_EQ(TextAt(again, first.cursorColumn + 1, first.cursorRow + 1, 5), "     ");
        // The hint has its own place in each half of the program: row 14 from column 17 for
        // door.cfg, row 13 from column 7 for sysop.ctl.
        int hintRow = c.question < 5 ? 14 : 13, hintColumn = c.question < 5 ? 17 : 7;
        EXPECT_EQ(TextAt(again, hintColumn, hintRow, c.hint.size()), c.hint);
    }
}

// With both files there, each question shows what its line holds and Enter keeps it; a line the
// door could not use is shown too, but Enter does not keep it.
TEST_F(SetupRun, EnterKeepsTheCurrentValues) {
    const std::vector<std::string> cfg = {"gap", "/srv/bbs/node1/", "Old Board", "Old Sysop",
                                          "19200"};
    std::vector<std::string> ctl = kSysopCtlWritten;
    ctl[5] = "";  // an empty password stays empty
    WriteHere("door.cfg", Lines(cfg));
    WriteHere("sysop.ctl", Lines(ctl));
    // Eighteen times Enter: five questions for door.cfg and thirteen for sysop.ctl.
    ASSERT_EQ(Run(std::vector<std::string>(18, "")), 0);
    EXPECT_EQ(ReadFile("door.cfg"), Lines(cfg));
    EXPECT_EQ(ReadFile("sysop.ctl"), Lines(ctl));
    const std::string shown = "Now: /srv/bbs/node1/   (Enter keeps it)";
    EXPECT_EQ(TextAt(screen.atQuestion[1], 17, 13, shown.size()), shown);
    // Index 5 + 3 is the fourth sysop.ctl question, whose line holds 20.
    EXPECT_EQ(TextAt(screen.atQuestion[5 + 3], 7, 12, 13), "Now: 20   (En");

    // One setting changed is one answer; a line the door cannot use must be answered.
    WriteHere("door.cfg", Lines({"GAP ", "/srv/bbs", "B", "S", "fast"}));
    // A small y is taken when typed but not when it is only kept from the file, so Enter is
    // refused at this question.
    ctl[2] = "y";
    WriteHere("sysop.ctl", Lines(ctl));
    // Eighteen questions and two refused Enters make 20 lines. The refused rate is at 4 and its
    // answer at 5, so sysop.ctl starts at 6; its third question is refused at 8 and answered at 9,
    // which moves its seventh question to 6 + 1 + 6 = 13.
    std::vector<std::string> typed(20, "");
    typed[5] = "2400";       // the rate, after Enter was refused
    typed[6 + 3] = "Y";      // upgrades, after Enter was refused
    typed[6 + 1 + 6] = "N";  // the disclaimer
    ASSERT_EQ(Run(typed), 0);
    EXPECT_EQ(ReadFile("door.cfg"), Lines({"GAP", "/srv/bbs/", "B", "S", "2400"}));
    ctl[2] = "Y";
    ctl[6] = "N";
    EXPECT_EQ(ReadFile("sysop.ctl"), Lines(ctl));
}

// Ctrl-C anywhere in an answer, or Esc before anything is typed, leaves with 130 and writes
// nothing more; Esc after typing only clears the line.
TEST_F(SetupRun, CtrlCAndEscLeaveWithoutWriting) {
    struct Case {
        const char* what;
        std::vector<std::string> typed;
        int code;
        // door.cfg is written as soon as its fifth answer is in, so leaving during the sysop.ctl
        // questions still finds it there.
        bool doorCfgWritten;
    } cases[] = {
        {"Ctrl-C at the first question", {"\x03"}, 130, false},
        {"Ctrl-C after typing", {"GAP", "/srv/bbs", "Bo\x03"}, 130, false},
        {"Esc at the start", {"GAP", "\x1b"}, 130, false},
        {"Esc at a sysop.ctl question", Answers(kDoorCfgTyped, {"Sam", "\x1b"}), 130, true},
        {"Esc after typing clears the line",
         Answers({"QBBS\x1bgap", "C:\\BBS\\", "The Board", "Sam Sysop", "38400"}, kSysopCtlTyped),
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        EXPECT_EQ(Run(c.typed), c.code);
        EXPECT_EQ(std::filesystem::exists("door.cfg"), c.doorCfgWritten);
        // sysop.ctl is written only after its last answer, so it exists just for the run that went
        // to the end.
        EXPECT_EQ(std::filesystem::exists("sysop.ctl"), c.code == 0);
        if (c.code == 0) {
            EXPECT_EQ(ReadFile("door.cfg"),
                      Lines({"gap", "C:\\BBS\\", "The Board", "Sam Sysop", "38400"}));
        } else {
            EXPECT_NE(SetupFailureLine().find("left by the sysop"), std::string::npos);
        }
        EXPECT_GE(screen.shutdowns, 1);
    }
}

TEST_F(SetupRun, KeysTypedDuringTheTitleAreNoAnswer) {
    // Letters, Enter and an extended key whose scan code is 3 (not a Ctrl-C).
    screen.typedAhead = std::string(" GAP\r\x00\x03", 7);
    ASSERT_EQ(FullRun(), 0);
    EXPECT_EQ(ReadFile("door.cfg"), "gap\r\nC:\\BBS\\\r\nThe Board\r\nSam Sysop\r\n38400\r\n");
    // A Ctrl-C among them still leaves.
    TempDir own;
    screen.typedAhead = "ab\x03";
    EXPECT_EQ(FullRun(), 130);
    EXPECT_FALSE(std::filesystem::exists("door.cfg"));
}

TEST_F(SetupRun, NoFileBeforeTheLastSysopCtlAnswer) {
    std::vector<std::string> typed = Answers(kDoorCfgTyped, kSysopCtlTyped);
    // With 17 answers the program gets as far as the last question and the console then throws,
    // which freezes the files as they are before that answer.
    typed.pop_back();
    EXPECT_THROW(Run(typed), OutOfAnswers);
    EXPECT_TRUE(std::filesystem::exists(dir / "door.cfg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sysop.ctl"));
}

TEST_F(SetupRun, WriteFailuresStopWithTheDosError) {
    const std::string written = "gap\r\nC:\\BBS\\\r\nThe Board\r\nSam Sysop\r\n38400\r\n";
    const std::string old = "old\r\n";
    // Each case prepares its own directory and then makes a full run that must stop at one of the
    // two files. Files that cannot grow give 101; links to a device and read-only targets give 5.
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and write
        // their old content out themselves.
        void (*prepare)();
        int code;
        // The words "old" and "written" are tags, not file content; the check below turns them
        // into the strings above.
        const char* doorCfgAfter;  // nullptr: door.cfg is a link
        bool sysopCtlAsked;
        // The second case sets this to the size of door.cfg, 43 bytes, so that file just fits.
        // sysop.ctl needs 53 bytes and runs into the limit.
        rlim_t fullAt = RLIM_INFINITY;  // the disk is full once a file has this many bytes
    } cases[] = {
        {"door.cfg on a full disk", [] {}, 101, nullptr, false, 10},
        {"sysop.ctl on a full disk", [] {}, 101, "written", true, written.size()},
        // A device is no file: refused, whoever owns the link.
        {"door.cfg linked to a device", [] { EXPECT_EQ(symlink("/dev/full", "door.cfg"), 0); }, 5,
         nullptr, false},
        {"sysop.ctl linked to a device", [] { EXPECT_EQ(symlink("/dev/full", "sysop.ctl"), 0); }, 5,
         "written", true},
        {"read-only door.cfg",
         [] {
             WriteHere("door.cfg", "old\r\n");
             // The mode is changed after the write, because the file must already hold its old
             // line when it becomes read-only.
             chmod("door.cfg", 0444);
         },
         5, "old", false},
        {"read-only sysop.ctl",
         [] {
             WriteHere("sysop.ctl", "old\r\n");
             chmod("sysop.ctl", 0444);
         },
         5, "written", true},
        {"read-only directory",
         [] {
             WriteHere("door.cfg", "old\r\n");
             // Without write permission on the directory no file can be created or renamed in it,
             // though the old door.cfg stays readable.
             chmod(".", 0555);
         },
         5, "old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        c.prepare();
        {
            // The limit covers the run alone; the inner block ends it before the results are
            // checked.
            FileSizeLimit full(c.fullAt);
            EXPECT_EQ(FullRun(), c.code);
        }
        // Gives write permission back after the read-only directory case, as the temporary
        // directory could not be emptied without it.
        chmod(".", 0755);
        if (c.doorCfgAfter) {
            EXPECT_EQ(ReadFile("door.cfg"), std::string(c.doorCfgAfter) == "old" ? old : written);
        }
        // Nothing of sysop.ctl is asked once door.cfg has failed.
        EXPECT_EQ(screen.answers.empty(), c.sysopCtlAsked);
        // lstat looks at the link itself, so the link to the device is not followed and read. A
        // regular sysop.ctl must still hold the old line; a half-written new one would fail here.
        struct stat st {};
        if (lstat("sysop.ctl", &st) == 0 && !S_ISLNK(st.st_mode)) {
            EXPECT_EQ(ReadFile("sysop.ctl"), old);
        }
    }
}

TEST_F(SetupRun, NoTerminalMeansNoKeyboard) {
    // Takes the scripted console out again, so the run finds no terminal and has to stop before
    // the first question.
    ConsoleUseBackend(nullptr);
    EXPECT_EQ(SetupRunOnConsole(), 100);
    EXPECT_FALSE(std::filesystem::exists(dir / "door.cfg"));
}

TEST_F(SetupRun, DoorCfgQuestionsStandAtTheirPlaces) {
    ASSERT_EQ(FullRun(), 0);
    // The loop below indexes the first five screens, so the test stops here if there are fewer.
    ASSERT_GE(screen.atQuestion.size(), 5u);
    struct Help {
        int column, row;
        std::string text;
    };
    struct Case {
        int column, row;
        std::string prompt;
        // One blank stands between prompt and answer. For the first question the marker takes 6
        // cells and the prompt 25, so 17 + 6 + 25 + 1 = 49.
        int answerColumn, answerRow;
        std::vector<Help> help;
    } cases[] = {
        {17,
         6,
         "Enter your BBS Software: ",
         49,
         6,
         {{5, 9, "TRIBBS, SF (SpitFire), GAP(Door.SYS), WWIV(Chain.TXT), RBBS(Dorinfox.DEF),"},
          {17, 10, "PCB (PCBoard), WC (WildCat!)"}}},
        {3,
         6,
         "Enter the FULL path to your BBS dropfile: ",
         51,
         6,
         {{17, 10, "Example : C:\\TRIBBS\\"}, {17, 11, "Don't forget the trailing '\\' "}}},
        {9, 6, "What is your BBS Name?: ", 40, 6, {}},
        {8, 6, "What is the FULL name of the Sysop?: ", 52, 6, {}},
        {4,
         9,
         "Please enter your locked baud rate: ",
         47,
         9,
         {{17, 10, "ie. 19200, 38400, etc.."}, {17, 11, "Enter a 0 if you don't lock your port"}}},
    };
    for (int q = 0; q < 5; ++q) {
        const Case& c = cases[q];
        const ConsoleScreen& s = screen.atQuestion[q];
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(TextAt(s, c.column, c.row, 6 + c.prompt.size() + 1), kMarker + c.prompt + " ");
        EXPECT_EQ(TextAt(s, 1, c.row, c.column - 1), std::string(c.column - 1, ' '));
        EXPECT_EQ(MarkerColors(s, c.column, c.row), (std::vector<int>{9, 9, 1, 1, 8, 8}));
        EXPECT_EQ(Foreground(s, c.column + 6, c.row), 15);
        EXPECT_EQ(Background(s, c.column, c.row), 0);
        EXPECT_EQ(s.cursorColumn + 1, c.answerColumn);
        EXPECT_EQ(s.cursorRow + 1, c.answerRow);
        for (const Help& h : c.help) EXPECT_EQ(TextAt(s, h.column, h.row, h.text.size()), h.text);
        // The earlier question has scrolled away; the title too.
        int used = 0;
        // Counts the rows that are not blank. Only the question and its help rows may be left, so
        // the first question gives 1 + 2 = 3.
        for (int row = 1; row <= 25; ++row) used += RowText(s, row) != std::string(80, ' ');
        EXPECT_EQ(used, 1 + static_cast<int>(c.help.size()));
    }
}

TEST_F(SetupRun, TitleCyclesThroughTheBrightColours) {
    ASSERT_EQ(FullRun(), 0);
    std::vector<int> seen;
    for (const ConsoleScreen& s : screen.presented) {
        if (TextAt(s, 20, 8, 33) != "HQR Setup version 3.0!  for VORK!") continue;
        int color = Foreground(s, 20, 8);
        // A screen can be shown several times in one colour, so only a change of colour is
        // counted.
        if (seen.empty() || seen.back() != color) seen.push_back(color);
    }
    // Eighty changes are ten rounds through colours 8 to 15; the entry at index 13, for example,
    // must be 8 + 13 % 8 = 13.
    ASSERT_EQ(seen.size(), 80u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 8 + static_cast<int>(i % 8));
}

TEST_F(SetupRun, ClosingBoxHasItsMarkersBothWays) {
    ASSERT_EQ(FullRun(), 0);
    const ConsoleScreen* box = nullptr;
    // The loop does not stop at a match, so box ends up at the last screen that shows the complete
    // text.
    for (const ConsoleScreen& s : screen.presented)
        if (TextAt(s, 20, 13, 42) == "or DOORNAME DOOR.CFG /L to run it locally!") box = &s;
    ASSERT_NE(box, nullptr);
    const char* texts[5] = {"Config File has been written to DOOR.CFG",
                            "To run this door from your BBS software, ",
                            "make a batch file with the following line:", "DOORNAME DOOR.CFG",
                            "or DOORNAME DOOR.CFG /L to run it locally!"};
    for (int i = 0; i < 5; ++i) {
        int row = 9 + i;
        std::string text = texts[i];
        SCOPED_TRACE(text);
        EXPECT_EQ(TextAt(*box, 14, row, 6 + text.size()), kMarker + text);
        EXPECT_EQ(Foreground(*box, 20, row), 15);
        // The longest line has 42 characters from column 20 and ends at column 61, so the right
        // marker begins directly behind it. Its colours run in the opposite order to those on the
        // left.
        EXPECT_EQ(TextAt(*box, 62, row, 6), kMarker);
        EXPECT_EQ(MarkerColors(*box, 14, row), (std::vector<int>{9, 9, 1, 1, 8, 8}));
        EXPECT_EQ(MarkerColors(*box, 62, row), (std::vector<int>{8, 8, 1, 1, 9, 9}));
    }
}

TEST_F(SetupRun, SysopCtlQuestionsAtRowTen) {
    ASSERT_EQ(FullRun(), 0);
    // The exact count also shows that no answer was refused, which the index 5 + i below depends
    // on.
    ASSERT_EQ(screen.atQuestion.size(), 5u + 13u);
    const char* prompts[13] = {
        "Enter Sysop's Name: ",
        "Allow Comments to Sysop? Type Y or N: ",
        "Allow Sec. Level Upgrades? Type Y or N: ",
        "Sec. Level to raise new users to: ",
        "Sec. Level to raise Visiting Sysops to: ",
        "New User Password (NUP)  Type NONE to not use: ",
        "Shall we use the Disclaimer screen? Y/N: ",
        "Compare Entered info vs. Dropfile? Type Y or N: ",
        "Use the Phone Lockout List?  Type Y or N: ",
        "Do you run TRiBBS?  Type Y or N: ",
        "Use Sysop Made Tavrin (SYSDEF.DAT)? Type Y or N: ",
        "Use The VORK Internal Forms?  Type Y or N: ",
        "Time to add when upgrading Visiting Sysops (type 0 if no upgrade): ",
    };
    for (int i = 0; i < 13; ++i) {
        const ConsoleScreen& s = screen.atQuestion[5 + i];
        std::string prompt = prompts[i];
        SCOPED_TRACE(prompt);
        EXPECT_EQ(TextAt(s, 1, 10, 6 + prompt.size()), kMarker + prompt);
        EXPECT_EQ(MarkerColors(s, 1, 10), (std::vector<int>{9, 9, 1, 1, 8, 8}));
        EXPECT_EQ(Foreground(s, 7, 10), 15);
        // Here the answer follows the prompt without an extra blank, unlike in door.cfg: the first
        // prompt has 20 characters, so its answer starts at column 7 + 20 = 27.
        EXPECT_EQ(s.cursorColumn + 1, static_cast<int>(7 + prompt.size()));
        EXPECT_EQ(s.cursorRow + 1, 10);
        // The notice stays for the first question only; each later one has a cleared screen.
        std::string notice = "Now Entering information for your Sysop.CTL file!";
        if (i == 0) {
            EXPECT_EQ(TextAt(s, 1, 1, notice.size()), notice);
            EXPECT_EQ(Foreground(s, 1, 1), 9);
        } else {
            EXPECT_EQ(RowText(s, 1), std::string(80, ' '));
            EXPECT_EQ(RowText(s, 11), std::string(80, ' '));
        }
    }
}

TEST_F(SetupRun, EndScreen) {
    ASSERT_EQ(FullRun(), 0);
    ASSERT_FALSE(screen.presented.empty());
    // The last screen presented is what the sysop is left with when the program ends.
    const ConsoleScreen& s = screen.presented.back();
    const std::string rule(26, '\xC4');
    EXPECT_EQ(TextAt(s, 1, 8, 27), rule + " ");
    EXPECT_EQ(TextAt(s, 1, 9, 25), "SetUp v3.0 for VORK v5.0 ");
    EXPECT_EQ(TextAt(s, 1, 10, 27), rule + " ");
    EXPECT_EQ(Foreground(s, 1, 8), 8);
    EXPECT_EQ(Foreground(s, 1, 9), 3);
    // Column 26 is the last cell of the rule, so the grey has to reach its end.
    EXPECT_EQ(Foreground(s, 26, 10), 8);
    EXPECT_EQ(RowText(s, 10 + 1), std::string(80, ' '));
    EXPECT_EQ(RowText(s, 7), std::string(80, ' '));
}

// A palette that records what it is told.
struct FakePalette : PaletteDevice {
    bool capable = true;
    int colors = 16;
    PaletteColor now[16];
    std::vector<int> sleeps;
    std::vector<std::vector<PaletteColor>> shown;
    int originals = 0;
    // Counts colours set after the palette was given back; any such call would undo the restore.
    int setsAfterOriginal = 0;
    bool Capable() override { return capable; }
    int ColorCount() override { return colors; }
    void SetColor(int index, PaletteColor color) override {
        now[index] = color;
        if (originals) ++setsAfterOriginal;
    }
    // Keeps a copy of all 16 entries, as now goes on changing with the next step.
    void Show() override { shown.emplace_back(now, now + 16); }
    // Notes the delay without waiting, so the fades cost no time and their steps can be compared.
    void Sleep(int ms) override { sleeps.push_back(ms); }
    void RestoreOriginal() override { ++originals; }
};

bool AllBlack(const std::vector<PaletteColor>& p) {
    for (const PaletteColor& c : p)
        if (c.red || c.green || c.blue) return false;
    return true;
}

// Compares all 16 entries with the remembered palette, which is where a finished fade in must
// arrive.
bool IsRemembered(const std::vector<PaletteColor>& p) {
    for (int i = 0; i < 16; ++i) {
        PaletteColor want = PaletteRemembered(i);
        if (p[i].red != want.red || p[i].green != want.green || p[i].blue != want.blue)
            return false;
    }
    return true;
}

class SetupPalette : public SetupRun {
  protected:
    FakePalette palette;
    void SetUp() override {
        // The base has to go first, since it sets the palette device to null and would otherwise
        // remove the one set here.
        SetupRun::SetUp();
        PaletteUseDevice(&palette);
    }
};

TEST_F(SetupPalette, FadesInTheGivenStepsAndRestoresAtTheEnd) {
    ASSERT_EQ(FullRun(), 0);
    // Five fades of kPaletteFadeSteps delays each: in 30, out 45, in 45, out 50, in 50.
    std::vector<int> want;
    for (int ms : {30, 45, 45, 50, 50}) want.insert(want.end(), kPaletteFadeSteps, ms);
    EXPECT_EQ(palette.sleeps, want);
    ASSERT_FALSE(palette.shown.empty());
    EXPECT_TRUE(AllBlack(palette.shown.front()));
    // Each fade in ends on the remembered palette, each fade out on black.
    size_t per = kPaletteFadeSteps + 1;
    for (int fade = 0; fade < 5; ++fade) {
        // Each fade shows its starting state and then one palette per step, hence
        // kPaletteFadeSteps + 1. With 32 steps the first fade would end at index 32 and the second
        // at index 65. Even numbers are fades in, odd ones fades out.
        const auto& last = palette.shown[(fade + 1) * per - 1];
        EXPECT_TRUE(fade % 2 == 0 ? IsRemembered(last) : AllBlack(last)) << "fade " << fade;
    }
    EXPECT_TRUE(IsRemembered(palette.shown.back()));
    EXPECT_EQ(palette.originals, 1);
    EXPECT_EQ(palette.setsAfterOriginal, 0);
    // A second shutdown must do nothing, so the count of restores stays at one.
    PaletteShutdown();
    EXPECT_EQ(palette.originals, 1);
}

TEST_F(SetupPalette, EveryWayOutGivesThePaletteBack) {
    WriteHere("door.cfg", "old\r\n");
    // Leaves at the fifth question, when the palette is already in use; the restore has to happen
    // on this way out too.
    EXPECT_EQ(Run({"GAP", "C:\\", "B", "S", "\x03"}), 130);
    EXPECT_EQ(palette.originals, 1);
    EXPECT_TRUE(IsRemembered(palette.shown.back()));
}

TEST_F(SetupPalette, IncapableTerminalIsLeftAlone) {
    palette.capable = false;
    ASSERT_EQ(FullRun(), 0);
    EXPECT_TRUE(palette.shown.empty());
    // No delays either: a terminal that cannot change its colours is not kept waiting for fades it
    // would not see.
    EXPECT_TRUE(palette.sleeps.empty());
    EXPECT_EQ(palette.originals, 0);
}

TEST_F(SetupPalette, EightColourTerminalFadesItsEight) {
    palette.colors = 8;
    // A mark in an entry above the eight. If the program set colour 12 in spite of the colour
    // count, the mark would be overwritten.
    palette.now[12] = PaletteColor{1, 2, 3};
    ASSERT_EQ(FullRun(), 0);
    EXPECT_EQ(palette.now[12].red, 1);
    EXPECT_EQ(palette.now[7].red, PaletteRemembered(7).red);
}

TEST(PaletteScaled, StepsBetweenBlackAndFull) {
    PaletteColor full{1000, 667, 333};
    struct Case {
        int step;
        PaletteColor want;
    } cases[] = {
        {0, {0, 0, 0}}, {16, {500, 334, 167}}, {32, {1000, 667, 333}}, {40, {1000, 667, 333}}};
    for (const Case& c : cases) {
        PaletteColor got = PaletteScaled(full, c.step, 32);
        EXPECT_EQ(got.red, c.want.red) << c.step;
        EXPECT_EQ(got.green, c.want.green) << c.step;
        EXPECT_EQ(got.blue, c.want.blue) << c.step;
    }
}

// Uses no fixture, and relies on SetupRun::TearDown having removed the scripted console and the
// palette device if such a test ran earlier in this process.
TEST(PaletteHeadless, NothingHappensWithoutATerminal) {
    EXPECT_FALSE(ConsolePaletteCapable());
    InitTPALDriver();
    PaletteFadeIn(1000000);  // would take hours if it waited
    PaletteShutdown();
}

}  // namespace
