#include "platform/palette.h"

#include <curses.h>

#include "platform/console_backend.h"
#include "platform/wait.h"

namespace {

// A terminal only tells its palette in a reply on the keyboard line, which belongs to the
// console. The palette the fades return to is therefore the PC's own text palette, which the
// screens are drawn for, in curses' order of colours (red is 1, blue is 4, brown stands for
// yellow), 334 and 667 being 0x55 and 0xAA after terminfo's scaling to 0-255. The terminal's own
// palette comes back at shut-down.
constexpr PaletteColor kPcPalette[kPaletteColors] = {
    {0, 0, 0},        {667, 0, 0},       {0, 667, 0},       {667, 334, 0},
    {0, 0, 667},      {667, 0, 667},     {0, 667, 667},     {667, 667, 667},
    {334, 334, 334},  {1000, 334, 334},  {334, 1000, 334},  {1000, 1000, 334},
    {334, 334, 1000}, {1000, 334, 1000}, {334, 1000, 1000}, {1000, 1000, 1000},
};

const char* StringCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

struct CursesPalette : PaletteDevice {
    bool Capable() override { return ConsolePaletteCapable(); }
    int ColorCount() override { return COLORS >= kPaletteColors ? kPaletteColors : 8; }
    void SetColor(int index, PaletteColor c) override {
        init_color(static_cast<short>(index), c.red, c.green, c.blue);
    }
    // curses keeps what init_color sends in its output buffer until the next update.
    void Show() override { doupdate(); }
    void Sleep(int ms) override { PlatformSleepMs(ms); }
    void RestoreOriginal() override {
        // After what curses still holds (the last colour changes), then the original palette.
        doupdate();
        ConsoleTerminalSendCapability("oc");
    }
};

CursesPalette cursesPalette;
PaletteDevice* device = &cursesPalette;

struct PaletteState {
    bool active = false;  // InitTPALDriver found a capable terminal and shut-down has not run
    int colors = 0;
};

PaletteState state;

void SetAll(int step) {
    for (int i = 0; i < state.colors; ++i)
        device->SetColor(i, PaletteScaled(kPcPalette[i], step, kPaletteFadeSteps));
    device->Show();
}

}  // namespace

void PaletteUseDevice(PaletteDevice* newDevice) {
    device = newDevice ? newDevice : &cursesPalette;
    state = PaletteState{};
}

bool ConsolePaletteCapable() {
    // Only a terminal that curses has set up and not yet given back.
    if (stdscr == nullptr || isendwin() || !has_colors() || !can_change_color()) return false;
    if (COLORS < 8) return false;
    // Without orig_colors the terminal could not be given its own palette back.
    return StringCapability("initc") != nullptr && StringCapability("oc") != nullptr;
}

PaletteColor PaletteScaled(PaletteColor full, int step, int steps) {
    if (steps <= 0 || step >= steps) return full;
    if (step <= 0) return PaletteColor{};
    auto scale = [&](short v) { return static_cast<short>((v * step + steps / 2) / steps); };
    return PaletteColor{scale(full.red), scale(full.green), scale(full.blue)};
}

PaletteColor PaletteRemembered(int index) {
    return index >= 0 && index < kPaletteColors ? kPcPalette[index] : PaletteColor{};
}

void InitTPALDriver() {
    state = PaletteState{};
    if (!device->Capable()) return;
    state.active = true;
    state.colors = device->ColorCount();
}

void PaletteFadeIn(int stepMs) {
    if (!state.active) return;
    for (int step = 0; step <= kPaletteFadeSteps; ++step) {
        SetAll(step);
        if (step < kPaletteFadeSteps) device->Sleep(stepMs);
    }
}

void PaletteFadeOut(int stepMs) {
    if (!state.active) return;
    for (int step = kPaletteFadeSteps; step >= 0; --step) {
        SetAll(step);
        if (step > 0) device->Sleep(stepMs);
    }
}

void PaletteRestore() {
    if (!state.active) return;
    SetAll(kPaletteFadeSteps);
}

void PaletteShutdown() {
    if (!state.active) return;
    state.active = false;
    SetAll(kPaletteFadeSteps);
    device->RestoreOriginal();
}
