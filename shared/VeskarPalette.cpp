/*
 * Defines the shared colours once for the whole program. The included header declares them extern,
 * which gives these const objects external linkage; without it they would be private to this file
 * and other files would fail to link.
 */
#include "VeskarPalette.h"

const juce::Colour paletteBackground = juce::Colour::fromString ("ff121416");
const juce::Colour palettePanel = juce::Colour::fromString ("ff1b2025");
const juce::Colour paletteControl = juce::Colour::fromString ("ff222932");
const juce::Colour paletteText = juce::Colour::fromString ("ffeef2f3");
const juce::Colour paletteDimText = juce::Colour::fromString ("ff89949d");
const juce::Colour paletteBlue = juce::Colour::fromString ("ff66c7e8");
const juce::Colour paletteRed = juce::Colour::fromString ("ffff6b6b");

const juce::Colour eqAccentColour = juce::Colour::fromString ("ffc6d85d");
const juce::Colour deEssAccentColour = juce::Colour::fromString ("ffe4ca62");
const juce::Colour compAccentColour = juce::Colour::fromString ("fff2aa55");
const juce::Colour delayAccentColour = juce::Colour::fromString ("ff78d6b1");
