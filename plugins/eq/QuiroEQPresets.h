/*
 * Declares plain aggregates for the built-in EQ settings, initialised by position, so member order
 * matters.
 */
#pragma once

#include <array>

struct PresetBand
{
    bool enabled;
    int type;
    float frequency;
    float gain;
    float q;
};

struct FactoryPreset
{
    const char* name;
    std::array<PresetBand, 6> bands;
    float outputDb;
};

constexpr int numFactoryPresets = 15;

const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets() noexcept;
