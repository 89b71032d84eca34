// The UTF-8 line layer in both directions. Input: one mode byte, then
//   mode 0: bytes from a UTF-8 caller, arbitrary: every ASCII byte must reach the door in order
//     (a broken sequence loses nothing after it), and nothing else comes out but glyph bytes;
//   mode 1: code points, three bytes each, sent as well-formed UTF-8: each character must come
//     out as its code page 437 byte, or as nothing when the code page has no such glyph;
//   mode 2 and above: code page 437 bytes the door sends: each byte must go out as itself (only
//     below 0x80) or as its glyph in UTF-8, which decodes back to it; ESC[2J gains an ESC[H and a
//     form feed goes out as ESC[2J ESC[H.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/serial/charset.h"
#include "platform/cp437.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The code page 437 byte whose glyph is c, looked up in the glyph table itself; -1 for none.
int ByteOfGlyph(char32_t c) {
    for (int b = 0x80; b < 0x100; ++b)
        if (Cp437ToUnicode(static_cast<uint8_t>(b)) == c) return b;
    return -1;
}

std::string Decode(const std::string& bytes, CharsetInState& state) {
    std::string out;
    for (char c : bytes) CharsetDecodeByte(state, static_cast<uint8_t>(c), out);
    if (state.need > 3) Fail("the decoder waits for more than three continuation bytes");
    return out;
}

void FuzzCallerBytes(const uint8_t* data, size_t size) {
    CharsetInState state;
    std::string in(reinterpret_cast<const char*>(data), size);
    std::string out = Decode(in, state);
    std::string asciiIn, asciiOut;
    size_t leads = 0;
    for (unsigned char c : in) {
        if (c < 0x80) asciiIn += static_cast<char>(c);
        if (c >= 0xC0) ++leads;
    }
    for (unsigned char c : out)
        if (c < 0x80) asciiOut += static_cast<char>(c);
    if (asciiOut != asciiIn) Fail("ASCII from the caller was lost, added or reordered");
    if (out.size() - asciiOut.size() > leads) Fail("more glyphs came out than characters went in");
}

void FuzzCodePoints(const uint8_t* data, size_t size) {
    CharsetInState state;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        char32_t c = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % 0x110000;
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string out = Decode(Utf8(c), state);
        if (state.need != 0) Fail("a whole character left the decoder waiting");
        int glyph = c < 0x80 ? static_cast<int>(c) : ByteOfGlyph(c);
        if (glyph >= 0) {
            if (out != std::string(1, static_cast<char>(glyph)))
                Fail("a glyph of the code page did not come out as its byte");
        } else if (out.size() > 1 || (out.size() == 1 && static_cast<uint8_t>(out[0]) < 0x80)) {
            Fail("a character with no glyph gave something other than one glyph byte");
        }
    }
}

void FuzzDoorBytes(const uint8_t* data, size_t size) {
    std::string whole;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        std::string piece;
        CharsetEncodeByte(b, piece);
        whole += piece;
        std::string raw(1, static_cast<char>(b));
        if (piece == raw && b < 0x80) {
            continue;
        } else if (piece != Utf8(Cp437ToUnicode(b))) {
            Fail("a byte went out as neither itself nor its glyph");
        } else if (b >= 0x80) {
            CharsetInState in;
            if (Decode(piece, in) != raw) Fail("a glyph sent does not decode back to its byte");
        }
    }
    std::string run;
    CharsetEncode(data, size, run);
    if (run != whole) Fail("a run encoded differently from its bytes one by one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] == 0)
        FuzzCallerBytes(data + 1, size - 1);
    else if (data[0] == 1)
        FuzzCodePoints(data + 1, size - 1);
    else
        FuzzDoorBytes(data + 1, size - 1);
    return 0;
}
