/*
 * Holds the built-in presets and the parameter IDs their values belong to.
 */
#include "QuiroDeEssProcessor.h"

// Listed in the same order as the values in each preset row below, so a change to one order needs
// the same change in the other.
const std::array<const char*, 5> QuiroDeEssProcessor::presetParameterIds{"threshold", "range", "low", "high", "mode"};

// The table is built on the first call and then shared by reference. A preset's position is its
// index in the editor's box.
const std::array<QuiroDeEssProcessor::FactoryPreset, QuiroDeEssProcessor::numFactoryPresets>& QuiroDeEssProcessor::getFactoryPresets()
{
    // threshold, range, low, high, mode (0 WIDE, 1 SPLIT)
    static const std::array<FactoryPreset, numFactoryPresets> presets{{
        {"Gentle Vocal", -9.0f, 4.0f, 4800.0f, 10500.0f, 1},
        {"Natural De-Ess", -12.0f, 6.0f, 4500.0f, 11000.0f, 1},
        {"Strong S Control", -17.0f, 9.0f, 4800.0f, 12500.0f, 1},
        {"Bright Female Vocal", -12.0f, 6.0f, 6000.0f, 13500.0f, 1},
        {"Bright Male Vocal", -11.0f, 5.0f, 4000.0f, 9500.0f, 1},
        {"Harsh S Cleanup", -16.0f, 8.0f, 5200.0f, 11500.0f, 1},
        {"Soft Vocal", -8.0f, 4.0f, 5000.0f, 12000.0f, 1},
        {"Podcast Voice", -13.0f, 6.0f, 3800.0f, 9000.0f, 0},
        {"High Frequency Control", -10.0f, 5.0f, 7000.0f, 16000.0f, 1},
        {"Gentle Bus De-Ess", -7.0f, 3.0f, 5000.0f, 14000.0f, 0},
    }};
    return presets;
}
