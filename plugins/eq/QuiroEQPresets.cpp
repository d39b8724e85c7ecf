/*
 * Holds the built-in EQ settings as a compile-time table and hands out a read-only reference to
 * it. Each row gives a name, six bands in cascade order and an output level in dB, with on and off
 * building the band entries. QuiroEQProcessor uses a row's position as its program index and
 * stores that index with the session, so moving or removing rows changes which preset an existing
 * session names. The band values lie inside the parameter ranges of 16 to 22000 Hz, -18 to 18 dB
 * and Q 0.15 to 18, so applying a preset does not clip them.
 */
#include "QuiroEQPresets.h"

#include "QuiroEQBandDesign.h"

namespace
{
// Puts the enabled flag in front of the four values, in the member order of PresetBand: on
// (highPass, 280.0f, 0.0f, 0.8f) becomes {true, highPass, 280, 0, 0.8}.
constexpr PresetBand on (int type, float frequency, float gain, float q)
{
    return {true, type, frequency, gain, q};
}
// A disabled band still carries a full set of values. Applying the preset writes them too, so
// switching the band on later starts from these settings and not from those of the previous
// preset.
constexpr PresetBand off (int type, float frequency, float gain, float q)
{
    return {false, type, frequency, gain, q};
}

// Short names that keep the table readable. The numbers end up in the band's type parameter as a
// choice index, so they have to agree with the order of the type list in createParameterLayout.
constexpr int bell = bellBand;
constexpr int lowShelf = lowShelfBand;
constexpr int highShelf = highShelfBand;
constexpr int lowPass = lowPassBand;
constexpr int highPass = highPassBand;

// clang-format off
    constexpr std::array<FactoryPreset, numFactoryPresets> factoryPresets { {
        { "Clean Vocal",             { { on (highPass, 75.0f, 0.0f, 0.7f),  on (bell, 220.0f, -1.5f, 1.0f),  on (bell, 850.0f, -0.8f, 1.1f),  on (bell, 3200.0f, 1.4f, 0.8f),  on (bell, 6800.0f, -1.2f, 2.0f),  on (highShelf, 12000.0f, 1.2f, 0.7f) } },   0.0f },
        { "Vocal Presence",          { { on (highPass, 80.0f, 0.0f, 0.7f),  on (bell, 300.0f, -1.0f, 1.0f),  off (bell, 700.0f, 0.0f, 1.0f),  on (bell, 2800.0f, 1.8f, 0.9f),  on (bell, 7000.0f, -0.7f, 2.0f),  on (highShelf, 13000.0f, 1.3f, 0.7f) } },   0.0f },
        { "Remove Mud",              { { off (highPass, 30.0f, 0.0f, 0.7f), on (bell, 260.0f, -2.5f, 1.2f),  on (bell, 480.0f, -1.0f, 1.0f),  off (bell, 1800.0f, 0.0f, 1.0f), off (bell, 5000.0f, 0.0f, 1.0f),  off (highShelf, 12000.0f, 0.0f, 0.7f) } },  0.0f },
        { "Air & Clarity",           { { on (highPass, 60.0f, 0.0f, 0.7f),  off (bell, 250.0f, 0.0f, 1.0f),  on (bell, 900.0f, -0.6f, 0.8f),  on (bell, 3500.0f, 1.0f, 0.8f),  off (bell, 7000.0f, 0.0f, 1.0f),  on (highShelf, 14000.0f, 2.0f, 0.65f) } },  0.0f },
        { "Telephone Cleanup",       { { on (highPass, 280.0f, 0.0f, 0.8f), off (bell, 400.0f, 0.0f, 1.0f),  on (bell, 850.0f, 1.5f, 1.0f),   on (bell, 2400.0f, 1.8f, 1.0f),  off (bell, 5000.0f, 0.0f, 1.0f),  on (lowPass, 5200.0f, 0.0f, 0.8f) } },      0.0f },
        { "Kick Shape",              { { on (bell, 65.0f, 2.0f, 1.0f),      on (bell, 250.0f, -2.0f, 1.2f),  off (bell, 600.0f, 0.0f, 1.0f),  on (bell, 3200.0f, 1.5f, 1.1f),  off (bell, 7000.0f, 0.0f, 1.0f),  off (lowPass, 17000.0f, 0.0f, 0.7f) } },    0.0f },
        { "Snare Presence",          { { on (highPass, 90.0f, 0.0f, 0.7f),  on (bell, 190.0f, 1.0f, 1.0f),   on (bell, 650.0f, -1.0f, 1.0f),  on (bell, 2400.0f, 2.0f, 1.0f),  on (bell, 6500.0f, 1.0f, 0.8f),   off (highShelf, 12000.0f, 0.0f, 0.7f) } },  0.0f },
        { "Drum Bus Cleanup",        { { on (highPass, 28.0f, 0.0f, 0.7f),  on (bell, 260.0f, -1.0f, 1.0f),  off (bell, 600.0f, 0.0f, 1.0f),  on (bell, 2500.0f, 0.7f, 0.8f),  on (bell, 8500.0f, 0.8f, 0.8f),   off (highShelf, 15000.0f, 0.0f, 0.7f) } },  0.0f },
        { "Acoustic Guitar",         { { on (highPass, 75.0f, 0.0f, 0.7f),  on (bell, 210.0f, -1.5f, 1.0f),  on (bell, 800.0f, -0.7f, 1.0f),  on (bell, 3500.0f, 1.2f, 0.9f),  on (bell, 7500.0f, 0.7f, 1.0f),   off (highShelf, 14000.0f, 0.0f, 0.7f) } },  0.0f },
        { "Electric Guitar Cleanup", { { on (highPass, 70.0f, 0.0f, 0.7f),  on (bell, 280.0f, -1.2f, 1.0f),  on (bell, 700.0f, -0.6f, 1.0f),  on (bell, 3200.0f, 1.0f, 0.9f),  on (bell, 7200.0f, -1.0f, 1.2f),  on (lowPass, 15000.0f, 0.0f, 0.7f) } },     0.0f },
        { "Bass Definition",         { { on (highPass, 30.0f, 0.0f, 0.7f),  on (bell, 85.0f, 1.5f, 0.9f),    on (bell, 260.0f, -1.2f, 1.0f),  on (bell, 900.0f, 1.0f, 0.9f),   off (bell, 4000.0f, 0.0f, 1.0f),  on (lowPass, 12000.0f, 0.0f, 0.7f) } },     0.0f },
        { "Piano Balance",           { { on (highPass, 35.0f, 0.0f, 0.7f),  on (bell, 240.0f, -0.8f, 1.0f),  on (bell, 700.0f, -0.5f, 1.0f),  on (bell, 2400.0f, 0.7f, 0.9f),  on (bell, 6500.0f, 0.8f, 0.8f),   off (highShelf, 14000.0f, 0.0f, 0.7f) } },  0.0f },
        { "Gentle Balance",          { { on (highPass, 22.0f, 0.0f, 0.7f),  on (lowShelf, 90.0f, 0.5f, 0.7f), on (bell, 350.0f, -0.5f, 0.8f), on (bell, 2500.0f, 0.4f, 0.8f),  on (bell, 7500.0f, 0.4f, 0.8f),   on (highShelf, 15000.0f, 0.6f, 0.7f) } },   0.0f },
        { "Low-End Cleanup",         { { on (highPass, 32.0f, 0.0f, 0.75f), on (bell, 140.0f, -0.8f, 1.0f),  on (bell, 320.0f, -0.7f, 1.0f),  off (bell, 1800.0f, 0.0f, 1.0f), off (bell, 6000.0f, 0.0f, 1.0f),  off (highShelf, 14000.0f, 0.0f, 0.7f) } },  0.0f },
        { "High-End Polish",         { { on (highPass, 25.0f, 0.0f, 0.7f),  off (bell, 180.0f, 0.0f, 1.0f),  off (bell, 700.0f, 0.0f, 1.0f),  on (bell, 2800.0f, 0.4f, 0.8f),  on (bell, 8200.0f, 0.5f, 0.9f),   on (highShelf, 15000.0f, 0.9f, 0.7f) } },   0.0f },
    } };
// clang-format on
} // namespace

// The reference points to static storage and stays valid for the whole run. Nothing is copied and
// the index is not checked here, so callers compare it with numFactoryPresets first.
const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets() noexcept
{
    return factoryPresets;
}
