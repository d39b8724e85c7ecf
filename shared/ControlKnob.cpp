/*
 * Styles a knob's slider and caption and shows them in an editor, and separately binds the slider
 * to a parameter, reporting whether that parameter exists.
 */
#include "ControlKnob.h"

#include "VeskarPalette.h"

void setUpKnob (juce::Component& editor, juce::Slider& slider, juce::Label& label, const juce::String& caption, const KnobStyle& style)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // A drag of 180 pixels right or up sweeps the whole range, so 90 pixels covers half of it.
    slider.setMouseDragSensitivity (180);
    // The false leaves the value box editable, so a value can also be typed.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, style.textBoxWidth, style.textBoxHeight);

    slider.setColour (juce::Slider::rotarySliderOutlineColourId, style.well);
    slider.setColour (juce::Slider::rotarySliderFillColourId, style.arc);
    slider.setColour (juce::Slider::thumbColourId, paletteText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, style.well);
    slider.setColour (juce::Slider::textBoxTextColourId, paletteText);
    // Zero alpha makes the outline invisible.
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, style.caption);
    if (style.captionFont.has_value())
        label.setFont (*style.captionFont);

    // The editor does not own its children: the caller keeps both alive and sets their bounds.
    editor.addAndMakeVisible (slider);
    editor.addAndMakeVisible (label);
}

bool ControlKnob::attach (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId)
{
    // The attachment also makes the parameter's default the double-click value.
    attachment = attachToParameter<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, slider);
    // The assignment has already dropped any earlier attachment, so a failed call also unbinds a
    // knob that was bound before.
    return attachment != nullptr;
}
