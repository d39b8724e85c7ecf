#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What every editor of the series draws and does around its own controls:
// the font, the panel behind everything, the header with the series line,
// and lending its look-and-feel to the host window it sits in.
namespace VeskarEditorChrome
{
// The editors' one typeface at a height, plain or bold.
juce::Font editorFont (float height, bool bold = false);

// The background, and the rounded panel inset from the editor's edges.
void paintBackdrop (juce::Graphics&, int width, int height, int inset);

// The header's three lines: the series, the product's name and its tagline.
struct Header
{
    const char* name;
    const char* tagline;
    juce::Rectangle<float> seriesArea, nameArea, taglineArea;
    float nameHeight, taglineHeight;
};

void paintHeader (juce::Graphics&, const Header&);

// A toggle in the palette's text colour with its tick in the given one.
void styleToggle (juce::ToggleButton&, juce::Colour tick);

// The component the editor sits in (the host's window) takes the editor's
// look-and-feel, so that what it draws matches; it must be taken back before
// the look-and-feel goes, when the editor closes.
void lendLookAndFeelToParent (juce::Component& editor, juce::LookAndFeel& lookAndFeel);
void takeLookAndFeelBackFromParent (juce::Component& editor);
} // namespace VeskarEditorChrome
