#pragma once
// The one fake of the sysop's terminal: a keyboard played from a script and a screen that counts
// (and, when asked, keeps) what it was given to show.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console_backend.h"

struct FakeConsoleBackend : ConsoleBackend {
    // Keys typed ahead, all handed over at the next look for keys.
    std::deque<uint8_t> keys;
    // Lines typed one a look once the keys are gone, each followed by Enter; the screen at that
    // moment is kept in atQuestion.
    std::deque<std::string> answers;
    // Called by a look that finds neither keys nor answers (it may throw to end the run);
    // without it the console simply sees no key.
    std::function<void()> whenOutOfKeys;
    // Keep every picture shown in presented (they are always counted).
    bool keepScreens = false;
    bool hasTerminal = true;

    int presents = 0;
    int beeps = 0;
    int shutdowns = 0;
    ConsoleScreen shown;  // the last picture shown
    std::vector<ConsoleScreen> presented;
    std::vector<ConsoleScreen> atQuestion;

    void Present(const ConsoleScreen& screen) override;
    void PollKeys(std::deque<uint8_t>& out) override;
    int InputFd() const override { return -1; }
    void Beep() override { ++beeps; }
    void Suspend() override {}
    void Resume() override {}
    void Shutdown() override { ++shutdowns; }
    bool HasTerminal() const override { return hasTerminal; }
    void Type(const std::string& text) {
        for (unsigned char c : text) keys.push_back(c);
    }
};
