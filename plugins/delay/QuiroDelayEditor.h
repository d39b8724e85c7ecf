#pragma once

#include "ControlKnob.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QuiroDelayProcessor;

// What the display panel shows, as pure functions of the values it shows, so
// they can be checked without looking at pixels.
namespace QuiroDelayDisplay
{
constexpr int numEchoBars = 7;

struct EchoBar
{
    juce::Rectangle<float> bounds;
    juce::uint8 alpha;
};

// Bar i of the echo picture at an editor width: taller and more opaque the
// louder that repeat is, every other one lower in ping-pong mode.
EchoBar echoBar (int index, float feedback, bool pingPong, int editorWidth) noexcept;

juce::String tempoText (float bpm);
juce::String delayTimeText (float milliseconds);
juce::String modeText (bool synced, bool pingPong);
} // namespace QuiroDelayDisplay

class QuiroDelayEditor : public juce::AudioProcessorEditor,
                         private juce::Timer
{
public:
    explicit QuiroDelayEditor (QuiroDelayProcessor&);
    ~QuiroDelayEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    void setupKnob (ControlKnob& knob, const char* parameterId, const char* caption);

    void applySelectedPreset();
    bool isSynced() const;

    void paintDisplay (juce::Graphics&);

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    QuiroDelayProcessor& processorRef;
    VeskarControlLookAndFeel controlLookAndFeel;

    // Destroyed in reverse: the attachments go before the controls they watch.
    std::array<ControlKnob, 8> knobs;
    juce::ComboBox divisionBox;
    juce::ComboBox presetBox;
    juce::ToggleButton syncButton{"SYNC"};
    juce::ToggleButton pingPongButton{"PING PONG"};
    juce::ToggleButton sidechainButton{"SIDECHAIN"};
    std::unique_ptr<ComboBoxAttachment> divisionAttachment;
    std::unique_ptr<ButtonAttachment> syncAttachment;
    std::unique_ptr<ButtonAttachment> pingPongAttachment;
    std::unique_ptr<ButtonAttachment> sidechainAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroDelayEditor)
};
