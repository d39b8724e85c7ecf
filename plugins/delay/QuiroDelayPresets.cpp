/*
 * Holds the factory preset table and the list of parameter ids that gives each column its meaning.
 * The two are matched by position alone.
 */
#include "QuiroDelayProcessor.h"

// Entry i names the parameter for value i of every preset, so a change of order here needs the
// same change in all rows. Sync mode, free time and the analog switch are not part of a preset.
const std::array<const char*, QuiroDelayProcessor::numPresetValues> QuiroDelayProcessor::presetParameterIds{
    "division",
    "feedback",
    "lowcut",
    "highcut",
    "mix",
    "output",
    "pingpong",
    "character",
    "sidechain",
    "scthreshold",
    "duck"};

// The first value is an index into the division table, not a time: 8 in "Long Throw" means 1/2, or
// 1000 ms at 120 BPM. The table is built on the first call and lives until the program ends, so
// callers may keep the reference.
const std::array<QuiroDelayProcessor::FactoryPreset, QuiroDelayProcessor::numFactoryPresets>& QuiroDelayProcessor::getFactoryPresets()
{
    // division, feedback, lowcut, highcut, mix, output, pingpong, character, sidechain, scthreshold, duck
    static const std::array<FactoryPreset, numFactoryPresets> presets{{
        {"Vocal Quarter", {6.0f, 0.28f, 120.0f, 11500.0f, 0.22f, 0.0f, 0.0f, 0.08f, 0.0f, -30.0f, 1.0f}},
        {"Vocal Eighth", {3.0f, 0.24f, 150.0f, 10500.0f, 0.20f, 0.0f, 0.0f, 0.06f, 0.0f, -30.0f, 1.0f}},
        {"Slap Vocal", {1.0f, 0.08f, 180.0f, 9000.0f, 0.17f, 0.0f, 0.0f, 0.10f, 0.0f, -30.0f, 1.0f}},
        {"Wide Vocal Echo", {6.0f, 0.36f, 140.0f, 12500.0f, 0.24f, 0.0f, 1.0f, 0.08f, 0.0f, -30.0f, 1.0f}},
        {"Dark Vocal Delay", {6.0f, 0.42f, 220.0f, 5200.0f, 0.23f, 0.0f, 0.0f, 0.35f, 0.0f, -30.0f, 1.0f}},
        {"Guitar Slap", {1.0f, 0.12f, 100.0f, 12000.0f, 0.20f, 0.0f, 0.0f, 0.08f, 0.0f, -30.0f, 1.0f}},
        {"Synth Echo", {3.0f, 0.48f, 80.0f, 15000.0f, 0.26f, 0.0f, 1.0f, 0.12f, 0.0f, -30.0f, 1.0f}},
        {"Short Ambience", {0.0f, 0.10f, 250.0f, 8500.0f, 0.16f, -1.0f, 0.0f, 0.05f, 0.0f, -30.0f, 1.0f}},
        {"Rhythmic Quarter", {6.0f, 0.38f, 100.0f, 13000.0f, 0.24f, 0.0f, 0.0f, 0.05f, 0.0f, -30.0f, 1.0f}},
        {"Ping Pong Space", {7.0f, 0.56f, 160.0f, 11000.0f, 0.30f, -1.0f, 1.0f, 0.14f, 0.0f, -30.0f, 1.0f}},
        {"Dark Repeats", {6.0f, 0.62f, 300.0f, 4200.0f, 0.28f, -1.0f, 0.0f, 0.45f, 0.0f, -30.0f, 1.0f}},
        {"Analog Echo", {3.0f, 0.45f, 130.0f, 7500.0f, 0.25f, -1.0f, 0.0f, 0.65f, 0.0f, -30.0f, 1.0f}},
        {"Long Throw", {8.0f, 0.68f, 180.0f, 10000.0f, 0.30f, -2.0f, 1.0f, 0.18f, 1.0f, -28.0f, 0.75f}},
    }};
    return presets;
}
