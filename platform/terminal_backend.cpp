#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "platform/console_backend.h"
#include "platform/cp437.h"
#include "platform/term_keys.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace {

// Kept outside the backend so the fatal-signal handler can reach them without locks or calls
// that are unsafe in a handler.
volatile sig_atomic_t gTerminalActive = 0;
int gTerminalFd = -1;
struct termios gSavedModes;
char gResetText[512];
size_t gResetLength = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gOldFatal[kFatalCount];

// Signals that end the door in order are handled elsewhere; curses must not take them over.
constexpr int kOrderlySignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void FatalSignal(int signo) {
    if (gTerminalActive) {
        gTerminalActive = 0;
        tcsetattr(gTerminalFd, TCSANOW, &gSavedModes);
        size_t done = 0;
        while (done < gResetLength) {
            ssize_t n = write(gTerminalFd, gResetText + done, gResetLength - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    for (int i = 0; i < kFatalCount; ++i)
        if (kFatalSignals[i] == signo) sigaction(signo, &gOldFatal[i], nullptr);
    raise(signo);
}

// Appends a terminfo string without its padding marks ("$<5>"), which only a delay would honour.
void AppendResetString(const char* capName) {
    const char* text = tigetstr(capName);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
    for (const char* p = text; *p;) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = strchr(p, '>');
            if (close) {
                p = close + 1;
                continue;
            }
        }
        if (gResetLength + 1 >= sizeof gResetText) return;
        gResetText[gResetLength++] = *p++;
    }
}

FILE* gCapabilityOut = nullptr;

int PutCapabilityChar(int ch) {
    return putc(ch, gCapabilityOut);
}

// Straight to the terminal's own stream: putp() would write to standard output, which is not
// the terminal when TAVRIN_CONSOLE names one, and holds it in stdio's buffer until exit.
void SendCapability(const char* capName) {
    const char* text = tigetstr(capName);
    if (gCapabilityOut == nullptr || text == nullptr || text == reinterpret_cast<const char*>(-1))
        return;
    tputs(text, 1, PutCapabilityChar);
    fflush(gCapabilityOut);
}

// xterm sets the eighth bit for Alt+letter by default, which cannot be told from an accented
// letter typed in UTF-8; with meta mode off it sends ESC and the letter, as other terminals do.
void MetaSendsEscape() {
    SendCapability("rmm");
}

// Gives the terminal its default back (xterm's own default is meta mode on).
void MetaDefault() {
    SendCapability("smm");
}

void PrepareResetText() {
    gResetLength = 0;
    // "oc" gives back the terminal's own palette, which the setup program's fades change.
    for (const char* cap : {"sgr0", "op", "oc", "cnorm", "rmkx", "smm", "rmcup"})
        AppendResetString(cap);
}

void InstallFatalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = FatalSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &sa, &gOldFatal[i]);
}

void RemoveFatalHandlers() {
    for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &gOldFatal[i], nullptr);
}

// Curses needs a UTF-8 character type to draw the glyphs; only LC_CTYPE is touched so that
// number formatting and collation stay as the program expects.
void SelectUtf8Locale() {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && strcmp(codeset, "UTF-8") == 0) return;
    setlocale(LC_CTYPE, "C.UTF-8");
}

enum ColourMode { kMono, kColour8, kColour16 };

// How the PC's 16 x 8 colour cells map onto the terminal's colour pairs.
struct ColourPlan {
    ColourMode mode = kMono;
    int pairBase = 1;
    int perRow = 8;
    short PairOf(int fg, int bg) const {
        return static_cast<short>(pairBase + bg * perRow + (fg ^ 7));
    }
};

// 16 colours where the terminal has them and pairs enough, else 8 with bold for the bright
// ones, else none.
ColourPlan ChooseColours() {
    ColourPlan plan;
    if (!has_colors() || start_color() != OK || COLORS < 8) return plan;
    if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
        plan.mode = kColour16;
        plan.perRow = 16;
    } else if (COLOR_PAIRS > 8 * 8) {
        plan.mode = kColour8;
    } else if (COLOR_PAIRS >= 8 * 8) {
        // One pair short: light grey on black, the commonest cell, becomes pair 0.
        plan.mode = kColour8;
        plan.pairBase = 0;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    return plan;
}

void InitColourPairs(const ColourPlan& plan) {
    static constexpr short kCursesColour[8] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                               COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                               COLOR_YELLOW, COLOR_WHITE};
    if (plan.mode == kMono) return;
    // Highest pair first: curses then sizes its pair table once. Growing it later moves the
    // entries its colour lookup still points at, and those lookup nodes are lost.
    for (int slot = 8 * plan.perRow - 1; slot >= 0; --slot) {
        int bg = slot / plan.perRow;
        int fg = (slot % plan.perRow) ^ 7;
        short pair = plan.PairOf(fg, bg);
        if (pair == 0) continue;
        short fgColour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(pair, fgColour, kCursesColour[bg]);
    }
}

// The curses style and colour pair that show one PC attribute.
void StyleOf(const ColourPlan& plan, int attr, attr_t& style, short& pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 7;
    style = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (plan.mode) {
        case kColour16:
            pair = plan.PairOf(fg, bg);
            break;
        case kColour8:
            pair = plan.PairOf(fg & 7, bg);
            if (fg & 8) style |= A_BOLD;
            break;
        case kMono:
            if (fg & 8) style |= A_BOLD;
            if (bg != 0) style |= A_REVERSE;
            break;
    }
}

struct TerminalBackend : ConsoleBackend {
    SCREEN* screen = nullptr;
    FILE* inFile = nullptr;
    FILE* outFile = nullptr;
    bool ownsFiles = false;
    bool suspended = false;
    // The terminal hung up (the sysop's session went away): nothing is drawn or read any more,
    // and the door goes on as if it had never had one.
    bool lost = false;
    TermKeyState keyState;

    // What the terminal shows now, to draw only what changed.
    ConsoleScreen shown;
    bool shownValid = false;
    // A model handed over while the terminal belonged to a child program.
    ConsoleScreen pending;
    bool hasPending = false;
    int cursorState = -1;

    attr_t styleAttr[256] = {};
    short stylePair[256] = {};

    void Present(const ConsoleScreen& model) override {
        if (!screen || lost) return;
        if (suspended) {
            pending = model;
            hasPending = true;
            return;
        }
        Draw(model, false);
    }

    void PollKeys(std::deque<uint8_t>& keys) override {
        if (!screen || suspended || lost) return;
        pollfd p{fileno(inFile), POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            lost = true;
            return;
        }
        // Bounded so that a terminal that never stops sending cannot hold the door here.
        for (int reads = 0; reads < 4096; ++reads) {
            wint_t ch = 0;
            int rc = wget_wch(stdscr, &ch);
            if (rc == ERR) break;
            if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
                if (shownValid) Draw(shown, true);
                continue;
            }
            TermKeyFeed(keyState, rc == KEY_CODE_YES, static_cast<uint32_t>(ch), keys);
        }
        TermKeyEndOfInput(keyState, keys);
    }

    int InputFd() const override { return screen && !lost ? fileno(inFile) : -1; }

    void Beep() override {
        if (screen && !suspended && !lost) beep();
    }

    void Suspend() override {
        if (!screen || suspended) return;
        def_prog_mode();
        MetaDefault();
        endwin();
        suspended = true;
    }

    void Resume() override {
        if (!screen || !suspended) return;
        reset_prog_mode();
        MetaSendsEscape();
        suspended = false;
        // Whatever the child left on the terminal is unknown: everything is drawn again.
        cursorState = -1;
        if (hasPending) {
            hasPending = false;
            Draw(pending, true);
        } else if (shownValid) {
            Draw(shown, true);
        }
    }

    void Shutdown() override {
        if (!screen) return;
        gTerminalActive = 0;
        if (!suspended) {
            MetaDefault();
            endwin();
        }
        delscreen(screen);
        screen = nullptr;
        gCapabilityOut = nullptr;
        tcsetattr(gTerminalFd, TCSANOW, &gSavedModes);
        RemoveFatalHandlers();
        if (ownsFiles) {
            fclose(inFile);
            fclose(outFile);
        }
        inFile = outFile = nullptr;
        gTerminalFd = -1;
        suspended = false;
        shownValid = hasPending = false;
    }

    bool HasTerminal() const override { return screen != nullptr && !lost; }

    void Draw(const ConsoleScreen& model, bool everything) {
        if (everything) clearok(curscr, TRUE);
        int height = LINES < kConsoleRows ? LINES : kConsoleRows;
        int width = COLS < kConsoleColumns ? COLS : kConsoleColumns;
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const ConsoleCell& cell = model.cells[row][col];
                const ConsoleCell& old = shown.cells[row][col];
                if (!everything && shownValid && cell.ch == old.ch && cell.attr == old.attr)
                    continue;
                wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
                cchar_t drawn;
                setcchar(&drawn, glyph, styleAttr[cell.attr], stylePair[cell.attr], nullptr);
                // The bottom right cell reports an error (the cursor cannot advance) but is drawn.
                mvwadd_wch(stdscr, row, col, &drawn);
            }
        }
        shown = model;
        shownValid = true;
        int wanted = model.cursorVisible ? 1 : 0;
        if (wanted != cursorState) {
            curs_set(wanted);
            cursorState = wanted;
        }
        int cursorRow = model.cursorRow < height ? model.cursorRow : height - 1;
        int cursorCol = model.cursorColumn < width ? model.cursorColumn : width - 1;
        wmove(stdscr, cursorRow < 0 ? 0 : cursorRow, cursorCol < 0 ? 0 : cursorCol);
        wrefresh(stdscr);
    }

    void SetUpColours() {
        ColourPlan plan = ChooseColours();
        InitColourPairs(plan);
        for (int attr = 0; attr < 256; ++attr)
            StyleOf(plan, attr, styleAttr[attr], stylePair[attr]);
    }
};

// The terminal's two streams: standard input and output, or the named device opened twice.
bool OpenSysopTerminal(const std::string& device, FILE*& inFile, FILE*& outFile, std::string& why) {
    inFile = stdin;
    outFile = stdout;
    if (device.empty()) {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            why = "standard input and output are not a terminal";
            return false;
        }
        fflush(stdout);
        return true;
    }
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + device + ": " + strerror(errno);
        return false;
    }
    if (!isatty(fd)) {
        close(fd);
        why = device + " is not a terminal";
        return false;
    }
    int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    inFile = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    outFile = fdopen(fd, "w");
    if (inFile && outFile) return true;
    why = "cannot open " + device + ": " + strerror(errno);
    if (inFile)
        fclose(inFile);
    else if (inFd >= 0)
        close(inFd);
    if (outFile)
        fclose(outFile);
    else
        close(fd);
    return false;
}

// curses sets up handlers of its own for the orderly signals; the door's are put back.
SCREEN* NewScreenKeepingSignals(FILE* inFile, FILE* outFile) {
    struct sigaction orderly[std::size(kOrderlySignals)];
    for (size_t i = 0; i < std::size(kOrderlySignals); ++i)
        sigaction(kOrderlySignals[i], nullptr, &orderly[i]);
    SCREEN* screen = newterm(nullptr, outFile, inFile);
    for (size_t i = 0; i < std::size(kOrderlySignals); ++i)
        sigaction(kOrderlySignals[i], &orderly[i], nullptr);
    return screen;
}

TerminalBackend gBackend;
bool gAtExitRegistered = false;

void ShutdownAtExit() {
    gBackend.Shutdown();
}

}  // namespace

void ConsoleTerminalSendCapability(const char* name) {
    SendCapability(name);
}

ConsoleBackend* ConsoleTerminalBackend(const std::string& device, std::string& why) {
    if (gBackend.screen) return &gBackend;
    const char* term = getenv("TERM");
    if (term == nullptr || *term == '\0') {
        why = "TERM is not set";
        return nullptr;
    }

    FILE* inFile = nullptr;
    FILE* outFile = nullptr;
    if (!OpenSysopTerminal(device, inFile, outFile, why)) return nullptr;
    int ttyFd = fileno(inFile);
    tcgetattr(ttyFd, &gSavedModes);

    SelectUtf8Locale();
    SCREEN* screen = NewScreenKeepingSignals(inFile, outFile);

    if (screen == nullptr) {
        why = std::string("unknown terminal type '") + term + "'";
        if (!device.empty()) {
            fclose(inFile);
            fclose(outFile);
        }
        return nullptr;
    }

    gBackend.screen = screen;
    gBackend.inFile = inFile;
    gBackend.outFile = outFile;
    gCapabilityOut = outFile;
    gBackend.ownsFiles = !device.empty();
    gBackend.suspended = false;
    gBackend.keyState = TermKeyState{};
    gBackend.shownValid = gBackend.hasPending = false;
    gBackend.cursorState = -1;

    // The sysop's keyboard is a PC keyboard: Ctrl-C, Ctrl-S and Ctrl-Q are keys like any other.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    MetaSendsEscape();
    nodelay(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // Updates must finish even while keys are coming in; the next one may be long in coming.
    typeahead(-1);
    // Long enough for a function key that reaches us in two pieces over a slow connection.
    set_escdelay(100);
    // Runs of one character go out in full: the repeat request is not understood everywhere
    // the sysop's screen may be watched or recorded.
    repeat_char = nullptr;
    gBackend.SetUpColours();

    gTerminalFd = ttyFd;
    PrepareResetText();
    InstallFatalHandlers();
    gTerminalActive = 1;
    if (!gAtExitRegistered) {
        atexit(ShutdownAtExit);
        gAtExitRegistered = true;
    }
    return &gBackend;
}
