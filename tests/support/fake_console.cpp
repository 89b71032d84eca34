/*
 * Plays scripted keys into a console and records the pictures it shows; one look yields the
 * waiting keys, else one answer line, else the out-of-keys callback, so answers wait until the
 * keys are gone.
 */
#include "tests/support/fake_console.h"

#include "door/term/console.h"

void FakeConsoleBackend::Present(const ConsoleScreen& screen) {
    ++presents;
    shown = screen;
    if (keepScreens) presented.push_back(screen);
}

void FakeConsoleBackend::PollKeys(std::deque<uint8_t>& out) {
    if (!keys.empty()) {
        out.insert(out.end(), keys.begin(), keys.end());
        keys.clear();
        return;
    }
    if (!answers.empty()) {
        atQuestion.push_back(ConsoleScreenInOrder());
        for (unsigned char c : answers.front()) out.push_back(c);
        out.push_back('\r');
        answers.pop_front();
        return;
    }
    if (whenOutOfKeys) whenOutOfKeys();
}
