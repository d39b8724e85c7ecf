#pragma once

#include <juce_graphics/juce_graphics.h>

// The series' level meters: a well lit from the bottom up to the level on a
// -60..0 dB scale.
namespace VeskarLevelMeter
{
constexpr float floorDb = -60.0f;

// The lit part of the well; at the floor and below, and for a non-finite
// level, it is empty, at 0 dB and above the whole well.
juce::Rectangle<float> litArea (juce::Rectangle<float> well, float levelDb) noexcept;

// The well, then its lit part in the level's colour, both with the corners given.
void paint (juce::Graphics&, juce::Rectangle<float> well, float levelDb, juce::Colour wellColour, juce::Colour levelColour, float cornerSize);
} // namespace VeskarLevelMeter
