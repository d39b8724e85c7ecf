#pragma once

#include "ControlKnob.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QuiroCompProcessor;

// Where the displays put things: pure functions of the values they show, so
// they can be checked without looking at pixels.
namespace QuiroCompDisplay
{
// The transfer graph at a given editor width; meters share its vertical scale.
juce::Rectangle<float> graphArea (int editorWidth) noexcept;

// -60 dB at the left (bottom) edge, 0 dB at the right (top) edge; not clamped.
float levelToX (juce::Rectangle<float> r, float levelDb) noexcept;
float levelToY (juce::Rectangle<float> r, float levelDb) noexcept;

// The drawn static curve: hard knee, downward above the threshold for
// ratios of 1 and more, upward below it (at most 12 dB) for ratios under 1.
float transferCurveOutputDb (float inputDb, float thresholdDb, float ratio) noexcept;
juce::Path makeTransferCurve (juce::Rectangle<float> graph, float thresholdDb, float ratio);

juce::String gainReductionText (float reductionDb);

// The bar grows leftwards from its track's right end: 0 dB empty, 18 dB full.
juce::Rectangle<float> gainReductionBarTrack (juce::Rectangle<float> graph) noexcept;
juce::Rectangle<float> gainReductionBarFill (juce::Rectangle<float> track, float reductionDb) noexcept;

juce::String suggestedClipGainText (float gainDb);
juce::Colour suggestedClipGainColour (float gainDb);

// The filled part of a meter, rising from its bottom; the level is clamped to -60..0.
juce::Rectangle<float> meterFill (juce::Rectangle<float> meter, float levelDb) noexcept;
juce::Colour meterColour (float levelDb);

// The threshold mark beside the input meter.
juce::Rectangle<float> thresholdMark (juce::Rectangle<float> graph, float thresholdDb) noexcept;
} // namespace QuiroCompDisplay

class QuiroCompEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit QuiroCompEditor (QuiroCompProcessor&);
    ~QuiroCompEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    void setupKnob (ControlKnob& knob, const char* parameterId, const char* caption);

    void applySelectedPreset();

    void paintTransferGraph (juce::Graphics&, juce::Rectangle<float> graph, float thresholdDb, float ratio);
    void paintGainReduction (juce::Graphics&, juce::Rectangle<float> graph, float reductionDb);
    void paintSuggestedClipGain (juce::Graphics&, juce::Rectangle<float> graph, float gainDb);
    void paintMeter (juce::Graphics&, juce::Rectangle<float> meter, float levelDb, const juce::String& caption);

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    QuiroCompProcessor& processorRef;
    VeskarControlLookAndFeel controlLookAndFeel;

    // Destroyed in reverse: the attachments go before the controls they watch.
    std::array<ControlKnob, 9> knobs;
    juce::ComboBox presetBox;
    juce::ComboBox modeBox;
    juce::ToggleButton autoReleaseButton{"AUTO RELEASE"};
    juce::ToggleButton peakLimitButton{"PEAK LIMIT"};
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    std::unique_ptr<ButtonAttachment> autoReleaseAttachment;
    std::unique_ptr<ButtonAttachment> peakLimitAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroCompEditor)
};
