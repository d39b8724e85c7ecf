/*
 * Supplies the factory presets as rows of plain parameter values, together with the ids those
 * columns belong to. The two tables are linked by position alone: applyFactoryPreset walks both
 * with one index, so a column added or moved in one must change in the other.
 */
#include "QuiroCompProcessor.h"

// Parameters left out here, such as character, keep their value.
const std::array<const char*, QuiroCompProcessor::numPresetValues> QuiroCompProcessor::presetParameterIds{
    "threshold",
    "ratio",
    "attack",
    "release",
    "makeup",
    "mix",
    "trim",
    "auto",
    "mode",
    "warm"};

// The row number is the program index, so reordering rows changes what a saved index selects.
const std::array<QuiroCompProcessor::FactoryPreset, QuiroCompProcessor::numFactoryPresets>& QuiroCompProcessor::getFactoryPresets()
{
    // threshold, ratio, attack, release, makeup, mix, trim, auto, mode, warm
    static const std::array<FactoryPreset, numFactoryPresets> presets{{
        {"Clean Vocal", {-20.0f, 2.5f, 8.0f, 180.0f, 2.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
        {"Gentle Bus", {-12.0f, 2.0f, 25.0f, 350.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {"Punchy Drums", {-16.0f, 4.0f, 4.0f, 90.0f, 3.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"Opto Bass", {-18.0f, 3.0f, 18.0f, 420.0f, 2.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
        {"Transparent", {-10.0f, 1.6f, 35.0f, 500.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {"Parallel Crush", {-28.0f, 8.0f, 2.0f, 80.0f, 5.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        {"Vocal Leveler", {-24.0f, 2.0f, 12.0f, 260.0f, 3.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
        {"Master Glue", {-8.0f, 1.5f, 40.0f, 600.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {"Upward Detail", {-30.0f, 0.72f, 20.0f, 350.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f}},
        {"Peak Catcher", {-6.0f, 12.0f, 0.5f, 55.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    }};
    return presets;
}
