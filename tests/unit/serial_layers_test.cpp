#include "door/serial/serial_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "tests/support/fake_line.h"

namespace {

using namespace std::string_literals;

// The fake line under the layers: takes at most writeLimit bytes a write, hands out incoming.
std::unique_ptr<SerialDevice> Layered(FakeLine& line, bool telnet, bool utf8) {
    return SerialWrapLayers(std::make_unique<FakeSerialDevice>(&line), telnet, utf8);
}

// Sends the way the driver does: what a Write did not take is offered again after a wait.
void SendAll(SerialDevice& device, const std::string& bytes) {
    size_t pos = 0;
    // The cap on rounds turns a layer that stops taking bytes into a failure at the last check
    // instead of an endless loop.
    for (int rounds = 0; pos < bytes.size() && rounds < 10000; ++rounds) {
        int n = device.Write(reinterpret_cast<const uint8_t*>(bytes.data()) + pos,
                             static_cast<int>(bytes.size() - pos));
        ASSERT_GE(n, 0);
        pos += static_cast<size_t>(n);
        if (n == 0) device.Wait(10, false, true);
    }
    ASSERT_EQ(pos, bytes.size());
}

// Stops at the first read that yields nothing, so the input has to be queued beforehand.
std::string ReadAll(SerialDevice& device) {
    std::string got;
    uint8_t buffer[64];
    for (int n; (n = device.Read(buffer, sizeof buffer)) > 0;)
        got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    return got;
}

// 0xFF is a no-break space in CP437 but the command byte in telnet, which makes it the critical
// byte here.
const std::string kDoorOutput = "\x1b[2J\x1b[0;1;33;44m\xC9\xCD\xBB Hi\xFF\r\n"s;

TEST(SerialLayers, OutputWhateverTheDeviceTakesAtOnce) {
    struct Case {
        bool telnet, utf8;
        std::string wire;
    } cases[] = {
        {true, false, "\x1b[2J\x1b[0;1;33;44m\xC9\xCD\xBB Hi\xFF\xFF\r\n"s},
        {false, true, "\x1b[2J\x1b[0;1;33;44m\u2554\u2550\u2557 Hi\u00A0\r\n"s},
        {true, true, "\x1b[2J\x1b[0;1;33;44m\u2554\u2550\u2557 Hi\u00A0\r\n"s},
    };
    for (const Case& c : cases) {
        for (int limit = 1; limit <= 9; ++limit) {
            FakeLine line;
            line.writeLimit = limit;
            auto device = Layered(line, c.telnet, c.utf8);
            SendAll(*device, kDoorOutput);
            device->ModemStatus();  // any later call sends what is still pending
            EXPECT_EQ(line.sent, c.wire) << c.telnet << c.utf8 << " limit " << limit;
        }
    }
}

TEST(SerialLayers, PendingTailGoesOutAtTheEnd) {
    FakeLine line;
    line.writeLimit = 2;
    {
        auto device = Layered(line, false, true);
        // Two bytes of a three-byte glyph go out; the byte counts as taken.
        EXPECT_EQ(device->Write(reinterpret_cast<const uint8_t*>("\xC9"), 1), 1);
        EXPECT_EQ(line.sent, "\xE2\x95");
        // A busy device gets nothing new until the tail is out, and is waited on for output.
        line.writeLimit = 0;
        EXPECT_EQ(device->Write(reinterpret_cast<const uint8_t*>("A"), 1), 0);
        device->Wait(10, true, false);
        EXPECT_EQ(line.waitsForOutput, 1);
        line.writeLimit = 1 << 20;
    }
    EXPECT_EQ(line.sent, "\u2554");
}

// What the device left of a write is kept in its encoded form for the same bytes offered again;
// other bytes offered instead (the driver dropped what the line would not take) are encoded
// themselves.
TEST(SerialLayers, LeftOverEncodingOnlyForTheSameBytes) {
    for (const std::string& next : {"\xCD\xBB"s, "X"s, "\xCDX"s}) {
        FakeLine line;
        line.writeLimit = 2;
        auto device = Layered(line, false, true);
        // Two bytes of the three of the first glyph go; that glyph counts as taken.
        EXPECT_EQ(device->Write(reinterpret_cast<const uint8_t*>("\xC9\xCD\xBB"), 3), 1);
        line.writeLimit = 1 << 20;
        EXPECT_EQ(device->Write(reinterpret_cast<const uint8_t*>(next.data()),
                                static_cast<int>(next.size())),
                  static_cast<int>(next.size()));
        std::string want = "\u2554";
        for (unsigned char c : next) want += c == 0xCD ? "\u2550" : c == 0xBB ? "\u2557" : "X";
        EXPECT_EQ(line.sent, want);
    }
}

TEST(SerialLayers, InputWithNegotiationAndUtf8) {
    std::string wire = "J\xFF\xFD\x01o\xC3\xA9\xFF\xFA\x1f\x00\x50\x00\x18\xFF\xF0\r\n\xFF\xFF"s;
    // Split anywhere: the state of both layers carries over between reads.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        FakeLine l;
        auto d = Layered(l, true, true);
        l.incoming.assign(wire.begin(), wire.begin() + static_cast<long>(cut));
        std::string got = ReadAll(*d);
        l.incoming.assign(wire.begin() + static_cast<long>(cut), wire.end());
        got += ReadAll(*d);
        // 0xFF from the peer is no UTF-8 and is dropped by the UTF-8 layer.
        EXPECT_EQ(got, "Jo\x82\r") << "cut " << cut;
        EXPECT_EQ(l.sent, "\xFF\xFB\x01") << "cut " << cut;
    }
}

TEST(SerialLayers, TelnetAloneKeepsCp437Bytes) {
    FakeLine line;
    auto device = Layered(line, true, false);
    line.incoming = {'a', 0xFF, 0xFF, 0x82, '\r', 0};
    EXPECT_EQ(ReadAll(*device), "a\xFF\x82\r");
}

TEST(SerialLayers, BackspaceKeyAsDelArrivesAsBsBehindEitherLayer) {
    for (auto [telnet, utf8] : {std::pair{true, false}, {false, true}, {true, true}}) {
        FakeLine line;
        auto device = Layered(line, telnet, utf8);
        line.incoming = {'a', 'b', 0x7F, 'c', 0x08, '\r'};
        EXPECT_EQ(ReadAll(*device),
                  "ab\x08"
                  "c\x08\r")
            << telnet << utf8;
    }
}

TEST(SerialLayers, NothingAskedLeavesTheDevice) {
    FakeLine line;
    auto inner = std::make_unique<FakeSerialDevice>(&line);
    SerialDevice* raw = inner.get();
    EXPECT_EQ(SerialWrapLayers(std::move(inner), false, false).get(), raw);
}

TEST(SerialLayers, TelnetPrefix) {
    std::string inner;
    EXPECT_TRUE(SerialSplitTelnet("telnet:fd:5", inner));
    EXPECT_EQ(inner, "fd:5");
    EXPECT_FALSE(SerialSplitTelnet("fd:5", inner));
    EXPECT_EQ(inner, "fd:5");
    // The name differs from what inner already holds, so this shows that a name without the prefix
    // is copied over unchanged.
    EXPECT_FALSE(SerialSplitTelnet("/dev/ttyS0", inner));
    EXPECT_EQ(inner, "/dev/ttyS0");
}

}  // namespace
