#pragma once
// Small fixtures shared by the unit tests: a temporary directory that is also the current
// directory and its files; the fake clock and console come from the test-support library.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/term/console.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"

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
