/*
 * A console backend that draws nothing and yields no keys, with -1 as its input descriptor;
 * callers share one static instance and must not delete it.
 */
#include "platform/console_backend.h"

namespace {

struct HeadlessBackend : ConsoleBackend {
    void Present(const ConsoleScreen&) override {}
    void PollKeys(std::deque<uint8_t>&) override {}
    int InputFd() const override { return -1; }
    void Beep() override {}
    void Suspend() override {}
    void Resume() override {}
    void Shutdown() override {}
    bool HasTerminal() const override { return false; }
};

HeadlessBackend headless;

}  // namespace

ConsoleBackend* ConsoleHeadlessBackend() {
    return &headless;
}
