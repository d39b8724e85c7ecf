#pragma once

#include "ControlKnob.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class QuiroDeEssProcessor;

// Where the history display, the band panel and the meters put things: pure
// functions of the editor size and the values shown, so they can be checked
// without looking at pixels.
namespace QuiroDeEssDisplay
{
// The band axis: 2 kHz at x = 98, 20 kHz at x = 98 + W, logarithmic.
float bandAxisWidth (int editorWidth) noexcept;
float frequencyToX (int editorWidth, float frequency) noexcept;
float xToFrequency (int editorWidth, float x) noexcept; // clamped to the axis

juce::Rectangle<float> historyPanel (int editorWidth) noexcept;
juce::Rectangle<float> bandArea (int editorWidth) noexcept;
float historyPointX (int editorWidth, int point) noexcept; // point 0 oldest .. 359 newest

float activityTop (float activity) noexcept;
float activityBottom (float activity) noexcept;
float reductionY (float reduction) noexcept;
constexpr float sibilanceMarkLevel = 0.42f;

// A level meter's lit bar, rising from y = 340: the series' -60..0 dB meter.
juce::Rectangle<float> meterBar (float x, float levelDb) noexcept;
// The gain-reduction bar, growing down from y = 142: 24 dB fills 190 pixels.
juce::Rectangle<float> gainReductionBar (int editorWidth, float reductionDb) noexcept;

juce::String frequencyLabel (float frequency);
juce::String gainReductionText (float reductionDb);
} // namespace QuiroDeEssDisplay

// The preset box: its popup applies the chosen preset even when it is the one
// already shown, and it says while that popup is open.
class QuiroDeEssPresetSelector : public juce::ComboBox
{
public:
    QuiroDeEssPresetSelector() = default;
    ~QuiroDeEssPresetSelector() override;

    void showPopup() override;

    // What the popup's result does: 0 is a dismissal, otherwise an item ID.
    void popupResult (int result);

    std::function<void (int)> onPresetChosen;
    bool popupOpen = false;

private:
    JUCE_DECLARE_NON_COPYABLE (QuiroDeEssPresetSelector)
};

class QuiroDeEssEditor : public juce::AudioProcessorEditor,
                         private juce::Timer
{
public:
    explicit QuiroDeEssEditor (QuiroDeEssProcessor&);
    ~QuiroDeEssEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    float frequencyToX (float frequency) const noexcept;
    float xToFrequency (float x) const noexcept;
    juce::Rectangle<float> getBandArea() const noexcept;

private:
    void timerCallback() override;

    void setupKnob (ControlKnob& knob, const char* parameterId, const char* caption);
    void setParameterValue (const char* parameterId, float value);
    void applySelectedPreset (int index);
    float rawValue (const char* parameterId) const;

    void paintHeader (juce::Graphics&);
    void paintHistory (juce::Graphics&);
    void paintBandPanel (juce::Graphics&);
    void paintGainReductionMeter (juce::Graphics&);
    void drawMeter (juce::Graphics&, float x, float levelDb, const juce::String& caption, juce::Colour colour);

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    QuiroDeEssProcessor& processorRef;
    VeskarControlLookAndFeel controlLookAndFeel;

    // Destroyed in reverse: the attachments go before the controls they watch.
    ControlKnob thresholdKnob;
    ControlKnob rangeKnob;
    ControlKnob outputKnob;
    QuiroDeEssPresetSelector presetSelector;
    juce::ComboBox modeBox;
    int lastSyncedProgram = 0;
    juce::ToggleButton auditionButton{"AUDITION"};
    juce::ToggleButton lookaheadButton{"LOOKAHEAD"};
    juce::ToggleButton bypassButton{"BYPASS"};
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    std::unique_ptr<ButtonAttachment> auditionAttachment;
    std::unique_ptr<ButtonAttachment> lookaheadAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;

    // Band-panel drag: 0 none, 1 low edge, 2 high edge, 3 whole band.
    int dragMode = 0;
    float dragStartX = 0.0f;
    float dragStartLow = 0.0f;
    float dragStartHigh = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroDeEssEditor)
};
