#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// How an editor's knobs look: the value box below the knob, the colours of
// the value arc, of the ring behind it (the value box's background too) and
// of the caption, and the caption's font (the label's own when none).
struct KnobStyle
{
    int textBoxWidth = 80;
    int textBoxHeight = 20;
    juce::Colour arc, well, caption;
    std::optional<juce::Font> captionFont;
};

// Makes the slider a rotary knob with its value box below and the label its
// centred caption, in the style, and adds both to the editor, slider first.
void setUpKnob (juce::Component& editor, juce::Slider& slider, juce::Label& label, const juce::String& caption, const KnobStyle& style);

// A control's attachment to the parameter, or none when the tree has no such
// parameter, so that an editor still opens over a tree that lacks it.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attachToParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, Control& control)
{
    if (parameters.getParameter (parameterId) == nullptr)
        return {};

    return std::make_unique<Attachment> (parameters, parameterId, control);
}

// The value the tree holds for the parameter, as an editor shows it; 0 when
// the tree has no such parameter.
inline float rawParameterValue (const juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId)
{
    const auto* value = parameters.getRawParameterValue (parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

// One editor knob: the rotary slider, its caption and the slider's parameter
// attachment. The attachment is declared last so that it is destroyed first,
// before the slider it listens to.
struct ControlKnob
{
    ControlKnob() = default;
    ~ControlKnob() = default;

    // Binds the slider to the parameter, a double-click returning it to the
    // parameter's default; false (and unbound) when the tree has no such parameter.
    bool attach (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId);

    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ControlKnob)
    JUCE_DECLARE_NON_MOVEABLE (ControlKnob)
};
