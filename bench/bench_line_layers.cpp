// Throughput of the caller's line layers: the door's output (ANSI block art, as screen files are)
// and the caller's input, through the plain device, the telnet layer, the UTF-8 layer and both,
// over a device that takes everything at once. Prints figures; asserts nothing.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "door/serial/serial_device.h"
#include "door/serial/serial_layers.h"
#include "tests/support/fake_line.h"

namespace {

std::string ScreenArt() {
    std::string art;
    while (art.size() < (1u << 20)) {
        art +=
            "\x1b[0;1;33;44m\xC9\xCD\xCD\xCD\xBB \xDC\xDC\xDC\xDB\xDB\xB0\xB1\xB2 Welcome, caller!";
        art += "\x1b[0;37;40m \xFE Menu \xFF\x1b[5;12H\r\n";
    }
    return art;
}

// The caller's typing as each kind of line carries it.
std::string Typing(bool telnet, bool utf8) {
    std::string one =
        utf8 ? "Caf\xC3\xA9 na\xC3\xAFve \xE2\x96\x88 John Caller\r" : "John Caller \x82\r";
    if (telnet) one += std::string("\xFF\xFD\x01\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0", 12) + '\0';
    std::string typing;
    while (typing.size() < 4096) typing += one;
    return typing;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Measure(const char* name, bool telnet, bool utf8, const std::string& art) {
    // The fake line takes up to 64 KiB a write, only counting it, and hands out the same
    // typing again and again.
    FakeLine line;
    line.keepSent = false;
    line.writeLimit = 1 << 16;
    line.endlessInput = Typing(telnet, utf8);
    std::unique_ptr<SerialDevice> device =
        SerialWrapLayers(std::make_unique<FakeSerialDevice>(&line), telnet, utf8);

    constexpr int kRounds = 16;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(art.data());
        size_t pos = 0;
        while (pos < art.size())
            pos += device->Write(data + pos, static_cast<int>(art.size() - pos));
    }
    double outSeconds = Seconds(start);
    double outMiB = kRounds * art.size() / 1048576.0;

    uint8_t buffer[1023];
    size_t wire = 0, got = 0;
    start = std::chrono::steady_clock::now();
    while (wire < outMiB * 1048576.0) {
        got += static_cast<size_t>(device->Read(buffer, sizeof buffer));
        wire += sizeof buffer;
    }
    double inSeconds = Seconds(start);
    printf(
        "%-16s output %8.1f MiB/s of the door's bytes (%.2f wire bytes each)   input %8.1f "
        "MiB/s of wire bytes (%.2f door bytes each)\n",
        name, outMiB / outSeconds, line.sentBytes / (outMiB * 1048576.0),
        wire / 1048576.0 / inSeconds, static_cast<double>(got) / wire);
}

}  // namespace

int main() {
    std::string art = ScreenArt();
    Measure("plain", false, false, art);
    Measure("telnet", true, false, art);
    Measure("utf-8", false, true, art);
    Measure("telnet + utf-8", true, true, art);
    return 0;
}
