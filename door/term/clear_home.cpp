#include "door/term/clear_home.h"

#include <string.h>

namespace {

enum Mode : uint8_t { kGround, kEscape, kCsi };

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFormFeed = 0x0C;
constexpr char kHome[] = "\x1b[H";
constexpr char kClearHome[] = "\x1b[2J\x1b[H";

// Where a rewrite puts its bytes, copying the untouched runs between the changes.
struct Splicer {
    const char* bytes;
    std::string& out;
    size_t copied = 0;
    bool changed = false;

    void Insert(size_t at, const char* text, size_t skip) {
        if (!changed) {
            out.clear();
            out.reserve(at + 64);
            changed = true;
        }
        out.append(bytes + copied, at - copied);
        out += text;
        copied = at + skip;
    }
};

}  // namespace

namespace {

// One byte through the state; a change goes into splice.
void Step(ClearHomeState& s, const uint8_t* p, size_t i, Splicer& splice) {
    uint8_t b = p[i];
    if (b == kFormFeed) {
        // Also inside a sequence: a terminal acts on a control byte wherever it comes.
        s.mode = kGround;
        splice.Insert(i, kClearHome, 1);
        return;
    }
    if (b == kEsc) {
        s.mode = kEscape;
        return;
    }
    switch (s.mode) {
        case kEscape:
            if (b == '[') {
                s.mode = kCsi;
                s.paramLength = 0;
                s.param = 0;
            } else {
                s.mode = kGround;
            }
            break;
        case kCsi:
            if (b >= 0x20 && b <= 0x3F) {
                if (s.paramLength == 0) s.param = static_cast<char>(b);
                if (s.paramLength < 2) ++s.paramLength;
            } else {
                s.mode = kGround;
                if (b == 'J' && s.paramLength == 1 && s.param == '2')
                    splice.Insert(i + 1, kHome, 0);
            }
            break;
        default:
            break;
    }
}

}  // namespace

bool ClearHomeRewrite(ClearHomeState& s, const char* bytes, size_t count, std::string& out) {
    Splicer splice{bytes, out};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    size_t i = 0;
    // A sequence carried over from the last call is finished first.
    for (; i < count && s.mode != kGround; ++i) Step(s, p, i, splice);
    const char* rest = bytes + i;
    size_t left = count - i;
    if (memchr(rest, kFormFeed, left) == nullptr && memchr(rest, 'J', left) == nullptr) {
        // Nothing to change (most output: colours and text): only where the bytes leave the
        // terminal matters, which the last ESC decides.
        const void* lastEsc = memrchr(rest, kEsc, left);
        if (lastEsc)
            i = static_cast<size_t>(static_cast<const char*>(lastEsc) - bytes);
        else
            i = count;
    }
    for (; i < count; ++i) {
        if (s.mode == kGround) {
            // Text is the bulk of what is sent; neither byte that matters is above ESC.
            while (i < count && p[i] > kEsc) ++i;
            if (i == count) break;
        }
        Step(s, p, i, splice);
    }
    if (!splice.changed) return false;
    out.append(bytes + splice.copied, count - splice.copied);
    return true;
}
