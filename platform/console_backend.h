#pragma once
// The OS boundary of the local console: where the 80 x 25 cell model is shown and where local
// keys come from. Abstract so it can be replaced by a fake in tests.
#include <cstdint>
#include <deque>
#include <string>

constexpr int kConsoleColumns = 80;
constexpr int kConsoleRows = 25;

struct ConsoleCell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};

struct ConsoleScreen {
    ConsoleCell cells[kConsoleRows][kConsoleColumns];
    int cursorColumn = 0;  // 0-based screen coordinates
    int cursorRow = 0;
    bool cursorVisible = true;
};

struct ConsoleBackend {
    virtual ~ConsoleBackend() = default;
    // Shows the model. Called in batches, never once per byte.
    virtual void Present(const ConsoleScreen& screen) = 0;
    // Moves the keys that have arrived into keys, in PC form: an ordinary key as its byte,
    // an extended key as 0 followed by its scan code. Never blocks.
    virtual void PollKeys(std::deque<uint8_t>& keys) = 0;
    // Descriptor that becomes readable when keys arrive; -1 when there is none.
    virtual int InputFd() const = 0;
    virtual void Beep() = 0;
    // Hands the terminal to a child program (modes restored) and takes it back.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Restores the terminal for good; safe to call more than once.
    virtual void Shutdown() = 0;
    // True when a real terminal is behind it (local keys and a shell are possible).
    virtual bool HasTerminal() const = 0;
};

// A backend with no device: the model is kept, nothing is drawn, no key arrives.
ConsoleBackend* ConsoleHeadlessBackend();

// The terminal backend on the named device ("" for standard input and output). Returns nullptr
// and fills why when the terminal cannot be set up.
ConsoleBackend* ConsoleTerminalBackend(const std::string& device, std::string& why);
// Sends the named terminfo string to the terminal backend's terminal at once; nothing when no
// terminal is set up or it lacks the capability.
void ConsoleTerminalSendCapability(const char* name);
