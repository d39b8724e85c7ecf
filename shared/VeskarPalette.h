#pragma once

#include <juce_graphics/juce_graphics.h>

// The series' shared colours, parsed from their ARGB hex strings while the
// module loads; they never change afterwards.
extern const juce::Colour paletteBackground;
extern const juce::Colour palettePanel;
extern const juce::Colour paletteControl;
extern const juce::Colour paletteText;
extern const juce::Colour paletteDimText;
extern const juce::Colour paletteBlue;
extern const juce::Colour paletteRed;

// Accent colours that editors also draw with, each the same value as the
// accent its look-and-feel is made from. QuiroClip's accent is paletteRed and
// QuiroTamer's paletteBlue.
extern const juce::Colour eqAccentColour;
extern const juce::Colour deEssAccentColour;
extern const juce::Colour compAccentColour;
extern const juce::Colour delayAccentColour;
