// The local ANSI interpreter on arbitrary caller bytes. The first input byte picks the window
// (the door's rows 1-23, or with its top bit a window from the next four bytes); the rest is
// played byte by byte. After every byte the cell model must hold: the window as it was, the
// cursor inside it, every cell outside it untouched, the gathered sequence at most 255 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "door/term/console.h"
#include "door/term/local_ansi.h"

namespace {

struct Window {
    int left, top, right, bottom;
};

[[noreturn]] void Fail(const char* what, size_t at) {
    fprintf(stderr, "after input byte %zu: %s\n", at, what);
    abort();
}

// Cells that differ from their neighbours, so that a stray write of a blank shows too.
void FillPattern() {
    for (int row = 1; row <= kConsoleRows; ++row)
        for (int col = 1; col <= kConsoleColumns; ++col)
            ConsoleCellAt(col, row) = ConsoleCell{static_cast<uint8_t>(0xB0 + (row + col) % 3),
                                                  static_cast<uint8_t>(0x10 + row * 3 + col)};
}

// Runs after every byte, so it is kept out of the coverage feedback and the memcmp hooks, and
// compares eight bytes at a time: it would otherwise cost more than the interpreter itself.
__attribute__((no_sanitize("coverage", "address"))) bool SameBytes(const void* a, const void* b,
                                                                   size_t count) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    uint64_t diff = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x, y;
        __builtin_memcpy(&x, p + i, 8);
        __builtin_memcpy(&y, q + i, 8);
        diff |= x ^ y;
    }
    for (; i < count; ++i) diff |= p[i] ^ q[i];
    return diff == 0;
}

// The cells outside the window, taken in screen order, are runs between the window's rows.
__attribute__((no_sanitize("coverage"))) bool OutsideUnchanged(const ConsoleScreen& before,
                                                               const Window& w) {
    const ConsoleCell* a = &before.cells[0][0];
    const ConsoleCell* b = &console.screen.cells[0][0];
    bool same = true;
    int from = 0;
    for (int row = w.top; row <= w.bottom; ++row) {
        int to = (row - 1) * kConsoleColumns + w.left - 1;
        same &= SameBytes(a + from, b + from, static_cast<size_t>(to - from) * sizeof(ConsoleCell));
        from = (row - 1) * kConsoleColumns + w.right;
    }
    int to = kConsoleRows * kConsoleColumns;
    return same &&
           SameBytes(a + from, b + from, static_cast<size_t>(to - from) * sizeof(ConsoleCell));
}

void CheckModel(const ConsoleScreen& before, const Window& w, size_t at) {
    if (console.windowLeft != w.left || console.windowTop != w.top ||
        console.windowRight != w.right || console.windowBottom != w.bottom)
        Fail("the window changed", at);
    if (w.left < 1 || w.top < 1 || w.right > kConsoleColumns || w.bottom > kConsoleRows)
        Fail("the window left the 80 x 25 screen", at);
    const ConsoleScreen& s = console.screen;
    if (s.cursorColumn < w.left - 1 || s.cursorColumn > w.right - 1 || s.cursorRow < w.top - 1 ||
        s.cursorRow > w.bottom - 1)
        Fail("the cursor left the window", at);
    if (LocalAnsiSequence().size() > 255)
        Fail("the gathered sequence is longer than 255 bytes", at);
    if (!LocalAnsiSequence().empty() && LocalAnsiSequence()[0] != '\x1B')
        Fail("the gathered sequence does not start with ESC", at);
    if (LocalAnsiSavedRow() < 1 || LocalAnsiSavedRow() > w.bottom - w.top + 1 ||
        LocalAnsiSavedColumn() < 1 || LocalAnsiSavedColumn() > w.right - w.left + 1)
        Fail("the saved position lies outside the window", at);
    if (!OutsideUnchanged(before, w)) Fail("a cell outside the window changed", at);
}

// TakeNumber on the same bytes: the digits taken off are the ones that were there.
void CheckTakeNumber(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int n = -1;
    std::string rest = TakeNumber(text, n);
    size_t digits = text.size() - rest.size();
    if (rest.size() > text.size() || text.compare(digits, std::string::npos, rest) != 0)
        Fail("TakeNumber gave back something that is not the rest of its text", 0);
    uint16_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!IsDigitChar(data[i])) Fail("TakeNumber took a byte that is no digit", i);
        value = static_cast<uint16_t>(value * 10 + (data[i] - '0'));
    }
    if (digits < size && IsDigitChar(data[digits])) Fail("TakeNumber left a digit in front", 0);
    if (n != static_cast<int16_t>(value)) Fail("TakeNumber gave the wrong value", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Window w{1, 1, 80, 23};
    size_t start = 1;
    if ((data[0] & 0x80) != 0 && size >= 5) {
        int x1 = 1 + data[1] % kConsoleColumns, y1 = 1 + data[2] % kConsoleRows;
        int x2 = 1 + data[3] % kConsoleColumns, y2 = 1 + data[4] % kConsoleRows;
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        w = Window{x1, y1, x2, y2};
        start = 5;
    }
    ConsoleUseBackend(nullptr);
    FillPattern();
    ConsoleWindow(w.left, w.top, w.right, w.bottom);
    LocalAnsiReset();
    textAttribute = static_cast<uint8_t>(data[0] & 0x7F);
    static ConsoleScreen before;
    before = console.screen;
    for (size_t i = start; i < size; ++i) {
        LocalAnsiPutChar(data[i]);
        CheckModel(before, w, i);
    }
    CheckTakeNumber(data + start, size - start);
    return 0;
}
