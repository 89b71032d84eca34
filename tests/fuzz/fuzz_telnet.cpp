// The telnet layer on arbitrary bytes from the peer. Input: one mode byte, then
//   mode bit 0 clear: raw bytes from the peer, taken in pieces whose sizes come from the mode
//     byte's other bits and the bytes themselves; the result must not depend on where the
//     stream was cut, every answer must be a whole three-byte negotiation, and a peer's
//     acknowledgement of the answers must get no answer again;
//   mode bit 0 set: pairs of (operation, value) that build a caller's typing with negotiation,
//     subnegotiation and commands between the bytes; the door must get exactly the typing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/serial/telnet.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

void CheckState(const TelnetState& s) {
    if (s.subLength < 0 || s.subLength > kTelnetMaxSubnegotiation + 1)
        Fail("a subnegotiation is held past its bound");
}

// Receives text in pieces of 1 to 16 bytes, the sizes drawn from seed.
void ReceiveInPieces(TelnetState& s, const std::string& text, uint32_t seed, std::string& data,
                     std::string& reply) {
    size_t pos = 0;
    while (pos < text.size()) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = std::min<size_t>(1 + (seed >> 16) % 16, text.size() - pos);
        TelnetReceive(s, Bytes(text) + pos, piece, data, reply);
        CheckState(s);
        pos += piece;
    }
}

void CheckReply(const std::string& reply) {
    if (reply.size() % 3 != 0) Fail("an answer is not a whole negotiation");
    for (size_t i = 0; i < reply.size(); i += 3) {
        uint8_t verb = static_cast<uint8_t>(reply[i + 1]);
        if (static_cast<uint8_t>(reply[i]) != kTelnetIac || verb < kTelnetWill)
            Fail("an answer is not IAC WILL/WONT/DO/DONT option");
    }
}

// A peer that takes what the door last said about each option and acknowledges it (DO for a
// WILL, DONT for a WONT, and so on): the door must not answer an acknowledgement, or the two
// would go on for ever.
void CheckNoLoop(TelnetState& door, const std::string& reply) {
    uint8_t last[256] = {};
    for (size_t i = 0; i + 2 < reply.size(); i += 3)
        last[static_cast<uint8_t>(reply[i + 2])] = static_cast<uint8_t>(reply[i + 1]);
    std::string acks;
    for (int option = 0; option < 256; ++option) {
        if (last[option] == 0) continue;
        static const uint8_t kAck[4] = {kTelnetDo, kTelnetDont, kTelnetWill, kTelnetWont};
        acks += static_cast<char>(kTelnetIac);
        acks += static_cast<char>(kAck[last[option] - kTelnetWill]);
        acks += static_cast<char>(option);
    }
    // Whatever command the input left unfinished must not swallow the acknowledgements.
    door.mode = kTelnetData;
    std::string data, answer;
    TelnetReceive(door, Bytes(acks), acks.size(), data, answer);
    if (!answer.empty()) Fail("the door answered an acknowledgement");
    if (!data.empty()) Fail("an acknowledgement reached the door as typing");
}

void FuzzRaw(uint8_t mode, const uint8_t* bytes, size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    TelnetState whole;
    std::string data, reply;
    TelnetReceive(whole, bytes, size, data, reply);
    CheckState(whole);
    if (data.size() > size || reply.size() > size) Fail("more came out than went in");
    CheckReply(reply);

    TelnetState split;
    std::string splitData, splitReply;
    ReceiveInPieces(split, text, mode, splitData, splitReply);
    if (splitData != data || splitReply != reply) Fail("the result depends on where it was cut");
    CheckNoLoop(split, reply);
}

// The caller's typing as the door must get it: a NUL or LF right after a CR belongs to it.
std::string Typed(const std::string& raw) {
    std::string out;
    bool afterCr = false;
    for (char c : raw) {
        if (afterCr && (c == '\0' || c == '\n')) {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        out += c;
    }
    return out;
}

void FuzzFramed(uint8_t mode, const uint8_t* bytes, size_t size) {
    std::string typing, line;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint8_t op = bytes[i], value = bytes[i + 1];
        switch (op % 5) {
            case 0:
            case 1: {
                uint8_t b = value;
                typing += static_cast<char>(b);
                TelnetEscape(&b, 1, line);
                break;
            }
            case 2:  // IAC WILL/WONT/DO/DONT option
                line += static_cast<char>(kTelnetIac);
                line += static_cast<char>(kTelnetWill + op / 5 % 4);
                line += static_cast<char>(value);
                break;
            case 3: {  // IAC SB option payload IAC SE, an escaped 0xFF inside
                line += static_cast<char>(kTelnetIac);
                line += static_cast<char>(kTelnetSb);
                line += static_cast<char>(op);
                for (int k = 0; k < value; ++k) line += static_cast<char>(k * 37 % 255);
                if (op & 0x80) line += "\xFF\xFF";
                line += static_cast<char>(kTelnetIac);
                line += static_cast<char>(kTelnetSe);
                break;
            }
            default:  // a command of its own: NOP, data mark, break, ... go-ahead
                line += static_cast<char>(kTelnetIac);
                line += static_cast<char>(241 + value % 9);
                break;
        }
    }
    TelnetState s;
    std::string data, reply;
    ReceiveInPieces(s, line, mode, data, reply);
    if (data != Typed(typing)) Fail("telnet framing reached the door or typing was lost");
    CheckReply(reply);
    CheckNoLoop(s, reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        FuzzFramed(data[0], data + 1, size - 1);
    else
        FuzzRaw(data[0], data + 1, size - 1);
    return 0;
}
