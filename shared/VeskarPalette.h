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
