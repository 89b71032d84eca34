#include "door/serial/serial_layers.h"

#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "door/serial/charset.h"
#include "door/serial/telnet.h"

namespace {

constexpr char kTelnetPrefix[] = "telnet:";
// One Write takes at most this much of the door's output, so its encoded form stays small.
constexpr int kWriteChunk = 16384;
// Answers to negotiation beyond this, from a peer that asks without reading, are dropped.
constexpr size_t kMaxPendingReplies = 65536;
// At the end of the line, how long the last bytes may take to get out.
constexpr int kCloseFlushMs = 2000;

std::string dropFileLine;
std::string dropFileLineLabel;

struct LayeredDevice : SerialDevice {
    std::unique_ptr<SerialDevice> inner;
    bool telnet = false;
    bool utf8 = false;
    TelnetState telnetState;
    CharsetInState inState;
    // Bytes for the device that it has not taken yet: negotiation answers and the tail of one
    // encoded character. They go out before anything else.
    std::string pending;
    bool broken = false;
    std::string scratchIn, scratchData, scratchText;
    std::string encoded;
    // What the device left of the last write that no door byte has been counted for: the door's
    // bytes (carryDoor) and their encoded form (carry). A busy line is given the same bytes again
    // next time, which then need not be encoded again.
    std::string carryDoor, carry;

    ~LayeredDevice() override {
        // The goodbye screen's last bytes should reach the caller.
        for (int waited = 0; !pending.empty() && !broken && waited < kCloseFlushMs; waited += 50) {
            if (Flush()) break;
            inner->Wait(50, false, true);
        }
    }

    // True when nothing is left pending.
    bool Flush() {
        while (!pending.empty() && !broken) {
            int n = inner->Write(reinterpret_cast<const uint8_t*>(pending.data()),
                                 static_cast<int>(pending.size()));
            if (n < 0) broken = true;
            if (n <= 0) break;
            pending.erase(0, static_cast<size_t>(n));
        }
        return pending.empty();
    }

    // The line's form of a run of the door's bytes.
    void Encode(const uint8_t* bytes, size_t count, std::string& out) {
        if (!utf8) {
            if (telnet)
                TelnetEscape(bytes, count, out);
            else
                out.append(reinterpret_cast<const char*>(bytes), count);
            return;
        }
        if (!telnet) {
            CharsetEncode(bytes, count, out);
            return;
        }
        scratchText.clear();
        CharsetEncode(bytes, count, scratchText);
        TelnetEscape(reinterpret_cast<const uint8_t*>(scratchText.data()), scratchText.size(), out);
    }

    // How long one byte of the door's is on the line. UTF-8 has no 0xFF byte for telnet to
    // double.
    size_t EncodedLength(uint8_t b) const {
        if (utf8) return CharsetEncodedLength(b);
        return telnet && b == kTelnetIac ? 2 : 1;
    }

    int InputFd() const override { return inner->InputFd(); }
    int OutputFd() const override { return inner->OutputFd(); }
    void SetRate(int32_t bitsPerSecond) override { inner->SetRate(bitsPerSecond); }
    void SetLineControl(uint8_t lineControl) override { inner->SetLineControl(lineControl); }
    void SetFifoControl(uint8_t fifoControl) override { inner->SetFifoControl(fifoControl); }

    void SetModemControl(uint8_t modemControl) override {
        if (!(modemControl & kModemDtr)) Flush();
        inner->SetModemControl(modemControl);
    }

    uint8_t ModemStatus() override {
        Flush();
        return inner->ModemStatus();
    }

    int Read(uint8_t* buffer, int max) override {
        Flush();
        if (max <= 0) return 0;
        // Neither layer makes more bytes than it takes, so max bytes from the device fit.
        scratchIn.resize(static_cast<size_t>(max));
        int n = inner->Read(reinterpret_cast<uint8_t*>(scratchIn.data()), max);
        if (n <= 0) return n;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(scratchIn.data());
        size_t count = static_cast<size_t>(n);
        if (telnet) {
            scratchData.clear();
            std::string reply;
            TelnetReceive(telnetState, in, count, scratchData, reply);
            if (pending.size() + reply.size() <= kMaxPendingReplies) pending += reply;
            Flush();
            in = reinterpret_cast<const uint8_t*>(scratchData.data());
            count = scratchData.size();
        }
        if (utf8) {
            scratchText.clear();
            for (size_t i = 0; i < count; ++i) CharsetDecodeByte(inState, in[i], scratchText);
            in = reinterpret_cast<const uint8_t*>(scratchText.data());
            count = scratchText.size();
        }
        // Telnet clients and modern terminals send DEL for the Backspace key; line input
        // takes BS back, so a caller behind either layer can correct a typing error.
        std::replace_copy(in, in + count, buffer, uint8_t{0x7F}, uint8_t{0x08});
        return static_cast<int>(count);
    }

    // Takes as many of the door's bytes as the device takes in their encoded form. A character
    // whose encoding went out in part counts as taken and its rest waits in pending; what is
    // pending goes out in the same write, ahead of the new bytes.
    int Write(const uint8_t* bytes, int count) override {
        if (broken) return -1;
        count = std::min(count, kWriteChunk);
        if (count <= 0) return 0;
        // The encoding of a byte depends on nothing but the byte: what was left last time is the
        // front of this write's encoding when these bytes begin with the same ones.
        size_t reused = 0;
        if (!carryDoor.empty() && static_cast<size_t>(count) >= carryDoor.size() &&
            memcmp(bytes, carryDoor.data(), carryDoor.size()) == 0)
            reused = carryDoor.size();
        encoded.assign(pending);
        const size_t head = pending.size();
        pending.clear();
        if (reused > 0) encoded += carry;
        Encode(bytes + reused, static_cast<size_t>(count) - reused, encoded);
        carryDoor.clear();
        carry.clear();
        int taken = inner->Write(reinterpret_cast<const uint8_t*>(encoded.data()),
                                 static_cast<int>(encoded.size()));
        if (taken < 0) {
            // What was pending is lost with the line.
            broken = true;
            return -1;
        }
        size_t sent = static_cast<size_t>(taken);
        if (sent < head) {
            pending.assign(encoded, sent, head - sent);
            carryDoor.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
            carry.assign(encoded, head, std::string::npos);
            return 0;
        }
        sent -= head;
        if (sent >= encoded.size() - head) return count;
        // Walk the door's bytes to the one whose encoding the device took only in part.
        size_t end = 0;
        int accepted = 0;
        if (utf8) {
            const uint8_t* lengths = CharsetEncodedLengths();
            while (end < sent) end += lengths[bytes[accepted++]];
        } else {
            while (end < sent) end += EncodedLength(bytes[accepted++]);
        }
        if (end > sent) pending.append(encoded, head + sent, end - sent);
        carryDoor.assign(reinterpret_cast<const char*>(bytes) + accepted,
                         static_cast<size_t>(count - accepted));
        carry.assign(encoded, head + end, std::string::npos);
        return accepted;
    }

    SerialLook Look() override {
        Flush();
        SerialLook look = inner->Look();
        if (broken) look.ready.output = true;
        return look;
    }

    SerialReady Wait(int timeoutMs, bool wantInput, bool wantOutput) override {
        SerialReady ready = inner->Wait(timeoutMs, wantInput, wantOutput || !pending.empty());
        if (broken) ready.output = true;
        return ready;
    }
};

}  // namespace

bool SerialTelnetServerAsked() {
    const char* value = getenv("TAVRIN_TELNET");
    return value && strcasecmp(value, "server") == 0;
}

bool SerialSplitTelnet(const std::string& name, std::string& inner) {
    size_t n = sizeof kTelnetPrefix - 1;
    if (name.compare(0, n, kTelnetPrefix) != 0) {
        inner = name;
        return false;
    }
    inner = name.substr(n);
    return true;
}

std::unique_ptr<SerialDevice> SerialWrapLayers(std::unique_ptr<SerialDevice> device, bool telnet,
                                               bool utf8) {
    if (!device || (!telnet && !utf8)) return device;
    auto layered = std::make_unique<LayeredDevice>();
    layered->inner = std::move(device);
    layered->telnet = telnet;
    layered->utf8 = utf8;
    if (telnet && SerialTelnetServerAsked())
        TelnetOpenAsServer(layered->telnetState, layered->pending);
    return layered;
}

std::unique_ptr<SerialDevice> SerialAddUtf8Layer(std::unique_ptr<SerialDevice> device) {
    if (auto* layered = dynamic_cast<LayeredDevice*>(device.get())) {
        layered->utf8 = true;
        return device;
    }
    return SerialWrapLayers(std::move(device), false, true);
}

std::unique_ptr<SerialDevice> SerialOpenLayered(const std::string& name, std::string& why) {
    std::string innerName;
    bool telnet = SerialSplitTelnet(name, innerName);
    return SerialWrapLayers(SerialOpenDevice(innerName, why), telnet, CharsetUtf8Asked());
}

void SerialSetDropFileLine(const std::string& name, const std::string& label) {
    dropFileLine = name;
    dropFileLineLabel = label;
}

const std::string& SerialDropFileLine() {
    return dropFileLine;
}

const std::string& SerialDropFileLineLabel() {
    return dropFileLineLabel;
}

void SerialLayersReset() {
    dropFileLine.clear();
    dropFileLineLabel.clear();
}
