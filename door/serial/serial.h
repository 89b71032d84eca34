#pragma once
// The serial driver: one port, a 1024-byte receive ring, CTS and XON/XOFF flow control in the
// driver, carrier detect and DTR. The device under it is a seam (serial_device.h).
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kReceiveRingSize = 1024;

// The driver's one port. The UART and interrupt-controller fields keep the values the PC
// hardware would be given; on Linux they select nothing but are still worked out and kept.
struct SerialPort {
    bool portOpen = false;
    uint16_t portBase = 0;
    uint16_t irqVector = 0;
    uint16_t irqMask = 0;
    uint16_t picBase = 0x20;
    uint16_t irqOnSlave = 0;
    uint8_t receiveBuffer[kReceiveRingSize] = {};
    uint16_t receiveHead = 0;  // written only by SerialReadByte
    uint16_t receiveTail = 0;  // written only by SerialReceive
    bool ctsHandshake = true;
    bool xonXoffHandshake = true;
    bool xoffReceived = false;
    // Register images: what was last written to the UART.
    uint8_t modemControl = 0;  // 0x01 DTR, 0x02 RTS, 0x08 OUT2
    uint8_t lineControl = 0;
    uint8_t fifoControl = 0;
    uint8_t interruptEnable = 0;
    uint16_t divisor = 0;
    int32_t lineRate = 0;  // bits per second the device was set to, 0 before any SerialSetRate
};

extern SerialPort serialPort;

// Where the port table and the IRQ parameter put a COM port (1-4).
struct SerialIrqPlan {
    uint16_t portBase = 0;
    uint16_t irqVector = 0;
    uint16_t irqMask = 0;
    uint16_t picBase = 0x20;
    uint16_t irqOnSlave = 0;
};
SerialIrqPlan SerialPlanPort(int comNumber, int nonstandardIrq);
// The UART divisor for a rate (its low 16 bits) and the rate the line then runs at.
uint16_t SerialDivisorFor(int32_t rate);
int32_t SerialRateFor(int32_t rate);
// The line control value for a format; -1 when an argument is out of range.
int SerialLineControlFor(int dataBits, int parity, int stopBits);
uint8_t SerialFifoControlFor(int level);

void SerialOpen(int comNumber);
void SerialConfigure(int32_t rate, int dataBits, int parity, int stopBits);
void SerialSetRate(int32_t rate);
void SerialSetFormat(int dataBits, int parity, int stopBits);
void SerialSetFifo(int level);
void SerialClose();
void SerialSendByte(uint8_t b);
// Sends a whole string; same bytes and order as SerialSendByte of each, fewer system calls.
void SerialSendBytes(const std::string& bytes);
void SerialSendBytes(const uint8_t* bytes, size_t count);
// Sends the front of bytes as far as the line takes it at once, and never waits: nothing while
// the carrier is gone, CTS is down or the caller holds output with XOFF. How many bytes went; the
// rest is for SerialSendBytes, which waits as a send does.
size_t SerialSendNow(const uint8_t* bytes, size_t count);
bool SerialCharWaiting();
int16_t SerialReadByte();
bool SerialCarrier();
void SerialSetDtr(bool on);

// Takes what the line has waiting into the ring (the receive interrupt's work).
void SerialReceive();
// Sleeps until the tick counter may have moved or the line has input.
void SerialWaitTick();
// Pauses ms milliseconds; what arrives meanwhile still goes into the ring.
void SerialPause(int ms);

bool SerialPortIsOpen();
// The caller's terminal speaks UTF-8: from now on the line carries the door's bytes as glyphs.
void SerialUseUtf8();
// The line's descriptor to wait on, -1 when none.
int SerialWaitFd();
// SIGHUP from the BBS: the caller is gone.
void SerialMarkHungUp();
// The call is ending (a limit, F9, the exit handler): what is still sent goes out whatever the
// caller's XOFF or the modem's CTS say, and a line that takes nothing for two seconds is taken
// for gone, so that nothing on the line can hold the node.
void SerialEndOfCall();
// Before the end, a send may wait on the caller's XOFF, on CTS or on a line that takes nothing,
// but not for ever: once sends have waited three minutes in all since the line last took a byte,
// the line is taken for gone, as when the carrier drops.
constexpr uint64_t kSerialStallLimitMs = 180000;
// Called on every tick a send waits, until the call is ending: the door's own limits (the
// caller's time) may end the call from there. nullptr: nothing is called.
void SerialSetSendWaitHook(void (*hook)());

// TAVRIN_LINE: the connection the caller is on whatever port the drop file names; "" when unset.
std::string SerialLineOverride();
// The line SerialOpen takes for a port: TAVRIN_LINE, the drop file's connection or the port's
// device; "" for none. label, when given, gets what named it.
std::string SerialLineNameFor(int comNumber, std::string* label = nullptr);
// The open line's descriptors for input and output; -1 when no line is open.
void SerialLineFds(int& in, int& out);
// Why the last SerialOpen failed (port, device and reason); "" when it succeeded or did nothing.
const std::string& SerialOpenError();
// The open line for messages, e.g. "COM1 /dev/ttyS0"; "" when no line is open.
std::string SerialLineDescription();
