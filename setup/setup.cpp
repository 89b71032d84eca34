#include "setup/setup.h"

#include <signal.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "door/term/console.h"
#include "platform/palette.h"
#include "platform/program_frame.h"
#include "platform/wait.h"
#include "setup/setup_answers.h"
#include "setup/setup_exit.h"
#include "setup/setup_files.h"

namespace {

constexpr int kWhite = 15, kBlack = 0, kLightBlue = 9, kBlue = 1, kDarkGrey = 8, kCyan = 3,
              kYellow = 14;
constexpr const char* kMarkerPair = "\xC4\xC4";

void SetColor(int foreground) {
    ConsoleSetForeground(foreground);
    ConsoleSetBackground(kBlack);
}

// Three pairs of rules, bright to dark (or dark to bright when reversed); white text follows.
void WriteMarker(bool reversed = false) {
    const int normal[3] = {kLightBlue, kBlue, kDarkGrey};
    for (int i = 0; i < 3; ++i) {
        SetColor(normal[reversed ? 2 - i : i]);
        ConsoleWrite(kMarkerPair);
    }
    SetColor(kWhite);
}

void WriteAt(int column, int row, const std::string& text) {
    ConsoleGotoXY(column, row);
    ConsoleWrite(text);
}

// The marker is six columns wide, so the prompt starts at column + 6. The answer columns in
// AskDoorConfig count on this: for the drop file, 3 + 6 + 42 prompt characters gives column 51. A
// longer prompt needs its answer column moved too.
void Question(int column, int row, const std::string& prompt) {
    ConsoleGotoXY(column, row);
    WriteMarker();
    ConsoleWrite(prompt);
}

// The fades show what the model holds, so the model reaches the terminal first.
void FadeIn(int stepMs) {
    ConsoleFlush();
    PaletteFadeIn(stepMs);
}

void FadeOut(int stepMs) {
    ConsoleFlush();
    PaletteFadeOut(stepMs);
}

// Line ends that scroll the screen clear, one every 25 ms.
void ScrollClear() {
    for (int i = 0; i < 30; ++i) {
        ConsoleWriteLn("");
        ConsoleDelay(25);
    }
}

void AfterTextQuestion() {
    SetColor(kWhite);
    ConsoleWriteLn("");
    ScrollClear();
}

void ShowTitle() {
    for (int round = 0; round < 10; ++round) {
        for (int color = 8; color <= 15; ++color) {
            ConsoleGotoXY(20, 8);
            SetColor(color);
            ConsoleWrite("HQR Setup version 3.0!  for VORK!");
            ConsoleDelay(20);
        }
    }
    ConsoleDelay(300);
    for (int i = 0; i < 25; ++i) {
        ConsoleWriteLn("");
        ConsoleDelay(100);
    }
}

// Which file the questions on the screen are for, for the message when the sysop leaves.
bool askingSysopCtl = false;

// Ctrl-C, or Esc before anything is typed: the sysop leaves, and nothing more is written.
[[noreturn]] void LeaveWithoutWriting() {
    SetupNoteFailure(askingSysopCtl ? "left by the sysop: sysop.ctl not written"
                                    : "left by the sysop: door.cfg and sysop.ctl not written");
    SetupEnd(130);
}

// Ctrl-C, or Esc before anything is typed, leaves the setup; every other key is the console's
// line editing.
void LeaveOnKey(uint8_t key, const std::string& line) {
    if (key == 3 || (key == 27 && line.empty())) LeaveWithoutWriting();
}

// One answer with the console's line editing (Backspace, Esc to clear, at most 126 characters),
// and the two ways out.
std::string ReadAnswer() {
    return ConsoleReadLine(LeaveOnKey);
}

// Keys pressed during the title are no answer; a Ctrl-C among them still leaves.
void DiscardTypeAhead() {
    std::string keys = ConsoleTakeTypeAhead();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0)
            ++i;  // an extended key and its scan code
        else if (keys[i] == 3)
            LeaveWithoutWriting();
    }
}

void WriteLineAt(int column, int row, int foreground, const std::string& text) {
    ConsoleGotoXY(1, row);
    ConsoleClearEol();
    ConsoleGotoXY(column, row);
    SetColor(foreground);
    size_t room = static_cast<size_t>(kConsoleColumns - column);
    std::string shown = text.substr(0, room);
    // The current value is shown as its glyphs: a control byte in it moves nothing.
    ConsoleWriteGlyphs(reinterpret_cast<const uint8_t*>(shown.data()), shown.size());
    SetColor(kWhite);
}

// Where a question shows the current value and, below it, why an answer was refused.
struct InfoPlace {
    int column, row;
};

// Asks at the answer's place until the answer is one the door can use. With a current value
// (the existing file's line) it is shown, and Enter keeps it, if the door can use it.
std::string Ask(SetupAnswerKind kind, int column, int row, const std::string* current,
                InfoPlace info) {
    if (current)
        WriteLineAt(info.column, info.row, kCyan, "Now: " + *current + "   (Enter keeps it)");
    for (;;) {
        ConsoleGotoXY(column, row);
        std::string typed = ReadAnswer();
        std::string line;
        if (SetupTakeAnswer(kind, typed.empty() && current ? *current : typed, line)) return line;
        WriteLineAt(info.column, info.row + 1, kYellow, SetupAnswerHint(kind));
        // The refused answer is wiped, the rows it wrapped into too.
        int rows = (column - 1 + static_cast<int>(typed.size())) / kConsoleColumns;
        for (int r = 1; r <= rows && row + r < info.row; ++r) {
            ConsoleGotoXY(1, row + r);
            ConsoleClearEol();
        }
        ConsoleGotoXY(column, row);
        ConsoleClearEol();
    }
}

// The lines of an existing file, one a question; none when there is no such file.
struct CurrentValues {
    std::vector<std::string> lines;
    const std::string* At(size_t i) const { return i < lines.size() ? &lines[i] : nullptr; }
};

constexpr InfoPlace kDoorCfgInfo = {17, 13};

DoorCfgAnswers AskDoorConfig() {
    DoorCfgAnswers answers;
    CurrentValues now;
    SetupReadCurrentLines("door.cfg", 5, now.lines);

    Question(17, 6, "Enter your BBS Software: ");
    WriteAt(5, 9, "TRIBBS, SF (SpitFire), GAP(Door.SYS), WWIV(Chain.TXT), RBBS(Dorinfox.DEF),");
    WriteAt(17, 10, "PCB (PCBoard), WC (WildCat!)");
    DiscardTypeAhead();
    answers.bbsSoftware = Ask(SetupAnswerKind::kBbsSoftware, 49, 6, now.At(0), kDoorCfgInfo);
    ConsoleWriteLn("");
    ScrollClear();

    Question(3, 6, "Enter the FULL path to your BBS dropfile: ");
    WriteAt(17, 10, "Example : C:\\TRIBBS\\");
    WriteAt(17, 11, "Don't forget the trailing '\\' ");
    answers.dropFilePath = Ask(SetupAnswerKind::kDirectory, 51, 6, now.At(1), kDoorCfgInfo);
    AfterTextQuestion();

    Question(9, 6, "What is your BBS Name?: ");
    answers.bbsName = Ask(SetupAnswerKind::kText, 40, 6, now.At(2), kDoorCfgInfo);
    AfterTextQuestion();

    Question(8, 6, "What is the FULL name of the Sysop?: ");
    answers.sysopFullName = Ask(SetupAnswerKind::kText, 52, 6, now.At(3), kDoorCfgInfo);
    AfterTextQuestion();

    Question(4, 9, "Please enter your locked baud rate: ");
    WriteAt(17, 10, "ie. 19200, 38400, etc..");
    WriteAt(17, 11, "Enter a 0 if you don't lock your port");
    answers.lockedBaudRate = static_cast<int32_t>(
        std::stol(Ask(SetupAnswerKind::kRate, 47, 9, now.At(4), kDoorCfgInfo)));
    ScrollClear();
    return answers;
}

void ShowClosingBox() {
    const char* const lines[5] = {
        "Config File has been written to DOOR.CFG",   "To run this door from your BBS software, ",
        "make a batch file with the following line:", "DOORNAME DOOR.CFG",
        "or DOORNAME DOOR.CFG /L to run it locally!",
    };
    // The left marker fills columns 14 to 19 and the text starts at 20. The longest lines have 42
    // characters and end at column 61, just before the right marker at 62.
    for (int i = 0; i < 5; ++i) {
        ConsoleGotoXY(14, 9 + i);
        WriteMarker();
        ConsoleWrite(lines[i]);
        ConsoleGotoXY(62, 9 + i);
        WriteMarker(true);
        ConsoleWriteLn("");
    }
}

void ShowEndScreen() {
    const std::string rule(26, '\xC4');
    ConsoleGotoXY(1, 8);
    SetColor(kDarkGrey);
    ConsoleWriteLn(rule);
    SetColor(kCyan);
    ConsoleWriteLn("SetUp v3.0 for VORK v5.0");
    SetColor(kDarkGrey);
    ConsoleWriteLn(rule);
}

struct SysopCtlQuestion {
    const char* prompt;
    SetupAnswerKind kind;
};

const SysopCtlQuestion kSysopCtlQuestions[kSysopCtlLines] = {
    {"Enter Sysop's Name: ", SetupAnswerKind::kText},
    {"Allow Comments to Sysop? Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Allow Sec. Level Upgrades? Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Sec. Level to raise new users to: ", SetupAnswerKind::kLevel},
    {"Sec. Level to raise Visiting Sysops to: ", SetupAnswerKind::kLevel},
    {"New User Password (NUP)  Type NONE to not use: ", SetupAnswerKind::kText},
    {"Shall we use the Disclaimer screen? Y/N: ", SetupAnswerKind::kYesNo},
    {"Compare Entered info vs. Dropfile? Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Use the Phone Lockout List?  Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Do you run TRiBBS?  Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Use Sysop Made Tavrin (SYSDEF.DAT)? Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Use The VORK Internal Forms?  Type Y or N: ", SetupAnswerKind::kYesNo},
    {"Time to add when upgrading Visiting Sysops (type 0 if no upgrade): ",
     SetupAnswerKind::kMinutes},
};

constexpr InfoPlace kSysopCtlInfo = {7, 12};

// SIGHUP (the terminal is gone), SIGTERM, SIGINT and SIGQUIT end the program before anything
// more is written. A setup cut short is no success: a hang-up ends as a terminal that went away
// without one does (100), the others with the shell's 128 + signal number.
void SetupSignalHook() {
    // Taking clears the mask, so the same signal cannot throw again in a later wait.
    uint64_t signals = PlatformTakeSignals();
    if (signals == 0) return;
    if (signals & (uint64_t{1} << SIGHUP)) {
        ConsoleSetNoKeyboardHandler(nullptr);
        SetupRunTimeFailure(100, "no keyboard: the terminal hung up");
    }
    // With several pending, the first in this list decides: SIGTERM and SIGINT together give 143,
    // not 130.
    for (int signo : {SIGTERM, SIGINT, SIGQUIT})
        if (signals & (uint64_t{1} << signo)) SetupEnd(128 + signo);
}

}  // namespace

void AskSysopControl() {
    askingSysopCtl = true;
    SysopCtlAnswers answers;
    CurrentValues now;
    SetupReadCurrentLines("sysop.ctl", kSysopCtlLines, now.lines);
    for (int i = 0; i < kSysopCtlLines; ++i) {
        const SysopCtlQuestion& q = kSysopCtlQuestions[i];
        ConsoleGotoXY(1, 10);
        WriteMarker();
        ConsoleWrite(q.prompt);
        int column = ConsoleWhereX();
        answers[i] = Ask(q.kind, column, 10, now.At(static_cast<size_t>(i)), kSysopCtlInfo);
        if (i + 1 < kSysopCtlLines) ConsoleClear();
    }
    WriteSysopCtl(answers);
}

void SetupMain() {
    askingSysopCtl = false;
    InitTPALDriver();
    ConsoleClear();
    SetColor(kWhite);
    FadeIn(30);

    ShowTitle();
    WriteDoorCfg(AskDoorConfig());
    ShowClosingBox();

    ConsoleDelay(2000);
    FadeOut(45);
    ConsoleDelay(500);
    ConsoleClear();
    FadeIn(45);
    SetColor(kLightBlue);
    ConsoleWriteLn("Now Entering information for your Sysop.CTL file!");
    ConsoleDelay(500);

    AskSysopControl();

    FadeOut(50);
    ConsoleClear();
    FadeIn(50);
    ShowEndScreen();
    ConsoleDelay(1000);
    PaletteRestore();
    PaletteShutdown();
    SetupEnd(0);
}

namespace {

// Removes itself first, so that the console work of the failure stop cannot call it again.
void KeyboardHungUp() {
    ConsoleSetNoKeyboardHandler(nullptr);
    SetupRunTimeFailure(100, "no keyboard: the terminal hung up");
}

void SetupOnConsole() {
    // Without a terminal there is no keyboard to answer from.
    if (!ConsoleHasTerminal())
        SetupRunTimeFailure(100, "no keyboard: standard input is not a terminal");
    ConsoleSetNoKeyboardHandler(KeyboardHungUp);
    SetupMain();
}

// Every way out gives the terminal its own colours and modes back.
void SetupGiveBack() {
    ConsoleSetNoKeyboardHandler(nullptr);
    PlatformSetSignalHook(nullptr);
    PaletteShutdown();
    textAttribute = 7;
    ConsoleShutdown();
}

}  // namespace

int SetupRunOnConsole() {
    SetupClearFailure();
    std::string unexpected;
    int code = ProgramRun(SetupOnConsole, SetupSignalHook, SetupGiveBack, unexpected);
    if (!unexpected.empty()) SetupNoteFailure("unexpected failure: " + unexpected);
    return code;
}

int SetupRunProgram() {
    // The signals are taken before the terminal changes modes.
    PlatformInstallSignals();
    std::string noScreen = ConsoleInit();
    if (!noScreen.empty())
        fprintf(stderr, "tavrin-setup: no local screen (%s); running without one\n",
                noScreen.c_str());
    int code = SetupRunOnConsole();
    // The local screen is gone with the terminal; the reason for a stop stays on standard error.
    if (!SetupFailureLine().empty())
        fprintf(stderr, "tavrin-setup: %s\n", SetupFailureLine().c_str());
    return code;
}
