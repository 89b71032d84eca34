#pragma once
// The device under the serial driver.
//
// The door was written for a PC UART: the driver poked its registers, an interrupt handler
// filled the receive ring, and the modem lines were bits in two registers. A Linux program
// reaches none of that, so the driver keeps its logic and its register images and tells a
// SerialDevice what the registers would have been told:
//
//   divisor latch   -> a line speed: 115200 / divisor exactly (through termios2 where termios has
//                      no constant, as for 14400 or 28800), the nearest standard speed only on a
//                      device that refuses it; a faster locked rate as it is.
//   line control    -> CSIZE, CSTOPB, PARENB/PARODD. The kernel's own flow control (CRTSCTS,
//                      IXON/IXOFF) stays off: the driver does CTS and XON/XOFF itself.
//   FIFO control    -> nothing; the kernel buffers for us.
//   modem control   -> DTR and RTS through TIOCMBIS/TIOCMBIC; OUT2 only gated the interrupt.
//   modem status    -> CTS and DCD from TIOCMGET. A line without modem lines (a pseudo-terminal,
//                      a socket, a pipe) reports CTS up and carrier present until the other end
//                      is gone (end of file, POLLHUP, EIO).
//   receive buffer  -> read() on a non-blocking descriptor. There is no interrupt: the driver
//                      pulls what is waiting whenever it is asked for input or carrier, and only
//                      as much as its ring has room for; the kernel holds the rest.
//   transmit holding register empty
//                   -> the device takes another byte. A serial device keeps only a short queue
//                      in the kernel (about a tenth of a second of output) so that an XOFF from
//                      the caller stops the line promptly instead of after kilobytes of backlog.
//
// HUPCL is off and the descriptor is opened with O_NONBLOCK and CLOCAL set, so neither opening
// waits for carrier nor closing drops DTR, as on the PC, where closing the port left DTR alone.
//
// A connection the BBS hands over ("fd:N" or "stdio") usually has no modem lines: dropping DTR
// ends it (a socket is shut down, anything else is closed). If it is a terminal it goes raw
// like a serial device, and gets the board's modes back at the end; if that terminal is a real
// serial port on which the board watched carrier, its carrier, CTS and DTR are the modem's.
//
// Every termios and modem-line call is in serial_termios.cpp, except the termios2 speed calls,
// whose kernel header cannot share a file with <termios.h> (serial_custom_speed.cpp).
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

constexpr uint8_t kModemDtr = 0x01;
constexpr uint8_t kModemRts = 0x02;
constexpr uint8_t kModemOut2 = 0x08;
constexpr uint8_t kStatusCts = 0x10;
constexpr uint8_t kStatusDcd = 0x80;

// Whether input may be waiting and whether a write may take something; true where a device
// cannot tell.
struct SerialReady {
    bool input = true;
    bool output = true;
};

// What a send needs to know of the line at once: the modem status, whether input may be waiting
// (an XOFF among it) and whether a write would take something.
struct SerialLook {
    uint8_t status = 0;
    SerialReady ready;
};

struct SerialDevice {
    virtual ~SerialDevice() = default;
    // Descriptor that becomes readable when bytes arrive; -1 when there is none.
    virtual int InputFd() const = 0;
    // Descriptor the bytes go out on, where that is another one; -1 when there is none.
    virtual int OutputFd() const { return InputFd(); }
    virtual void SetRate(int32_t bitsPerSecond) = 0;
    virtual void SetLineControl(uint8_t lineControl) = 0;
    virtual void SetFifoControl(uint8_t fifoControl) = 0;
    virtual void SetModemControl(uint8_t modemControl) = 0;
    // kStatusCts and kStatusDcd.
    virtual uint8_t ModemStatus() = 0;
    // Never blocks: the count read, 0 when nothing is waiting, -1 when the other end is gone.
    virtual int Read(uint8_t* buffer, int max) = 0;
    // Never blocks: the count taken, 0 when the device is busy, -1 when the other end is gone.
    virtual int Write(const uint8_t* bytes, int count) = 0;
    // ModemStatus, input and output readiness in one look, as a send makes before every write;
    // a device that cannot tell the last two says they may be so. After a write that took less
    // than it was given, the next one waits until the device says it can take more: a write to
    // a full pseudo-terminal costs the kernel as much as one that goes.
    virtual SerialLook Look() { return SerialLook{ModemStatus(), SerialReady{}}; }
    // Sleeps up to timeoutMs, less when input arrives (wantInput) or the device can take output
    // (wantOutput); says which of the two it found.
    virtual SerialReady Wait(int timeoutMs, bool wantInput, bool wantOutput) = 0;
};

// Opens a line by name: a device path, "fd:N" or "stdio". nullptr with why set on failure.
using SerialDeviceOpener = std::unique_ptr<SerialDevice> (*)(const std::string& name,
                                                             std::string& why);
// The opener SerialOpen uses; nullptr puts the real one back (tests pass a fake).
void SerialSetDeviceOpener(SerialDeviceOpener opener);
std::unique_ptr<SerialDevice> SerialOpenDevice(const std::string& name, std::string& why);

std::unique_ptr<SerialDevice> SerialOpenTermios(const std::string& path, std::string& why);

// The modes of a terminal handed over, to give back as they were.
struct SerialTerminalModes {
    bool valid = false;
    termios modes{};
};
// Puts fd in the driver's raw mode, keeping its modes in saved; false when fd is no terminal.
bool SerialTerminalTakeRaw(int fd, SerialTerminalModes& saved);
void SerialTerminalGiveBack(int fd, const SerialTerminalModes& saved);

// The modem lines of a terminal handed over that the driver watches. A real serial port (one
// that answers TIOCMGET) is read as the board had it: carrier when the board watched it (CLOCAL
// off), CTS when the board used hardware flow control. Such a line is hung up by DTR, as a port
// the door opens itself; a pseudo-terminal or a direct line the board set CLOCAL on has none.
struct SerialHandedLines {
    bool carrier = false;
    bool cts = false;
};
SerialHandedLines SerialHandedModemLines(const termios& boardModes, bool answersModemStatus);
// TIOCMGET: true with kStatusCts and kStatusDcd in status where the terminal has modem lines.
bool SerialTerminalModemStatus(int fd, uint8_t& status);
// DTR and RTS as kModemDtr and kModemRts say; false (errno set) where an ioctl failed.
bool SerialTerminalSetModemLines(int fd, uint8_t modemControl);
// "fd:N" or "stdio".
std::unique_ptr<SerialDevice> SerialOpenHandover(const std::string& name, std::string& why);
bool SerialIsHandoverName(const std::string& name);
// The N of "fd:N": nine digits at most, nothing else.
bool SerialParseDescriptor(const std::string& digits, int& fd);

// Waits on one descriptor for the given poll events; returns the events seen.
short SerialPollFd(int fd, short events, int timeoutMs);
// A non-blocking read as the backends report it: the bytes read, 0 when none are waiting, -1
// (and gone set) when the other end has gone.
int SerialReadFd(int fd, uint8_t* buffer, int max, bool& gone);
