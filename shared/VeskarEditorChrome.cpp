/*
 * Draws the backdrop and header of an editor, styles its toggles and shares its look-and-feel with
 * the parent component. The functions keep no state, so lending and taking back have to be paired
 * by the caller.
 */
#include "VeskarEditorChrome.h"

#include "VeskarPalette.h"

namespace VeskarEditorChrome
{
juce::Font editorFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions ({}, height, bold ? juce::Font::bold : juce::Font::plain));
}

void paintBackdrop (juce::Graphics& g, int width, int height, int inset)
{
    g.fillAll (paletteBackground);
    g.setColour (palettePanel);
    // The inset is taken off both sides: 650 by 420 with an inset of 10 gives 630 by 400. An
    // editor smaller than twice the inset gets an empty panel.
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) inset, (float) inset, (float) juce::jmax (0, width - 2 * inset), (float) juce::jmax (0, height - 2 * inset)), 12.0f);
}

void paintHeader (juce::Graphics& g, const Header& header)
{
    g.setColour (paletteBlue);
    g.setFont (editorFont (10.0f, true));
    g.drawText ("VESKAR AUDIO  /  QUIRO SERIES", header.seriesArea, juce::Justification::centredLeft, true);

    g.setColour (paletteText);
    g.setFont (editorFont (header.nameHeight, true));
    g.drawText (header.name, header.nameArea, juce::Justification::centredLeft, true);

    g.setColour (paletteDimText);
    g.setFont (editorFont (header.taglineHeight));
    g.drawText (header.tagline, header.taglineArea, juce::Justification::centredLeft, true);
}

void styleToggle (juce::ToggleButton& toggle, juce::Colour tick)
{
    toggle.setColour (juce::ToggleButton::textColourId, paletteText);
    toggle.setColour (juce::ToggleButton::tickColourId, tick);
}

void lendLookAndFeelToParent (juce::Component& editor, juce::LookAndFeel& lookAndFeel)
{
    // setLookAndFeel does not take ownership. The comparison spares a parent that already resolves
    // to this look-and-feel a needless change.
    if (auto* parent = editor.getParentComponent(); parent != nullptr && &parent->getLookAndFeel() != &lookAndFeel)
        parent->setLookAndFeel (&lookAndFeel);
}

void takeLookAndFeelBackFromParent (juce::Component& editor)
{
    // The editor must still be in its parent here, otherwise nothing is reset. Null makes the
    // parent inherit again.
    if (auto* parent = editor.getParentComponent())
        parent->setLookAndFeel (nullptr);
}
} // namespace VeskarEditorChrome
