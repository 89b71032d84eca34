#include "door/serial/telnet.h"

#include <utility>

namespace {

// What this end performs when asked (DO): it sends 8-bit bytes, echoes the caller's typing and
// never sends go-ahead.
bool WeSupport(uint8_t option) {
    return option == kTelnetOptionBinary || option == kTelnetOptionEcho ||
           option == kTelnetOptionSga;
}

// What the peer may perform when it offers (WILL).
bool PeerMaySupport(uint8_t option) {
    return option == kTelnetOptionBinary || option == kTelnetOptionSga;
}

void Send(std::string& reply, uint8_t verb, uint8_t option) {
    reply += static_cast<char>(kTelnetIac);
    reply += static_cast<char>(verb);
    reply += static_cast<char>(option);
}

// An answer goes out only when it changes what the peer was last told; a peer that repeats or
// acknowledges gets nothing, which is what keeps negotiation from looping.
// The reply to this end's own offer or request settles it without a word: answering it
// again would start the exchange over.
void Answer(TelnetAnswer& told, bool agree, uint8_t yes, uint8_t no, std::string& reply,
            uint8_t option) {
    TelnetAnswer now = agree ? kTelnetAgreed : kTelnetRefused;
    if (told == kTelnetAsked) {
        told = now;
        return;
    }
    if (told == now) return;
    told = now;
    Send(reply, agree ? yes : no, option);
}

void Negotiate(TelnetState& s, uint8_t option, std::string& reply) {
    switch (s.verb) {
        case kTelnetDo:
            Answer(s.ours[option], WeSupport(option), kTelnetWill, kTelnetWont, reply, option);
            break;
        case kTelnetDont:
            Answer(s.ours[option], false, kTelnetWill, kTelnetWont, reply, option);
            break;
        case kTelnetWill:
            Answer(s.theirs[option], PeerMaySupport(option), kTelnetDo, kTelnetDont, reply, option);
            break;
        case kTelnetWont:
            Answer(s.theirs[option], false, kTelnetDo, kTelnetDont, reply, option);
            break;
    }
}

void DataByte(TelnetState& s, uint8_t b, std::string& data) {
    if (s.afterCr) {
        s.afterCr = false;
        if (b == 0 || b == '\n') return;
    }
    if (b == '\r') s.afterCr = true;
    data += static_cast<char>(b);
}

// The byte after IAC, outside a subnegotiation.
void CommandByte(TelnetState& s, uint8_t b, std::string& data) {
    if (b == kTelnetIac) {
        s.mode = kTelnetData;
        DataByte(s, b, data);
    } else if (b >= kTelnetWill) {
        s.verb = b;
        s.mode = kTelnetOption;
    } else if (b == kTelnetSb) {
        s.subLength = 0;
        s.mode = kTelnetSub;
    } else {
        // NOP, data mark, break, interrupt, abort output, are-you-there, erase, go-ahead and
        // anything unknown: nothing the door acts on.
        s.mode = kTelnetData;
    }
}

}  // namespace

void TelnetReceive(TelnetState& s, const uint8_t* bytes, size_t count, std::string& data,
                   std::string& reply) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (s.mode) {
            case kTelnetData:
                if (b == kTelnetIac)
                    s.mode = kTelnetCommand;
                else
                    DataByte(s, b, data);
                break;
            case kTelnetCommand:
                CommandByte(s, b, data);
                break;
            case kTelnetOption:
                Negotiate(s, b, reply);
                s.mode = kTelnetData;
                break;
            case kTelnetSub:
                if (b == kTelnetIac) {
                    s.mode = kTelnetSubCommand;
                } else if (++s.subLength > kTelnetMaxSubnegotiation) {
                    s.mode = kTelnetData;
                }
                break;
            case kTelnetSubCommand:
                if (b == kTelnetSe) {
                    s.mode = kTelnetData;
                } else if (b == kTelnetIac) {
                    // An escaped 0xFF inside the subnegotiation.
                    s.mode = ++s.subLength > kTelnetMaxSubnegotiation ? kTelnetData : kTelnetSub;
                } else {
                    // IAC and anything but SE or IAC: the peer broke the subnegotiation off
                    // and this is a new command.
                    CommandByte(s, b, data);
                }
                break;
        }
    }
}

void TelnetOpenAsServer(TelnetState& s, std::string& out) {
    for (auto [verb, option] :
         {std::pair{kTelnetWill, kTelnetOptionEcho}, std::pair{kTelnetWill, kTelnetOptionSga},
          std::pair{kTelnetDo, kTelnetOptionSga}}) {
        TelnetAnswer& told = verb == kTelnetWill ? s.ours[option] : s.theirs[option];
        if (told != kTelnetUnanswered) continue;
        told = kTelnetAsked;
        Send(out, verb, option);
    }
}

void TelnetEscape(const uint8_t* bytes, size_t count, std::string& out) {
    for (size_t i = 0; i < count; ++i) {
        out += static_cast<char>(bytes[i]);
        if (bytes[i] == kTelnetIac) out += static_cast<char>(kTelnetIac);
    }
}
