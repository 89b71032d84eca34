#pragma once
// Layers between the serial driver and its device for the boards of today: telnet framing on a
// socket the board hands over, and UTF-8 for a caller whose terminal does not speak code page
// 437. With neither asked for the device is used as it is.
#include <memory>
#include <string>

#include "door/serial/serial_device.h"

// "telnet:fd:N" (or "telnet:" before any other line name) asks for the telnet layer; inner gets
// the name without the prefix.
bool SerialSplitTelnet(const std::string& name, std::string& inner);
// TAVRIN_TELNET=server: the telnet layer opens the negotiation as a telnet server does, for a
// connection that reaches the door straight from a listening socket rather than from a board.
bool SerialTelnetServerAsked();
// Puts the telnet and UTF-8 layers over a device; the device itself when neither is asked for.
// The telnet layer's opening, when there is one, waits in the layer and goes out first.
std::unique_ptr<SerialDevice> SerialWrapLayers(std::unique_ptr<SerialDevice> device, bool telnet,
                                               bool utf8);
// The UTF-8 layer added over a device already in use (the caller's terminal was found to speak
// UTF-8): over its telnet layer when it has one, so the order is the same as when asked at once.
std::unique_ptr<SerialDevice> SerialAddUtf8Layer(std::unique_ptr<SerialDevice> device);
// Opens a line by name through SerialOpenDevice, with telnet when the name asks for it and UTF-8
// when TAVRIN_CHARSET does.
std::unique_ptr<SerialDevice> SerialOpenLayered(const std::string& name, std::string& why);

// The line a drop file hands over (DOOR32.SYS's comm handle), used when TAVRIN_LINE is not set;
// label names it in messages. An empty name: none.
void SerialSetDropFileLine(const std::string& name, const std::string& label);
const std::string& SerialDropFileLine();
const std::string& SerialDropFileLineLabel();
// Forgets the line a drop file named.
void SerialLayersReset();
