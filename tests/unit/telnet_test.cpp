#include "door/serial/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct Result {
    std::string data;
    std::string reply;
};

// Feeds the bytes in pieces cut at the given positions.
Result Feed(const std::string& in, std::initializer_list<size_t> cuts,
            TelnetState* state = nullptr) {
    TelnetState local;
    // Without a state from the test, each call is a new session; with one, the call goes on where
    // the last stopped.
    TelnetState& s = state ? *state : local;
    Result r;
    size_t from = 0;
    auto bytes = reinterpret_cast<const uint8_t*>(in.data());
    for (size_t cut : cuts) {
        // Cuts must be in rising order and within the input, because cut - from is unsigned and
        // would wrap. Output is appended, so r gathers the results of all pieces.
        TelnetReceive(s, bytes + from, cut - from, r.data, r.reply);
        from = cut;
    }
    TelnetReceive(s, bytes + from, in.size() - from, r.data, r.reply);
    return r;
}

struct Case {
    const char* what;
    std::string in;
    std::string data;
    std::string reply;
};

// Options 0, 1 and 3 are agreed to and others refused: DO 1 (FF FD 01) gets WILL 1 (FF FB 01), DO
// 0x18 gets WONT. Strings with a zero byte carry the s suffix, since they would otherwise end at
// that byte. Some literals are split because a hex escape would take a following letter such as b
// as another digit.
const Case kCases[] = {
    {"plain typing", "hello\r", "hello\r", ""},
    {"IAC IAC is one 0xFF",
     "a\xFF\xFF"
     "b",
     "a\xFF"
     "b",
     ""},
    {"CR NUL and CR LF are one CR", "x\r\0y\r\nz"s, "x\ry\rz", ""},
    {"a CR alone stays", "\r\r", "\r\r", ""},
    {"LF without CR stays", "a\nb", "a\nb", ""},
    {"IAC IAC after CR", "\r\xFF\xFF", "\r\xFF", ""},
    {"commands vanish",
     "a\xFF\xF1"
     "b\xFF\xF6"
     "c\xFF\xF9",
     "abc", ""},
    {"DO ECHO is agreed",
     "\xFF\xFD\x01"
     "y",
     "y", "\xFF\xFB\x01"},
    {"DO SGA and DO BINARY are agreed", "\xFF\xFD\x03\xFF\xFD\x00"s, "",
     "\xFF\xFB\x03\xFF\xFB\x00"s},
    {"DO of an option the door lacks is refused", "\xFF\xFD\x18", "", "\xFF\xFC\x18"},
    {"WILL NAWS is refused", "\xFF\xFB\x1F", "", "\xFF\xFE\x1F"},
    {"WILL BINARY is agreed", "\xFF\xFB\x00"s, "", "\xFF\xFD\x00"s},
    {"WONT and DONT are acknowledged", "\xFF\xFC\x03\xFF\xFE\x01", "", "\xFF\xFE\x03\xFF\xFC\x01"},
    {"a repeated request is answered once", "\xFF\xFD\x01\xFF\xFD\x01\xFF\xFD\x01", "",
     "\xFF\xFB\x01"},
    {"a refusal is not repeated", "\xFF\xFB\x18\xFF\xFB\x18", "", "\xFF\xFE\x18"},
    {"subnegotiation vanishes",
     "ab\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
     "cd"s,
     "abcd", ""},
    {"IAC IAC inside a subnegotiation",
     "\xFF\xFA\x18\xFF\xFF\x41\xFF\xF0"
     "z",
     "z", ""},
    {"CR inside a subnegotiation is no line end", "\xFF\xFA\x18\r\xFF\xF0\n", "\n", ""},
    {"a broken-off subnegotiation starts a command", "\xFF\xFA\x18xy\xFF\xFD\x01q", "q",
     "\xFF\xFB\x01"},
    {"typing around negotiation", "Jo\xFF\xFD\x01hn\r\0"s, "John\r", "\xFF\xFB\x01"},
    {"CR then a command then LF", "\r\xFF\xF1\n", "\r", ""},
};

TEST(Telnet, ReceiveTableSplitAtEveryPosition) {
    for (const Case& c : kCases) {
        Result whole = Feed(c.in, {});
        EXPECT_EQ(whole.data, c.data) << c.what;
        EXPECT_EQ(whole.reply, c.reply) << c.what;
        // Cuts fall between CR and LF, after a lone IAC and inside option requests, so any state
        // lost between reads changes the output.
        for (size_t cut = 1; cut < c.in.size(); ++cut) {
            Result split = Feed(c.in, {cut});
            EXPECT_EQ(split.data, c.data) << c.what << ", cut at " << cut;
            EXPECT_EQ(split.reply, c.reply) << c.what << ", cut at " << cut;
        }
        // This state lives through the whole loop; a new one for each byte would lose every
        // unfinished sequence.
        TelnetState s;
        Result bytewise;
        for (char ch : c.in) {
            uint8_t b = static_cast<uint8_t>(ch);
            TelnetReceive(s, &b, 1, bytewise.data, bytewise.reply);
        }
        EXPECT_EQ(bytewise.data, c.data) << c.what << ", byte by byte";
        EXPECT_EQ(bytewise.reply, c.reply) << c.what << ", byte by byte";
    }
}

TEST(Telnet, StateCarriesAcrossCalls) {
    TelnetState s;
    // A command cut off at the end of one read is finished by the next.
    EXPECT_EQ(Feed("ab\xFF", {}, &s).data, "ab");
    // The lone IAC gives no data yet, as the next byte decides whether it is a command or an
    // escaped 0xFF.
    EXPECT_EQ(s.mode, kTelnetCommand);
    EXPECT_EQ(Feed("\xFF"
                   "c",
                   {}, &s)
                  .data,
              "\xFF"
              "c");
    // An answer given once stays given for the rest of the session.
    EXPECT_EQ(Feed("\xFF\xFD\x01", {}, &s).reply, "\xFF\xFB\x01");
    EXPECT_EQ(Feed("\xFF\xFD\x01", {}, &s).reply, "");
    // DONT changes the recorded answer and is acknowledged with WONT, so the DO after it is a
    // change again and gets a new WILL.
    EXPECT_EQ(Feed("\xFF\xFE\x01", {}, &s).reply, "\xFF\xFC\x01");
    EXPECT_EQ(Feed("\xFF\xFD\x01", {}, &s).reply, "\xFF\xFB\x01");
}

TEST(Telnet, PeerThatAnswersEveryAnswerGetsNoLoop) {
    // A peer that takes each of our answers as a new request and echoes it back.
    TelnetState s;
    std::string toDoor = "\xFF\xFD\x18\xFF\xFB\x1F\xFF\xFD\x01";
    int exchanges = 0;
    // The limit of 100 ends the test if the two sides never fall silent.
    while (!toDoor.empty() && exchanges < 100) {
        Result r = Feed(toDoor, {}, &s);
        toDoor.clear();
        // Replies are groups of three bytes: IAC, verb and option.
        for (size_t i = 0; i + 2 < r.reply.size(); i += 3) {
            uint8_t verb = static_cast<uint8_t>(r.reply[i + 1]);
            // Turns an answer into the matching request. For option 1 the door says WILL, the peer
            // sends DO again, and that repeat gets no reply, which ends the exchange.
            uint8_t mirrored = verb == kTelnetWill   ? kTelnetDo
                               : verb == kTelnetWont ? kTelnetDont
                               : verb == kTelnetDo   ? kTelnetWill
                                                     : kTelnetWont;
            toDoor += "\xFF"s + static_cast<char>(mirrored) + r.reply[i + 2];
        }
        ++exchanges;
    }
    EXPECT_TRUE(toDoor.empty());
    EXPECT_LT(exchanges, 5);
}

TEST(Telnet, EndlessSubnegotiationIsBounded) {
    TelnetState s;
    // The option byte counts as the first byte of the subnegotiation.
    std::string junk(kTelnetMaxSubnegotiation - 1, 'j');
    Result r = Feed("\xFF\xFA\x18" + junk, {}, &s);
    EXPECT_EQ(r.data, "");
    // The option byte and the junk come to exactly kTelnetMaxSubnegotiation bytes, and at the
    // bound itself the subnegotiation is still open.
    EXPECT_EQ(s.mode, kTelnetSub);
    // Past the bound the stream is data again and the caller's typing gets through.
    r = Feed("Xhello", {}, &s);
    // The X is the byte that goes past the bound; it is dropped with the rest, and data starts at
    // the byte after it.
    EXPECT_EQ(r.data, "hello");
    EXPECT_EQ(s.mode, kTelnetData);
    // Escaped 0xFF bytes count towards the bound too.
    TelnetState t;
    std::string escaped;
    // Each pair counts as one byte. With the option byte the total is one over the bound, so the
    // last pair closes the subnegotiation and ok arrives as data.
    for (int i = 0; i < kTelnetMaxSubnegotiation; ++i) escaped += "\xFF\xFF";
    EXPECT_EQ(Feed("\xFF\xFA\x18" + escaped + "ok", {}, &t).data, "ok");
}

TEST(Telnet, ServerOpeningIsSettledByTheClientsAnswers) {
    const std::string opening = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";
    struct ServerCase {
        const char* what;
        std::string answer;  // from the client after the opening
        std::string reply;   // the door's reply to it
    };
    const ServerCase cases[] = {
        // The client agrees to all three: character mode, nothing more to say.
        {"a client that agrees", "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03", ""},
        // A refusal of the door's own offer is acknowledged by nobody: it settles the option.
        {"a client that refuses", "\xFF\xFE\x01\xFF\xFE\x03\xFF\xFC\x03", ""},
        // Asked again later, the door answers as it does for any request.
        {"a request after the answer", "\xFF\xFD\x01\xFF\xFE\x01\xFF\xFD\x01",
         "\xFF\xFC\x01\xFF\xFB\x01"},
        {"an option the door did not offer", "\xFF\xFD\x01\xFF\xFB\x18", "\xFF\xFE\x18"},
        // Typing in between reaches the door, CR NUL from character mode as one CR.
        {"typing around the answers", "a\xFF\xFD\x01\r\0b"s, ""},
    };
    for (const ServerCase& c : cases) {
        TelnetState s;
        std::string out;
        TelnetOpenAsServer(s, out);
        EXPECT_EQ(out, opening) << c.what;
        Result r = Feed(c.answer, {}, &s);
        EXPECT_EQ(r.reply, c.reply) << c.what;
        // A second opening adds nothing: every option has been asked already.
        std::string again;
        TelnetOpenAsServer(s, again);
        EXPECT_EQ(again, "") << c.what;
    }
    TelnetState s;
    std::string out;
    TelnetOpenAsServer(s, out);
    EXPECT_EQ(Feed("a\xFF\xFD\x01\r\0b"s, {}, &s).data, "a\rb");
}

TEST(Telnet, EscapeDoublesIac) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xFF", "\xFF\xFF"},
        {"a\xFF\xFF"
         "b",
         "a\xFF\xFF\xFF\xFF"
         "b"},
        {"\r\n\x1b[2J", "\r\n\x1b[2J"},
    };
    // Only 0xFF is doubled, so two of them become four; CR, LF and escape pass through as they
    // are.
    for (const auto& [in, out] : cases) {
        std::string got;
        TelnetEscape(reinterpret_cast<const uint8_t*>(in.data()), in.size(), got);
        EXPECT_EQ(got, out);
    }
}

}  // namespace
