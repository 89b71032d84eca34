#pragma once
// Telnet on the caller's socket, without any I/O of its own: bytes from the peer go in, the
// caller's typing and the answers to the peer come out, and the state carries over between
// calls, so a command may arrive split at any byte.
//
// Under a board, the board negotiated the session before it started the door, and the door opens
// no negotiation itself. Serving a telnet connection alone, it opens as a telnet server does
// (TelnetOpenAsServer). Either way it answers what the peer asks, once for each change, and
// refuses every option it has no use for, so no exchange can loop.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t kTelnetIac = 255;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetSe = 240;

constexpr uint8_t kTelnetOptionBinary = 0;
constexpr uint8_t kTelnetOptionEcho = 1;
constexpr uint8_t kTelnetOptionSga = 3;

// A subnegotiation is never kept, only skipped; past this many bytes without IAC SE it is taken
// as broken and the stream is data again, so a peer that never ends one cannot silence the caller.
constexpr int kTelnetMaxSubnegotiation = 1024;

enum TelnetMode : uint8_t {
    kTelnetData,        // ordinary bytes
    kTelnetCommand,     // after IAC
    kTelnetOption,      // after IAC WILL/WONT/DO/DONT
    kTelnetSub,         // inside IAC SB ... IAC SE
    kTelnetSubCommand,  // after IAC inside a subnegotiation
};

// What this end last told the peer about one option; kTelnetAsked: this end offered or asked
// and the peer's answer is still to come (the answer itself is not answered).
enum TelnetAnswer : uint8_t { kTelnetUnanswered, kTelnetAgreed, kTelnetRefused, kTelnetAsked };

struct TelnetState {
    TelnetMode mode = kTelnetData;
    uint8_t verb = 0;
    bool afterCr = false;  // a NUL or LF right after a CR belongs to that CR
    int subLength = 0;
    TelnetAnswer ours[256] = {};    // WILL/WONT sent, for options this end would perform
    TelnetAnswer theirs[256] = {};  // DO/DONT sent, for options the peer would perform
};

// Takes bytes from the peer. The caller's data is appended to data (IAC IAC as one 0xFF, CR NUL
// and CR LF as one CR); answers for the peer are appended to reply.
void TelnetReceive(TelnetState& state, const uint8_t* bytes, size_t count, std::string& data,
                   std::string& reply);
// The opening of a telnet server, appended to out: WILL ECHO, WILL SUPPRESS-GO-AHEAD and
// DO SUPPRESS-GO-AHEAD. A client in line mode (local echo, a whole line sent at Enter) takes
// them as the switch to character mode, and the door's echo is then the only one.
void TelnetOpenAsServer(TelnetState& state, std::string& out);
// Appends bytes for the peer to out with every 0xFF doubled.
void TelnetEscape(const uint8_t* bytes, size_t count, std::string& out);
