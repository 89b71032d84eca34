#include "door/term/local_ansi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "door/term/console.h"

namespace {

std::string ansiSequence;
int16_t savedRow = 1;
int16_t savedColumn = 1;

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxSequence = 255;

// The parser state is the length of the gathered sequence: 0 none, 1 ESC, 2 ESC [, 3 parameters.
enum AnsiState { kGround = 0, kEscape = 1, kCsiEntry = 2, kCsiParam = 3, kAnsiStates = 4 };

using AnsiAction = void (*)(uint8_t ch);

// One row of a state's table: the bytes first..last go to action. Rows of a state cover
// 0x00-0xFF in order, as a terminal's input parser keeps them.
struct AnsiTransition {
    uint8_t first;
    uint8_t last;
    AnsiAction action;
};

void MoveBy(int columns, int rows) {
    // ConsoleGotoXY ignores a target outside the window, so a move off the edge does nothing.
    ConsoleGotoXY(ConsoleWhereX() + columns, ConsoleWhereY() + rows);
}

void Collect(uint8_t ch) {
    if (ansiSequence.size() < kMaxSequence) ansiSequence.push_back(static_cast<char>(ch));
}

void Finish() {
    ansiSequence.clear();
}

// Ground state.
void Ignore(uint8_t) {}
void Print(uint8_t ch) {
    ConsoleWriteChar(ch);
}
void StartEscape(uint8_t) {
    ansiSequence.assign(1, static_cast<char>(kEsc));
}
void RubOut(uint8_t) {
    if (ConsoleWhereX() == 1) return;
    ConsoleWriteChar('\b');
    ConsoleWriteChar(' ');
    ConsoleWriteChar('\b');
}
void Tab(uint8_t) {
    do {
        ConsoleWriteChar(' ');
    } while ((ConsoleWhereX() - 1) % 8 != 0);
}
void FormFeed(uint8_t) {
    ConsoleClear();
}

// After ESC: anything but "[" shows the ESC as a glyph; a second ESC starts a new sequence.
void EscapeThenEscape(uint8_t) {
    ConsoleWriteChar(kEsc);
}
void EscapeThenOther(uint8_t ch) {
    ConsoleWriteChar(kEsc);
    ConsoleWriteChar(ch);
    Finish();
}

// After ESC [ with no parameter yet.
void SaveCursor(uint8_t) {
    savedRow = static_cast<int16_t>(ConsoleWhereY());
    savedColumn = static_cast<int16_t>(ConsoleWhereX());
    Finish();
}
void RestoreCursor(uint8_t) {
    ConsoleGotoXY(savedColumn, savedRow);
    Finish();
}
void EraseLine(uint8_t) {
    ConsoleClearEol();
    Finish();
}
void Home(uint8_t) {
    ConsoleGotoXY(1, 1);
    Finish();
}
void StepCursor(uint8_t ch) {
    switch (ch) {
        case 'A':
            MoveBy(0, -1);
            break;
        case 'B':
            MoveBy(0, 1);
            break;
        case 'C':
            MoveBy(1, 0);
            break;
        default:
            MoveBy(-1, 0);
            break;
    }
    Finish();
}
void Drop(uint8_t) {
    Finish();
}

// The decimal digits at the front of text, in 16-bit arithmetic as the door always did; the
// digits are taken off text.
int TakeLeadingNumber(std::string_view& text) {
    uint16_t value = 0;
    size_t i = 0;
    while (i < text.size() && IsDigitChar(static_cast<uint8_t>(text[i]))) {
        value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
        ++i;
    }
    text.remove_prefix(i);
    return static_cast<int16_t>(value);
}

// Takes a ";" off the front of text; false when there is none.
bool TakeSemicolon(std::string_view& text) {
    if (text.empty() || text[0] != ';') return false;
    text.remove_prefix(1);
    return true;
}

// With parameters: the final byte picks the handler, which reads the parameters (the bytes
// between ESC [ and the final byte).
using AnsiFinalAction = void (*)(std::string_view params, uint8_t final);

void CursorPosition(std::string_view params, uint8_t) {
    int row = TakeLeadingNumber(params);
    if (!TakeSemicolon(params)) {
        ConsoleGotoXY(1, row);
        return;
    }
    if (params.empty() || !IsDigitChar(static_cast<uint8_t>(params[0]))) return;
    int column = TakeLeadingNumber(params);
    ConsoleGotoXY(column, row);
}

void CursorMove(std::string_view params, uint8_t final) {
    int n = TakeLeadingNumber(params);
    switch (final) {
        case 'A':
            MoveBy(0, -n);
            break;
        case 'B':
            MoveBy(0, n);
            break;
        case 'C':
            MoveBy(n, 0);
            break;
        default:
            MoveBy(-n, 0);
            break;
    }
}

void EraseDisplay(std::string_view params, uint8_t) {
    if (TakeLeadingNumber(params) == 2) ConsoleClear();
}

// PC colour bits for the ANSI colour order black, red, green, brown, blue, magenta, cyan, grey.
constexpr uint8_t kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What each rendition number does to the attribute: the bits it keeps, then the bits it sets.
// Numbers from 48 on, and those missing here, change nothing.
struct RenditionRow {
    uint8_t keep = 0xFF;
    uint8_t set = 0x00;
};
constexpr int kRenditionRows = 48;

constexpr std::array<RenditionRow, kRenditionRows> BuildRenditions() {
    std::array<RenditionRow, kRenditionRows> rows{};
    rows[0] = {0x00, 0x07};
    rows[1] = {0xFF, 0x08};
    rows[5] = {0xFF, 0x80};
    for (int c = 0; c < 8; ++c) {
        rows[30 + c] = {0xF8, kPcColor[c]};
        rows[40 + c] = {0x8F, static_cast<uint8_t>(kPcColor[c] << 4)};
    }
    return rows;
}

constexpr std::array<RenditionRow, kRenditionRows> kRenditions = BuildRenditions();

void ApplyRendition(int n, uint8_t& attribute) {
    if (n < 0 || n >= kRenditionRows) return;
    const RenditionRow& row = kRenditions[static_cast<size_t>(n)];
    attribute = static_cast<uint8_t>((attribute & row.keep) | row.set);
}

void SelectRendition(std::string_view params, uint8_t) {
    do {
        ApplyRendition(TakeLeadingNumber(params), textAttribute);
    } while (TakeSemicolon(params));
}

struct AnsiFinal {
    uint8_t ch;
    AnsiFinalAction action;
};

const AnsiFinal kFinalTable[] = {
    {'H', CursorPosition}, {'f', CursorPosition}, {'A', CursorMove},   {'B', CursorMove},
    {'C', CursorMove},     {'D', CursorMove},     {'J', EraseDisplay}, {'m', SelectRendition},
};

void ActOnFinal(std::string_view params, uint8_t ch) {
    // Any final byte not in the table (a request such as ESC [6n) is swallowed.
    for (const AnsiFinal& f : kFinalTable) {
        if (f.ch == ch) {
            f.action(params, ch);
            return;
        }
    }
}

void FinalByte(uint8_t ch) {
    ActOnFinal(std::string_view(ansiSequence).substr(2), ch);
    Finish();
}

const AnsiTransition kGroundTable[] = {
    {0x00, 0x00, Ignore}, {0x01, 0x07, Print},    {0x08, 0x08, RubOut}, {0x09, 0x09, Tab},
    {0x0A, 0x0B, Print},  {0x0C, 0x0C, FormFeed}, {0x0D, 0x1A, Print},  {0x1B, 0x1B, StartEscape},
    {0x1C, 0x7E, Print},  {0x7F, 0x7F, RubOut},   {0x80, 0xFF, Print},
};

const AnsiTransition kEscapeTable[] = {
    {0x00, 0x1A, EscapeThenOther}, {0x1B, 0x1B, EscapeThenEscape}, {0x1C, 0x5A, EscapeThenOther},
    {0x5B, 0x5B, Collect},         {0x5C, 0xFF, EscapeThenOther},
};

const AnsiTransition kCsiEntryTable[] = {
    {0x00, 0x2F, Drop}, {0x30, 0x39, Collect},       {0x3A, 0x40, Drop}, {0x41, 0x44, StepCursor},
    {0x45, 0x47, Drop}, {0x48, 0x48, Home},          {0x49, 0x4A, Drop}, {0x4B, 0x4B, EraseLine},
    {0x4C, 0x65, Drop}, {0x66, 0x66, Home},          {0x67, 0x72, Drop}, {0x73, 0x73, SaveCursor},
    {0x74, 0x74, Drop}, {0x75, 0x75, RestoreCursor}, {0x76, 0xFF, Drop},
};

const AnsiTransition kCsiParamTable[] = {
    {0x00, 0x2F, FinalByte}, {0x30, 0x39, Collect},   {0x3A, 0x3A, FinalByte},
    {0x3B, 0x3B, Collect},   {0x3C, 0xFF, FinalByte},
};

struct AnsiStateTable {
    const AnsiTransition* rows;
    size_t count;
};

const AnsiStateTable kStateTables[kAnsiStates] = {
    {kGroundTable, std::size(kGroundTable)},
    {kEscapeTable, std::size(kEscapeTable)},
    {kCsiEntryTable, std::size(kCsiEntryTable)},
    {kCsiParamTable, std::size(kCsiParamTable)},
};

// The tables spread over a byte-indexed array per state, built once.
using AnsiDispatch = std::array<std::array<AnsiAction, 256>, kAnsiStates>;

AnsiDispatch BuildDispatch() {
    AnsiDispatch dispatch{};
    for (int state = 0; state < kAnsiStates; ++state)
        for (size_t i = 0; i < kStateTables[state].count; ++i) {
            const AnsiTransition& t = kStateTables[state].rows[i];
            for (int ch = t.first; ch <= t.last; ++ch) dispatch[state][ch] = t.action;
        }
    return dispatch;
}

const AnsiDispatch kDispatch = BuildDispatch();

// Bytes that the ground state prints as they are: everything but NUL, BEL, BS, TAB, LF, FF,
// CR, ESC and DEL.
using GlyphTable = std::array<bool, 256>;

GlyphTable BuildGlyphTable() {
    GlyphTable table{};
    table.fill(true);
    for (uint8_t ch : {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B, 0x7F}) table[ch] = false;
    return table;
}

const GlyphTable kPlainGlyph = BuildGlyphTable();

// The first byte of the eight in word (little-endian order) that is below 0x20 or DEL, the only
// bytes that may not print as they are; 8 when there is none. A borrow can mark a byte above
// the first one found, never one below it, so the lowest mark is exact.
unsigned FirstControlIn(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint64_t del = word ^ (0x7F * kOnes);
    uint64_t marks = (((word - 0x20 * kOnes) & ~word) | ((del - kOnes) & ~del)) & kHighs;
    if constexpr (std::endian::native != std::endian::little) {
        for (unsigned k = 0; k < 8; ++k) {
            uint8_t b = static_cast<uint8_t>(word >> (8 * k));
            if (b < 0x20 || b == 0x7F) return k;
        }
        return 8;
    }
    return static_cast<unsigned>(std::countr_zero(marks)) / 8;
}

// How many bytes at the front of bytes print as they are: eight at a time up to the first byte
// that may not, which ends the run unless it is one of the control bytes shown as a glyph.
size_t GlyphRun(const uint8_t* bytes, size_t count) {
    size_t i = 0;
    for (;;) {
        while (i + 8 <= count) {
            uint64_t word;
            memcpy(&word, bytes + i, sizeof word);
            unsigned at = FirstControlIn(word);
            i += at;
            if (at < 8) break;
        }
        if (i + 8 > count) {
            while (i < count && bytes[i] >= 0x20 && bytes[i] != 0x7F) ++i;
            if (i == count) return i;
        }
        if (bytes[i] == kEsc || !kPlainGlyph[bytes[i]]) return i;
        ++i;
    }
}

// The colour changes of screen art, numbers of one or two digits between ESC [ and m, read a
// number at a time; how many bytes the sequence took, 0 for any other (or one cut short or
// longer than a gathered sequence may grow), which the byte-at-a-time pass below then reads.
// Such numbers read the same in any arithmetic.
size_t PlayShortColourChange(std::string_view text) {
    const uint8_t* const begin = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* p = begin + 2;
    const uint8_t* const stop = begin + std::min(text.size(), kMaxSequence + 1);
    uint8_t attribute = textAttribute;
    // A number and the byte after it are looked at: at most three bytes.
    while (stop - p >= 3) {
        const unsigned first = p[0] - unsigned{'0'};
        const unsigned second = p[1] - unsigned{'0'};
        if (first > 9) return 0;
        unsigned value = first;
        if (second <= 9) {
            if (p[2] - unsigned{'0'} <= 9) return 0;
            value = first * 10 + second;
            ++p;
        }
        ++p;
        ApplyRendition(static_cast<int>(value), attribute);
        if (*p == 'm') {
            textAttribute = attribute;
            return static_cast<size_t>(p + 1 - begin);
        }
        if (*p != ';') return 0;
        ++p;
    }
    return 0;
}

// A sequence that starts at text[0] with ESC [ and ends inside text, played in one go from the
// ground state; how many bytes it took, 0 when it must go byte by byte (cut short by the end
// of text, or longer than the gathered sequence may grow).
size_t PlayWholeSequence(std::string_view text) {
    if (text.size() < 3 || text[1] != '[') return 0;
    uint8_t first = static_cast<uint8_t>(text[2]);
    if (!IsDigitChar(first)) {
        // No parameters: the action does not look at the gathered sequence.
        kDispatch[kCsiEntry][first](first);
        return 3;
    }
    if (size_t taken = PlayShortColourChange(text)) return taken;
    // One pass finds the end and, in case the sequence is a colour change (nearly every one in a
    // screen file is), works out its attribute on the way; each number in 16-bit arithmetic as
    // TakeLeadingNumber reads it.
    uint8_t attribute = textAttribute;
    uint16_t value = 0;
    size_t end = 2;
    for (; end < text.size(); ++end) {
        uint8_t ch = static_cast<uint8_t>(text[end]);
        if (IsDigitChar(ch)) {
            value = static_cast<uint16_t>(value * 10 + (ch - '0'));
        } else if (ch == ';') {
            ApplyRendition(static_cast<int16_t>(value), attribute);
            value = 0;
        } else {
            break;
        }
    }
    if (end == text.size() || end > kMaxSequence) return 0;
    if (text[end] == 'm') {
        ApplyRendition(static_cast<int16_t>(value), attribute);
        textAttribute = attribute;
    } else {
        ActOnFinal(text.substr(2, end - 2), static_cast<uint8_t>(text[end]));
    }
    return end + 1;
}

}  // namespace

bool IsDigitChar(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

std::string TakeNumber(const std::string& text, int& n) {
    std::string_view rest(text);
    n = TakeLeadingNumber(rest);
    return std::string(rest);
}

void LocalAnsiPutChar(uint8_t ch) {
    size_t state = std::min<size_t>(ansiSequence.size(), kCsiParam);
    kDispatch[state][ch](ch);
}

namespace {

// A console that keeps no cells keeps nothing that anyone will look at again but the colour and
// the interpreter's own state, and from the ground state only ESC changes either: everything
// else (glyphs, controls) only moves the cursor or writes cells, and is passed over.
void LocalAnsiWriteColourOnly(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (ansiSequence.empty()) {
            const void* esc = memchr(text.data() + i, kEsc, text.size() - i);
            if (esc == nullptr) return;
            i = static_cast<size_t>(static_cast<const char*>(esc) - text.data());
            size_t taken = PlayWholeSequence(text.substr(i));
            if (taken > 0) {
                i += taken;
                continue;
            }
        }
        LocalAnsiPutChar(static_cast<uint8_t>(text[i++]));
    }
}

}  // namespace

void LocalAnsiWrite(std::string_view text) {
    if (!console.cellsKept) {
        LocalAnsiWriteColourOnly(text);
        return;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        if (ansiSequence.empty()) {
            // A run of glyphs ends at a byte that is not one, or at the end of text.
            size_t run = GlyphRun(bytes + i, text.size() - i);
            if (run > 0) {
                ConsoleWriteGlyphs(bytes + i, run);
                i += run;
                if (i == text.size()) break;
            }
            if (bytes[i] == kEsc) {
                size_t taken = PlayWholeSequence(text.substr(i));
                if (taken > 0) {
                    i += taken;
                    continue;
                }
            }
        }
        LocalAnsiPutChar(bytes[i++]);
    }
}

const std::string& LocalAnsiSequence() {
    return ansiSequence;
}

int16_t LocalAnsiSavedRow() {
    return savedRow;
}

int16_t LocalAnsiSavedColumn() {
    return savedColumn;
}

void LocalAnsiReset() {
    ansiSequence.clear();
    savedRow = 1;
    savedColumn = 1;
}
