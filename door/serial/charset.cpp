#include "door/serial/charset.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// Bytes a terminal acts on rather than draws: they reach the caller as themselves.
bool KeptControl(uint8_t b) {
    switch (b) {
        case 0x00:  // NUL
        case 0x07:  // BEL
        case 0x08:  // BS
        case 0x09:  // HT
        case 0x0A:  // LF
        case 0x0C:  // FF
        case 0x0D:  // CR
        case 0x1B:  // ESC
            return true;
        default:
            return false;
    }
}

void Text(CharsetOutState& s, uint8_t b, std::string& out) {
    if (b == 0x0C) {
        // A modern terminal takes a form feed as a line feed; the door means a clear screen.
        out += "\x1b[2J\x1b[H";
    } else if (b == kEsc) {
        s.mode = kCharsetEscape;
        out += static_cast<char>(b);
    } else if (KeptControl(b) || (b >= 0x20 && b < 0x7F)) {
        out += static_cast<char>(b);
    } else {
        out += Cp437Utf8(b);
    }
}

struct Entry {
    char32_t code;
    uint8_t byte;
};

// Other code points the caller's keyboard or font may give for the same glyph.
constexpr Entry kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x03D5, 0xED},  // phi symbol
    {0x2208, 0xEE},  // element of, for epsilon
    {0x2211, 0xE4},  // n-ary sum for sigma
};

struct ReverseTable {
    std::array<Entry, 128 + std::size(kAliases)> entries{};
    ReverseTable() {
        size_t n = 0;
        for (int b = 0x80; b < 0x100; ++b)
            entries[n++] = {Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
        for (const Entry& e : kAliases) entries[n++] = e;
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.code < b.code; });
    }
};

const ReverseTable& Reverse() {
    static const ReverseTable table;
    return table;
}

void Finish(CharsetInState& s, std::string& out) {
    char32_t code = s.code;
    uint8_t length = s.length;
    s = CharsetInState{};
    // Overlong forms could smuggle control bytes past the check below.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return;
    if (code >= 0xD800 && code <= 0xDFFF) return;
    int b = CharsetCp437For(code);
    if (b >= 0) out += static_cast<char>(b);
}

}  // namespace

bool CharsetIsUtf8Name(const std::string& value) {
    std::string lower = value;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "utf-8" || lower == "utf8";
}

bool CharsetUtf8Asked() {
    const char* value = getenv("TAVRIN_CHARSET");
    return value && CharsetIsUtf8Name(value);
}

void CharsetEncodeByte(CharsetOutState& s, uint8_t b, std::string& out) {
    switch (s.mode) {
        case kCharsetText:
            Text(s, b, out);
            return;
        case kCharsetEscape:
        case kCharsetEscapeIntermediate:
            if (b == '[' && s.mode == kCharsetEscape) {
                s.mode = kCharsetCsi;
                s.paramLength = 0;
                out += static_cast<char>(b);
            } else if (b >= 0x20 && b <= 0x2F) {
                // An intermediate byte: the sequence goes on to its final byte.
                s.mode = kCharsetEscapeIntermediate;
                out += static_cast<char>(b);
            } else if (b > 0x2F && b < 0x7F) {
                s.mode = kCharsetText;
                out += static_cast<char>(b);
            } else {
                s.mode = kCharsetText;
                Text(s, b, out);
            }
            return;
        case kCharsetCsi:
            if (b >= 0x20 && b <= 0x3F) {
                if (s.paramLength < sizeof s.params) s.params[s.paramLength] = static_cast<char>(b);
                if (s.paramLength < 255) ++s.paramLength;
                out += static_cast<char>(b);
            } else if (b >= 0x40 && b <= 0x7E) {
                s.mode = kCharsetText;
                out += static_cast<char>(b);
                if (b == 'J' && s.paramLength == 1 && s.params[0] == '2') out += "\x1b[H";
            } else {
                // Not part of a sequence after all: the byte is text (or a new ESC).
                s.mode = kCharsetText;
                Text(s, b, out);
            }
            return;
    }
}

int CharsetCp437For(char32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    const auto& entries = Reverse().entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), code,
                               [](const Entry& e, char32_t c) { return e.code < c; });
    if (it == entries.end() || it->code != code) return -1;
    return it->byte;
}

void CharsetDecodeByte(CharsetInState& s, uint8_t b, std::string& out) {
    if (s.need > 0) {
        if ((b & 0xC0) == 0x80) {
            s.code = (s.code << 6) | (b & 0x3F);
            if (--s.need == 0) Finish(s, out);
            return;
        }
        // The sequence broke off; this byte starts afresh.
        s = CharsetInState{};
    }
    if (b < 0x80) {
        out += static_cast<char>(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
        s = {static_cast<uint32_t>(b & 0x1F), 1, 2};
    } else if (b >= 0xE0 && b <= 0xEF) {
        s = {static_cast<uint32_t>(b & 0x0F), 2, 3};
    } else if (b >= 0xF0 && b <= 0xF4) {
        s = {static_cast<uint32_t>(b & 0x07), 3, 4};
    }
    // Anything else (a stray continuation byte, C0, C1, F5-FF) is no UTF-8 and is dropped.
}
