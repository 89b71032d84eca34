#pragma once
// The serial driver: one port, a 1024-byte receive ring, CTS and XON/XOFF flow control in the
// driver, carrier detect and DTR. The device under it is a seam (serial_device.h).
#include <cstdint>
#include <string>

void SerialOpen(int comNumber);
void SerialConfigure(int32_t rate, int dataBits, int parity, int stopBits);
void SerialSetRate(int32_t rate);
void SerialSetFormat(int dataBits, int parity, int stopBits);
void SerialSetFifo(int level);
void SerialClose();
void SerialSendByte(uint8_t b);
// Sends a whole string; same bytes and order as SerialSendByte of each, fewer system calls.
void SerialSendBytes(const std::string& bytes);
bool SerialCharWaiting();
int16_t SerialReadByte();
bool SerialCarrier();
void SerialSetDtr(bool on);

bool SerialPortIsOpen();
// The line's descriptor to wait on, -1 when none.
int SerialWaitFd();
// SIGHUP from the BBS: the caller is gone.
void SerialMarkHungUp();
