#pragma once
// Small fixtures shared by the unit tests: a temporary directory that is also the current
// directory, a clock that only moves when told (or a little on every look), and a console
// backend that queues keys and counts what it was asked to show.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/term/console.h"
#include "platform/clock.h"
#include "platform/console_backend.h"

struct TempDir {
    std::filesystem::path path;
    std::filesystem::path previous;
    explicit TempDir(bool enter = true) {
        char tmpl[] = "/tmp/tavrin-test-XXXXXX";
        path = mkdtemp(tmpl);
        if (enter) {
            previous = std::filesystem::current_path();
            std::filesystem::current_path(path);
        }
    }
    ~TempDir() {
        if (!previous.empty()) std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A disk that is full once a file reaches bytes: a file size limit, with SIGXFSZ ignored so that
// the write fails instead (EFBIG) as on a full disk. Lasts while the object lives.
struct FileSizeLimit {
    struct sigaction old {};
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);
    }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines joined with CR LF after each.
inline std::string CrLfLines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

struct FakeClock : ClockSource {
    ClockTime now{2026, 1, 4, 0, 10, 0, 0, 0};
    uint64_t ms = 1000000;
    // Each look at the monotonic clock moves it on, so waits written as loops end.
    uint64_t stepPerLookMs = 0;
    FakeClock() { ClockSetSource(this); }
    ~FakeClock() override { ClockSetSource(nullptr); }
    ClockTime Now() override { return now; }
    uint64_t MonotonicMs() override {
        ms += stepPerLookMs;
        return ms;
    }
    void SetTime(int hour, int minute, int second) {
        now.hour = hour;
        now.minute = minute;
        now.second = second;
    }
};

struct FakeConsoleBackend : ConsoleBackend {
    std::deque<uint8_t> keys;
    int presents = 0;
    int beeps = 0;
    bool hasTerminal = true;
    ConsoleScreen shown;
    void Present(const ConsoleScreen& screen) override {
        ++presents;
        shown = screen;
    }
    void PollKeys(std::deque<uint8_t>& out) override {
        while (!keys.empty()) {
            out.push_back(keys.front());
            keys.pop_front();
        }
    }
    int InputFd() const override { return -1; }
    void Beep() override { ++beeps; }
    void Suspend() override {}
    void Resume() override {}
    void Shutdown() override {}
    bool HasTerminal() const override { return hasTerminal; }
    void Type(const std::string& text) {
        for (unsigned char c : text) keys.push_back(c);
    }
};
