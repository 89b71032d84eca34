#include "door/term/chat.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/status_line.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"
#include "door/term/screen_repaint.h"
#include "platform/clock.h"

bool chatActive = false;

namespace {
// The whole local screen as it was when the chat began.
ConsoleScreen chatScreenSave;
}  // namespace

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kSpace = 0x20;

constexpr int kSysopColour = 15;
constexpr int kCallerColour = 11;
constexpr int kSysopFirstRow = 1;
constexpr int kCallerFirstRow = 12;
constexpr int kHalfRows = 10;
constexpr int kRowsKept = 4;
// Characters a row of a half takes; the 80th key wraps.
constexpr int kRowChars = 79;
constexpr int32_t kSecondsPerDay = 86400;

bool CallerIsRemote() {
    return callerInfo.baudRate != 0;
}

// A NUL or a line feed (the second half of some terminals' Enter) would only upset the
// column count, and a form feed would wipe the other side's half.
bool ChatIgnores(uint8_t key) {
    return key == 0 || key == kLineFeed || key == kFormFeed;
}

int HalfFirstRow(int sideColour) {
    return sideColour == kSysopColour ? kSysopFirstRow : kCallerFirstRow;
}

// The characters of columns 1..count of screen rows first..last, read back from the local
// screen, which shows what the caller's terminal shows.
std::string ScreenChars(int first, int last, int count) {
    std::string chars;
    for (int row = first; row <= last; ++row)
        for (int c = 1; c <= count; ++c)
            chars.push_back(static_cast<char>(ConsoleCellAt(c, row).ch));
    return chars;
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A status line that stays current while the chat holds the door.
struct StatusClock {
    int32_t mark = ClockSecondsOfDay(ClockNow());
    void Tick() {
        int32_t now = ClockSecondsOfDay(ClockNow());
        int32_t elapsed = now >= mark ? now - mark : now + kSecondsPerDay - mark;
        if (elapsed > 60) {
            DrawStatusLine(false);
            mark = now;
        }
    }
};

// A carrier gone while keys still arrive is the input layer's end, message and all.
void EndIfCarrierLost() {
    if (CallerIsRemote() && !SerialCarrier()) DoorReadKey();
}

void IdlePass() {
    ConsoleFlush();
    doorWaits.keyPass();
}

struct ChatSide {
    int colour;
    int firstRow;
    int row;
    int column;
    int LastRow() const { return firstRow + kHalfRows - 1; }
};

void NextRow(ChatSide& side) {
    ++side.row;
    side.column = 1;
    if (side.row > side.LastRow()) {
        ChatScrollHalf(side.colour);
        side.row = side.firstRow + kRowsKept;
    }
}

void SplitSideKey(ChatSide& side, uint8_t key) {
    if (key == kReturn || (key == kSpace && side.column == kRowChars)) {
        NextRow(side);
        DoorGotoXY(side.column, side.row);
    } else if (key == kBackspace) {
        if (side.column != 1) {
            DoorWrite("\b \b");
            --side.column;
        }
    } else if (side.column != kRowChars + 1) {
        DoorWrite(std::string(1, static_cast<char>(key)));
        ++side.column;
    } else {
        std::string line = ScreenChars(side.row, side.row, kRowChars);
        std::string carry;
        ChatSplitWord(line, carry, key);
        NextRow(side);
        DoorGotoXY(1, side.row);
        DoorWrite(carry);
        side.column = static_cast<int>(carry.size()) + 1;
    }
}

struct SplitChat {
    ChatSide sysop{kSysopColour, kSysopFirstRow, kSysopFirstRow, 1};
    ChatSide caller{kCallerColour, kCallerFirstRow, kCallerFirstRow, 1};
    const ChatSide* last = nullptr;

    void TakeTurn(const ChatSide& side) {
        if (last == &side) return;
        last = &side;
        DoorSetColor(side.colour, 0);
        DoorGotoXY(side.column, side.row);
    }
};

void DrawSplitScreen() {
    DoorWrite("\x0C");
    DoorGotoXY(1, 11);
    DoorSetColor(14, 0);
    DoorWrite(std::string(80, '\xCD'));
    DoorGotoXY(33, 11);
    DoorWrite("[");
    DoorSetColor(10, 0);
    DoorWrite(" Chat Mode ");
    DoorSetColor(14, 0);
    DoorWrite("]");
    DoorGotoXY(1, 1);
    DoorSetColor(kSysopColour, 0);
}

// Local keys are taken through DoorLocalKey directly: a function key is acted on there and
// the chat goes on at once, so the next key, from whichever side, lands in its own half.
void RunSplitScreen() {
    DrawSplitScreen();
    SplitChat chat;
    StatusClock status;
    for (;;) {
        status.Tick();
        if (ConsoleKeyPressed()) {
            EndIfCarrierLost();
            uint8_t key = static_cast<uint8_t>(DoorLocalKey());
            if (ChatIgnores(key)) continue;
            chat.TakeTurn(chat.sysop);
            if (key == kEscape) return;
            SplitSideKey(chat.sysop, key);
        } else if (CallerIsRemote() && SerialCharWaiting()) {
            EndIfCarrierLost();
            int16_t byte = SerialReadByte();
            if (byte < 0 || ChatIgnores(static_cast<uint8_t>(byte))) continue;
            // The caller cannot end the chat: an Esc is written like any other key.
            chat.TakeTurn(chat.caller);
            SplitSideKey(chat.caller, static_cast<uint8_t>(byte));
        } else {
            // A caller who hangs up while both sides are quiet must still free the node.
            EndIfCarrierLost();
            // Nobody is left to press Esc once the sysop's terminal has gone.
            if (!ConsoleHasTerminal()) return;
            IdlePass();
        }
    }
}

// One key in line mode, from either side; the sysop's Esc is dealt with before.
void LineModeKey(uint8_t key) {
    if (key == kReturn) {
        DoorWriteLn("");
        DoorWriteLn("");
    } else if (key == kSpace || key == kBackspace) {
        DoorWrite(std::string(1, static_cast<char>(key)));
    } else {
        ChatTypeWrapped(key);
    }
}

void RunLineMode() {
    DoorWriteLn("");
    DoorWriteLn("Chat mode entered..........");
    DoorWriteLn("");
    StatusClock status;
    for (;;) {
        if (CallerIsRemote() && !SerialCarrier()) DoorEnd(0);
        status.Tick();
        bool idle = true;
        if (ConsoleKeyPressed()) {
            idle = false;
            uint8_t key = static_cast<uint8_t>(DoorLocalKey());
            if (key == kEscape) {
                DoorWriteLn("");
                DoorWriteLn("Chat mode ended..........");
                ConsoleDelay(1000);
                return;
            }
            if (!ChatIgnores(key)) LineModeKey(key);
        }
        if (CallerIsRemote() && SerialCharWaiting()) {
            idle = false;
            int16_t byte = SerialReadByte();
            if (byte >= 0 && !ChatIgnores(static_cast<uint8_t>(byte)))
                LineModeKey(static_cast<uint8_t>(byte));
        }
        if (idle) {
            if (!ConsoleHasTerminal()) {
                DoorWriteLn("");
                DoorWriteLn("Chat mode ended..........");
                return;
            }
            IdlePass();
        }
    }
}

// Puts back what a chat changed for the rest of the door, also when the door ends from inside
// the chat (F9, a lost carrier).
struct ChatScope {
    bool ansiTakenForChat = false;
    ChatScope() { chatActive = true; }
    ~ChatScope() {
        chatActive = false;
        if (ansiTakenForChat) callerInfo.ansiGraphics = false;
    }
};

}  // namespace

void ChatSplitWord(std::string& line, std::string& carry, uint8_t ch) {
    carry.clear();
    if (ch == kSpace) return;
    size_t space = line.rfind(' ');
    if (space == std::string::npos) {
        DoorWriteLn("");
        carry = std::string(1, static_cast<char>(ch));
        return;
    }
    // From the cursor after the row's last character back to the space.
    DoorWrite(Repeat("\b \b", static_cast<int>(line.size() - space)));
    carry = line.substr(space + 1) + static_cast<char>(ch);
    line.erase(space);
}

void ChatScrollHalf(int sideColour) {
    int first = HalfFirstRow(sideColour);
    int keptFrom = first + kHalfRows - kRowsKept;
    std::string chars = ScreenChars(keptFrom, keptFrom + kRowsKept - 1, 80);
    DoorGotoXY(1, first);
    for (int i = 0; i < kHalfRows; ++i) DoorWriteLn("\x1B[K");
    DoorGotoXY(1, first);
    DoorSetColor(sideColour, 0);
    // Only the characters come back; the half's colour is the side's.
    DoorWrite(chars);
}

void ChatTypeWrapped(uint8_t ch) {
    std::string key(1, static_cast<char>(ch));
    if (ConsoleWhereX() != 80) {
        DoorWrite(key);
        return;
    }
    int screenRow = console.windowTop - 1 + ConsoleWhereY();
    std::string row = ScreenChars(screenRow, screenRow, kRowChars);
    int space = 0;
    for (int c = kRowChars; c >= 2; --c) {
        if (row[c - 1] == ' ') {
            space = c;
            break;
        }
    }
    if (space == 0) {
        DoorWrite(key);
        return;
    }
    int n = kRowChars - space;
    if (n == 0) {
        // The row already ends in a space: writing one more into column 80 would wrap locally
        // before the line end and leave a blank line that the caller's terminal may not show.
        DoorWriteLn("");
    } else {
        DoorWrite(Repeat("\b \b", n));
        DoorWriteLn(" ");
        DoorWrite(row.substr(space));
    }
    DoorWrite(key);
}

void ChatMode() {
    ChatScope scope;
    int column = ConsoleWhereX();
    int row = ConsoleWhereY();
    int foreground = DoorGetForeground();
    int background = DoorGetBackground();
    chatScreenSave = ConsoleSaveScreen();
    // The split screen needs cursor moves and colour; a caller whose terminal answers the ANSI
    // probe gets them for the chat and its repaint, and plain text again afterwards.
    if (!callerInfo.ansiGraphics && DetectAnsi()) {
        callerInfo.ansiGraphics = true;
        scope.ansiTakenForChat = true;
    }
    if (callerInfo.ansiGraphics) {
        RunSplitScreen();
    } else {
        RunLineMode();
    }
    chatActive = false;
    DoorRepaintWindow(chatScreenSave, foreground, background, column, row);
}

void ChatReset() {
    chatActive = false;
}
