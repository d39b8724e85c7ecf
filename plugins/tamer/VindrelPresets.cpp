/*
 * Supplies the factory preset table and the list of parameter IDs that says which parameter each
 * number in a preset row belongs to. The two are tied only by position, so a change to the order
 * of one must be made in the other.
 */
#include "VindrelProcessor.h"

// Index 5 is "low", for instance, so the sixth number of "Vocal Harshness", 900, is its low edge
// in Hz. No row carries a value for "automakeup", which is not listed here.
const std::array<const char*, VindrelProcessor::numPresetValues> VindrelProcessor::presetParameterIds{
    "depth",
    "sharpness",
    "selectivity",
    "attack",
    "release",
    "low",
    "high",
    "mix",
    "output"};

const std::array<VindrelProcessor::FactoryPreset, VindrelProcessor::numFactoryPresets>& VindrelProcessor::getFactoryPresets()
{
    // depth, sharpness, selectivity, attack ms, release ms, low Hz, high Hz, mix, output dB
    static const std::array<FactoryPreset, numFactoryPresets> presets{{
        {"Gentle Balance", {0.28f, 0.45f, 0.42f, 15.0f, 260.0f, 180.0f, 16000.0f, 1.0f, 0.0f}},
        {"Vocal Harshness", {0.55f, 0.68f, 0.62f, 8.0f, 180.0f, 900.0f, 14500.0f, 1.0f, 0.0f}},
        {"Sibilance Tamer", {0.72f, 0.82f, 0.76f, 3.0f, 120.0f, 3800.0f, 18000.0f, 1.0f, 0.0f}},
        {"Cymbal Control", {0.46f, 0.74f, 0.58f, 5.0f, 260.0f, 2500.0f, 19000.0f, 0.9f, 0.0f}},
        {"Piano Balance", {0.34f, 0.52f, 0.48f, 18.0f, 340.0f, 220.0f, 12000.0f, 1.0f, 0.0f}},
        {"Guitar Fizz", {0.6f, 0.7f, 0.68f, 7.0f, 170.0f, 1800.0f, 13000.0f, 1.0f, 0.0f}},
        {"Bass Resonance", {0.48f, 0.62f, 0.64f, 12.0f, 300.0f, 80.0f, 1800.0f, 1.0f, 0.0f}},
        {"Drum Bus Smooth", {0.38f, 0.48f, 0.45f, 10.0f, 240.0f, 120.0f, 18000.0f, 0.85f, 0.0f}},
        {"Mastering Light", {0.18f, 0.38f, 0.36f, 25.0f, 500.0f, 100.0f, 19000.0f, 1.0f, 0.0f}},
        {"External Sidechain", {0.62f, 0.64f, 0.66f, 5.0f, 190.0f, 180.0f, 16000.0f, 1.0f, 0.0f}},
    }};
    // The table is built once, on the first call, and later calls return the same object.
    return presets;
}
