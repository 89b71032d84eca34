// Line input fed arbitrary keys at the local keyboard. Input: one byte picking the routine
// (top bit: DoorReadLine, else DoorReadLineMax), one byte for maxLength, the rest as keys; lines
// are read until the keys run out. Each line must be what the keys make of it: BS or DEL takes
// back a character, CR ends the line, every other byte is accepted while fewer than maxLength are,
// and no more than 255 are kept. A 0 key and the byte after it are a sysop's function key.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/sysop_keys.h"
#include "door/term/door_input.h"
#include "tests/fuzz/fuzz_console.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

struct Expected {
    std::vector<std::string> lines;
    int exitCode = kFuzzKeysGone;
};

Expected ExpectedLines(const std::vector<uint8_t>& keys, long maxLength) {
    Expected e;
    std::string line;
    long count = 0;
    int minutes = 60;
    for (size_t i = 0; i < keys.size(); ++i) {
        uint8_t key = keys[i];
        if (key == 0) {
            uint8_t scan = keys[++i];
            if (scan == kScanF9) {
                e.exitCode = 0;
                return e;
            }
            if (scan == kScanF6) minutes = static_cast<int16_t>(minutes - 5);
            if (scan == kScanF7) minutes = static_cast<int16_t>(minutes + 5);
        } else if (key == '\b' || key == 0x7F) {
            if (!line.empty()) {
                line.pop_back();
                --count;
            }
        } else if (key == '\r') {
            e.lines.push_back(line);
            line.clear();
            count = 0;
        } else if (count < maxLength) {
            if (line.size() < 255) line.push_back(static_cast<char>(key));
            ++count;
        }
    }
    // With the keys gone the wait looks at the caller's time before it would sleep.
    if (minutes < 1) e.exitCode = 0;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    bool whole = (data[0] & 0x80) != 0;
    // The byte read as signed, so limits of 0 and below are tried too.
    int maxLength = (data[1] & 0x80) ? data[1] - 256 : data[1];
    // Some runs with limits past 255, where keys are echoed but no longer kept.
    if (data[0] & 0x40) maxLength = 200 + 2 * data[1];
    std::vector<uint8_t> keys(data + 2, data + size);
    // Chat has its own keys; it is left out here. A lone 0 at the end would wait for ever for
    // its scan code.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != 0) continue;
        if (i + 1 == keys.size()) {
            keys.pop_back();
            break;
        }
        if (keys[++i] == kScanF10) keys[i] = kScanF10 + 1;
    }
    Expected expected = ExpectedLines(keys, whole ? LONG_MAX : (maxLength <= 0 ? 80 : maxLength));

    FuzzStartConsole(keys.data(), keys.size(), false);
    doorWaits = DoorWaits{FuzzKeysGone, FuzzKeysGone};
    std::vector<std::string> lines;
    int code = 0;
    try {
        for (;;) {
            std::string text;
            if (whole)
                DoorReadLine(text);
            else
                DoorReadLineMax(text, maxLength);
            lines.push_back(text);
        }
    } catch (const DoorExitRequest& request) {
        code = request.code;
    }
    if (code != expected.exitCode) Fail("the reads ended another way than the keys say");
    if (lines != expected.lines) Fail("a line is not what its keys make");
    return 0;
}
