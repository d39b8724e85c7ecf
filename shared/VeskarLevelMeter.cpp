/*
 * Turns a level in decibels into the lit part of a meter and paints it over its well.
 */
#include "VeskarLevelMeter.h"

#include <cmath>

namespace VeskarLevelMeter
{
juce::Rectangle<float> litArea (juce::Rectangle<float> well, float levelDb) noexcept
{
    const auto shown = std::isfinite (levelDb) ? juce::jlimit (floorDb, 0.0f, levelDb) : floorDb;
    const auto bottom = well.getBottom();
    // Linear in decibels: for a well from y 100 to 200, -30 dB gives 200 - 100 * 30 / 60 = 150.
    const auto top = bottom + (well.getY() - bottom) * (shown - floorDb) / -floorDb;
    return {well.getX(), top, well.getWidth(), bottom - top};
}

void paint (juce::Graphics& g, juce::Rectangle<float> well, float levelDb, juce::Colour wellColour, juce::Colour levelColour, float cornerSize)
{
    g.setColour (wellColour);
    g.fillRoundedRectangle (well, cornerSize);

    g.setColour (levelColour);
    g.fillRoundedRectangle (litArea (well, levelDb), cornerSize);
}
} // namespace VeskarLevelMeter
