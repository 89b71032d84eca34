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

namespace {

// Takes every write whole and hands out the same input again and again.
struct SinkDevice : SerialDevice {
    const std::string* input = nullptr;
    size_t inputPos = 0;
    size_t written = 0;
    int InputFd() const override { return -1; }
    void SetRate(int32_t) override {}
    void SetLineControl(uint8_t) override {}
    void SetFifoControl(uint8_t) override {}
    void SetModemControl(uint8_t) override {}
    uint8_t ModemStatus() override { return kStatusCts | kStatusDcd; }
    int Read(uint8_t* buffer, int max) override {
        int n = 0;
        for (; n < max; ++n) {
            buffer[n] = static_cast<uint8_t>((*input)[inputPos]);
            inputPos = (inputPos + 1) % input->size();
        }
        return n;
    }
    // A copy stands for the kernel taking the bytes.
    uint8_t copy[1 << 16];
    int Write(const uint8_t* bytes, int count) override {
        count = std::min(count, static_cast<int>(sizeof copy));
        memcpy(copy, bytes, static_cast<size_t>(count));
        written += static_cast<size_t>(count);
        return count;
    }
    void Wait(int, bool, bool) override {}
};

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
    auto sink = std::make_unique<SinkDevice>();
    SinkDevice* raw = sink.get();
    std::string typing = Typing(telnet, utf8);
    raw->input = &typing;
    std::unique_ptr<SerialDevice> device = SerialWrapLayers(std::move(sink), telnet, utf8);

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
        name, outMiB / outSeconds, raw->written / (outMiB * 1048576.0),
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
