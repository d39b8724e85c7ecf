/*
 * Exercises ControlKnob as a slider, a label and an optional parameter attachment, from the
 * unbound state through binding to destruction. The static checks rule out copies and moves, and
 * the address test pins the member order that destruction relies on. TreeProcessor supplies a
 * parameter tree holding the single parameter gain, which the later tests bind to or watch. In the
 * last test a second thread changes gain while this one builds and drops knobs, pumping messages
 * so that updates queued for the sliders get delivered.
 */
#include "ControlKnob.h"
#include "KitTestSupport.h"
#include "ParameterTreeProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

static_assert (! std::is_copy_constructible_v<ControlKnob> && ! std::is_copy_assignable_v<ControlKnob>);
static_assert (! std::is_move_constructible_v<ControlKnob> && ! std::is_move_assignable_v<ControlKnob>);

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout gainLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.1f), 0.0f));
    return layout;
}

struct TreeProcessor : ParameterTreeProcessor
{
    TreeProcessor()
        : ParameterTreeProcessor (gainLayout())
    {
    }
};
} // namespace

TEST (ControlKnob, StartsEmptyAndUnbound)
{
    ControlKnob knob;

    EXPECT_TRUE (knob.label.getName().isEmpty());
    EXPECT_TRUE (knob.label.getText().isEmpty());
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_EQ (knob.slider.getParentComponent(), nullptr);
}

TEST (ControlKnob, AttachmentIsDeclaredLastSoItIsDestroyedFirst)
{
    // Members are destroyed in reverse order of declaration, and their addresses rise in that
    // order. The attachment refers to the slider, so it has to go first.
    ControlKnob knob;
    const auto* slider = reinterpret_cast<const char*> (&knob.slider);
    const auto* label = reinterpret_cast<const char*> (&knob.label);
    const auto* attachment = reinterpret_cast<const char*> (&knob.attachment);

    EXPECT_LT (slider, label);
    EXPECT_LT (label, attachment);
}

TEST (ControlKnob, UnconfiguredKnobLeavesParametersAlone)
{
    TreeProcessor processor;
    auto* gain = processor.parameters.getParameter ("gain");
    // Normalised 0.75 is 9 dB here: -18 + 0.75 * 36.
    gain->setValueNotifyingHost (0.75f);

    {
        ControlKnob knobs[3];
    }

    EXPECT_FLOAT_EQ (gain->getValue(), 0.75f);
}

TEST (ControlKnob, BoundKnobsDieCleanlyWhileTheParameterIsAutomated)
{
    TreeProcessor processor;
    auto* gain = processor.parameters.getParameter ("gain");

    std::atomic<bool> running{true};
    std::thread automation ([&]
                            {
        for (int i = 0; running; ++i)
        {
            // Sweeps the whole normalised range, 0/99 up to 99/99, then starts over.
            gain->setValueNotifyingHost ((float) (i % 100) / 99.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    for (int round = 0; round < 40; ++round)
    {
        // Each round's knobs die at its closing brace, while the other thread may still be
        // notifying.
        auto knobs = std::make_unique<ControlKnob[]> (4);
        for (std::size_t k = 0; k < 4; ++k)
            knobs[k].attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "gain", knobs[k].slider);

        knobs[1].slider.setValue (3.0, juce::sendNotificationSync);
        kittest::pumpMessages (2);
    }

    // Must come before join(), which would otherwise wait for ever.
    running = false;
    automation.join();
    kittest::pumpMessages (5);

    // The attachment carried the slider's range and value both ways.
    ControlKnob knob;
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "gain", knob.slider);
    EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), -18.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 18.0);
    knob.slider.setValue (6.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("gain")->load(), 6.0f, 1.0e-4f);
}
