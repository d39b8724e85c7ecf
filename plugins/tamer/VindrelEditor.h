#pragma once

#include "ControlKnob.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class VindrelProcessor;

// The editor's own colours besides the shared palette.
extern const juce::Colour tamerBackgroundColour;
extern const juce::Colour tamerReductionColour;

// Where the display puts things: pure functions of the values it shows, so
// they can be checked without looking at pixels.
namespace VindrelDisplay
{
using Spectrum = std::array<std::atomic<float>, 128>;
using BandValues = std::array<std::atomic<float>, 12>;

juce::Rectangle<float> plotArea (int editorWidth, int editorHeight) noexcept;

// 20 Hz at the plot's left edge, 20 kHz at its right, logarithmic; not clamped.
float frequencyToX (juce::Rectangle<float> plot, float frequency) noexcept;

// One spectrum over the plot: the floor 3 pixels above the bottom, 0 dB
// 12 pixels below the top.
juce::Path makeSpectrumPath (juce::Rectangle<float> plot, const Spectrum& spectrum, float floorDb);

struct ReductionCurve
{
    juce::Path outline; // along the top, down through the curve and back up
    juce::Path fill;    // the region between the curve and the top, closed
    float lowX = 0.0f, highX = 0.0f;
};

// The summed reduction of the bands as bell shapes over the processed
// range; 0 dB on the plot's top edge, 18 dB on its bottom.
ReductionCurve makeReductionCurve (juce::Rectangle<float> plot, float low, float high, float sharpness, const BandValues& reductionDb, const BandValues& bandFrequency);

struct BandDot
{
    juce::Rectangle<float> bounds;
    float alpha;
};

// A band's dot, or none while its reduction is below 0.08 dB.
std::optional<BandDot> bandDot (juce::Rectangle<float> plot, float reductionDb, float frequency) noexcept;

juce::Rectangle<float> meterArea (juce::Rectangle<float> plot) noexcept;
juce::Rectangle<float> meterFill (juce::Rectangle<float> meter, float levelDb) noexcept;
juce::Colour meterColour (float levelDb);

juce::String levelMatchText (float makeupDb);
} // namespace VindrelDisplay

class VindrelEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    explicit VindrelEditor (VindrelProcessor&);
    ~VindrelEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    float frequencyToX (float frequency) const noexcept;
    juce::Path makeSpectrumPath (const VindrelDisplay::Spectrum& spectrum, float floorDb) const;

private:
    void timerCallback() override;

    void setupKnob (std::size_t index, const char* parameterId, const char* caption);
    void applySelectedPreset();

    juce::Rectangle<float> plotArea() const noexcept;
    float rawValue (const char* parameterId) const noexcept;

    void paintGrid (juce::Graphics&, juce::Rectangle<float> plot);
    void paintReduction (juce::Graphics&, juce::Rectangle<float> plot);
    void paintMeter (juce::Graphics&, juce::Rectangle<float> plot);
    void paintLegendAndReadout (juce::Graphics&, juce::Rectangle<float> plot);

    VindrelProcessor& processorRef;
    VeskarControlLookAndFeel controlLookAndFeel;

    // Destroyed in reverse: the attachment goes before the control it watches.
    std::array<ControlKnob, 9> knobs;
    juce::ComboBox presetBox;
    juce::ToggleButton autoMakeupButton{"AUTO MAKEUP"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoMakeupAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VindrelEditor)
};
