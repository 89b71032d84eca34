#include "door/serial/charset.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace {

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

// Each byte's form on the line, with its length.
struct EncodeTable {
    char bytes[256][4] = {};
    uint8_t length[256] = {};
    EncodeTable() {
        for (int b = 0; b < 256; ++b) {
            auto byte = static_cast<uint8_t>(b);
            if (KeptControl(byte) || (b >= 0x20 && b < 0x7F)) {
                bytes[b][0] = static_cast<char>(b);
                length[b] = 1;
            } else {
                const char* glyph = Cp437Utf8(byte);
                length[b] = static_cast<uint8_t>(strlen(glyph));
                memcpy(bytes[b], glyph, length[b]);
            }
        }
    }
};

const EncodeTable& Encoding() {
    static const EncodeTable table;
    return table;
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

namespace {

std::string LowerCase(std::string value) {
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return value;
}

}  // namespace

bool CharsetIsUtf8Name(const std::string& value) {
    std::string lower = LowerCase(value);
    return lower == "utf-8" || lower == "utf8";
}

bool CharsetUtf8Asked() {
    const char* value = getenv("TAVRIN_CHARSET");
    return value && CharsetIsUtf8Name(value);
}

bool CharsetAutoAsked() {
    const char* value = getenv("TAVRIN_CHARSET");
    return value && LowerCase(value) == "auto";
}

void CharsetEncodeByte(uint8_t b, std::string& out) {
    const EncodeTable& table = Encoding();
    out.append(table.bytes[b], table.length[b]);
}

void CharsetEncode(const uint8_t* bytes, size_t count, std::string& out) {
    const EncodeTable& table = Encoding();
    const char(*forms)[4] = table.bytes;
    const uint8_t* lengths = table.length;
    size_t at = out.size();
    // At most three bytes a glyph; the table's fourth is spare so each copy can be a word.
    out.resize(at + count * 3 + 1);
    char* start = out.data() + at;
    char* p = start;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        uint32_t word;
        memcpy(&word, forms[b], sizeof word);
        memcpy(p, &word, sizeof word);
        p += lengths[b];
    }
    out.resize(at + static_cast<size_t>(p - start));
}

size_t CharsetEncodedLength(uint8_t b) {
    return Encoding().length[b];
}

const uint8_t* CharsetEncodedLengths() {
    return Encoding().length;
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
