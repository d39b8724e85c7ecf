#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One editor knob: the rotary slider, its caption and the slider's parameter
// attachment. The attachment is declared last so that it is destroyed first,
// before the slider it listens to. Editors configure it in their setupKnob.
struct ControlKnob
{
    ControlKnob() = default;
    ~ControlKnob() = default;

    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ControlKnob)
    JUCE_DECLARE_NON_MOVEABLE (ControlKnob)
};
