#include "setup/setup.h"

#include <signal.h>
#include <stdio.h>

#include "door/term/console.h"
#include "platform/palette.h"
#include "platform/program_frame.h"
#include "platform/wait.h"
#include "setup/setup_exit.h"
#include "setup/setup_files.h"

namespace {

constexpr int kWhite = 15, kBlack = 0, kLightBlue = 9, kBlue = 1, kDarkGrey = 8, kCyan = 3;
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

void Question(int column, int row, const std::string& prompt) {
    ConsoleGotoXY(column, row);
    WriteMarker();
    ConsoleWrite(prompt);
}

std::string AnswerAt(int column, int row) {
    ConsoleGotoXY(column, row);
    return ConsoleReadLine();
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

// Blank lines are passed over, as the number may still come; anything else must be a number.
int32_t ReadLockedRate(int column, int row) {
    std::string line = AnswerAt(column, row);
    for (;;) {
        int32_t value = 0;
        switch (ParseRateAnswer(line, value)) {
            case RateAnswer::kNumber:
                return value;
            case RateAnswer::kNotANumber:
                SetupRunTimeFailure(106, "invalid numeric format");
            case RateAnswer::kBlank:
                break;
        }
        line = ConsoleReadLine();
    }
}

DoorCfgAnswers AskDoorConfig() {
    DoorCfgAnswers answers;

    Question(17, 6, "Enter your BBS Software: ");
    WriteAt(5, 9, "TRIBBS, SF (SpitFire), GAP(Door.SYS), WWIV(Chain.TXT), RBBS(Dorinfox.DEF),");
    WriteAt(17, 10, "PCB (PCBoard), WC (WildCat!)");
    answers.bbsSoftware = AnswerAt(49, 6);
    ConsoleWriteLn("");
    ScrollClear();

    Question(3, 6, "Enter the FULL path to your BBS dropfile: ");
    WriteAt(17, 10, "Example : C:\\TRIBBS\\");
    WriteAt(17, 11, "Don't forget the trailing '\\' ");
    answers.dropFilePath = AnswerAt(51, 6);
    AfterTextQuestion();

    Question(9, 6, "What is your BBS Name?: ");
    answers.bbsName = AnswerAt(40, 6);
    AfterTextQuestion();

    Question(8, 6, "What is the FULL name of the Sysop?: ");
    answers.sysopFullName = AnswerAt(52, 6);
    AfterTextQuestion();

    Question(4, 9, "Please enter your locked baud rate: ");
    WriteAt(17, 10, "ie. 19200, 38400, etc..");
    WriteAt(17, 11, "Enter a 0 if you don't lock your port");
    answers.lockedBaudRate = ReadLockedRate(47, 9);
    ScrollClear();
    return answers;
}

void ShowClosingBox() {
    const char* const lines[5] = {
        "Config File has been written to DOOR.CFG",   "To run this door from your BBS software, ",
        "make a batch file with the following line:", "DOORNAME DOOR.CFG",
        "or DOORNAME DOOR.CFG /L to run it locally!",
    };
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

const char* const kSysopCtlQuestions[kSysopCtlLines] = {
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

// SIGHUP (the terminal is gone), SIGTERM, SIGINT and SIGQUIT end the program before anything
// more is written. A setup cut short is no success: a hang-up ends as a terminal that went away
// without one does (100), the others with the shell's 128 + signal number.
void SetupSignalHook() {
    uint64_t signals = PlatformTakeSignals();
    if (signals == 0) return;
    if (signals & (uint64_t{1} << SIGHUP)) {
        ConsoleSetNoKeyboardHandler(nullptr);
        SetupRunTimeFailure(100, "no keyboard: the terminal hung up");
    }
    for (int signo : {SIGTERM, SIGINT, SIGQUIT})
        if (signals & (uint64_t{1} << signo)) SetupEnd(128 + signo);
}

}  // namespace

RateAnswer ParseRateAnswer(const std::string& line, int32_t& value) {
    size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') ++start;
    if (start == line.size()) return RateAnswer::kBlank;
    size_t end = start;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ') ++end;
    std::string word = line.substr(start, end - start);
    bool negative = word[0] == '-';
    size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (digits == word.size()) return RateAnswer::kNotANumber;
    int64_t magnitude = 0;
    for (size_t i = digits; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return RateAnswer::kNotANumber;
        magnitude = magnitude * 10 + (word[i] - '0');
        if (magnitude > int64_t{INT32_MAX} + (negative ? 1 : 0)) return RateAnswer::kNotANumber;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return RateAnswer::kNumber;
}

void AskSysopControl() {
    SysopCtlAnswers answers;
    for (int i = 0; i < kSysopCtlLines; ++i) {
        ConsoleGotoXY(1, 10);
        WriteMarker();
        ConsoleWrite(kSysopCtlQuestions[i]);
        answers[i] = ConsoleReadLine();
        if (i + 1 < kSysopCtlLines) ConsoleClear();
    }
    WriteSysopCtl(answers);
}

void SetupMain() {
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
