#pragma once
// The palette kit of the setup program: fades the 16 text colours of the local terminal down to
// black and back up. It acts only where the terminal lets its colours be changed and can be told
// to take its own palette back; everywhere else, headless included, every operation does nothing.
// Nothing on the screen or in any file depends on it.
#include <cstdint>

// One colour in curses units, 0-1000 a channel.
struct PaletteColor {
    short red = 0;
    short green = 0;
    short blue = 0;
};

constexpr int kPaletteColors = 16;
// Steps of a fade from black to full colour (or back); the step delay passes between two steps.
constexpr int kPaletteFadeSteps = 32;

// Where the colours are changed. The terminal (through curses) by default; tests use a fake.
struct PaletteDevice {
    virtual ~PaletteDevice() = default;
    // True when the colours can be changed and the terminal's own ones given back.
    virtual bool Capable() = 0;
    // How many of the 16 text colours the terminal has (8 or 16).
    virtual int ColorCount() = 0;
    virtual void SetColor(int index, PaletteColor color) = 0;
    // Sends the changed colours to the terminal now.
    virtual void Show() = 0;
    virtual void Sleep(int ms) = 0;
    // Gives the terminal its own palette back.
    virtual void RestoreOriginal() = 0;
};

// nullptr goes back to the terminal.
void PaletteUseDevice(PaletteDevice* device);

// True when the terminal that curses has set up can change its colours and restore its own.
bool ConsolePaletteCapable();

// Called once, before anything is drawn: takes the palette that the fades return to.
void InitTPALDriver();
// Brings the colours up from black to the remembered palette, stepMs after each step.
void PaletteFadeIn(int stepMs);
// Takes the colours down to black, stepMs after each step.
void PaletteFadeOut(int stepMs);
// Puts the remembered palette back in force.
void PaletteRestore();
// Restores the palette and gives the terminal its own colours back; later calls do nothing.
// Safe to call on every way out, more than once.
void PaletteShutdown();

// The colour of index at a step of a fade: the remembered colour scaled by step / steps.
PaletteColor PaletteScaled(PaletteColor full, int step, int steps);
// The remembered colour of a curses colour index 0-15.
PaletteColor PaletteRemembered(int index);
