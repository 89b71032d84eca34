#include "door/term/clear_home.h"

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

bool ClearHomeRewrite(ClearHomeState& s, const char* bytes, size_t count, std::string& out) {
    Splicer splice{bytes, out};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = p[i];
        if (s.mode == kGround) {
            // Text is the bulk of what is sent; neither byte that matters is above ESC.
            while (b > kEsc && ++i < count) b = p[i];
            if (i == count) break;
        }
        if (b == kFormFeed) {
            // Also inside a sequence: a terminal acts on a control byte wherever it comes.
            s.mode = kGround;
            splice.Insert(i, kClearHome, 1);
            continue;
        }
        if (b == kEsc) {
            s.mode = kEscape;
            continue;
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
    if (!splice.changed) return false;
    out.append(bytes + splice.copied, count - splice.copied);
    return true;
}
