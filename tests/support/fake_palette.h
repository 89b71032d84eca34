/*
 * Holds sixteen colours that SetColor changes and Show copies as a frame, while sleeps are noted
 * and take no time.
 */
#pragma once
// The one fake of the palette device: it records what it is told.
#include <vector>

#include "platform/palette.h"

struct FakePalette : PaletteDevice {
    bool capable = true;
    int colors = 16;
    PaletteColor now[16];
    std::vector<int> sleeps;
    std::vector<std::vector<PaletteColor>> shown;
    int originals = 0;
    int setsAfterOriginal = 0;
    bool Capable() override { return capable; }
    int ColorCount() override { return colors; }
    void SetColor(int index, PaletteColor color) override {
        now[index] = color;
        // Stays zero as long as no colour is set once the original palette has been restored.
        if (originals) ++setsAfterOriginal;
    }
    void Show() override { shown.emplace_back(now, now + 16); }
    void Sleep(int ms) override { sleeps.push_back(ms); }
    void RestoreOriginal() override { ++originals; }
};
