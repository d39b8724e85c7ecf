#pragma once

#include "ControlKnob.h"
#include "QuiroParameterReading.h"
#include "VeskarControlLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class QuiroClipProcessor;
struct ClipMonitor;

// Where the clip monitor, the peak hold and the meters put things: pure
// functions of the values they show, so they can be checked without pixels.
namespace QuiroClipDisplay
{
constexpr int traceLeft = 223;
constexpr int zeroLineY = 176;

// The trace's width at a given editor width.
int traceWidth (int editorWidth) noexcept;

// A monitor value (input relative to the ceiling) to its height: +1.35 at
// y 130, 0 at y 176, -1.35 at y 222. Values beyond +-1.35 are clamped and a
// non-finite one reads as 0.
float monitorValueToY (float value) noexcept;

// The value at which the drive starts to clip: 10^(-clip / 20) within 0.06..1.
float clipThreshold (float clipDb) noexcept;

// The heights of the upper and lower threshold lines, truncated to whole rows.
int upperThresholdY (float clipDb) noexcept;
int lowerThresholdY (float clipDb) noexcept;

constexpr int tracePoints = 256; // one per slot of the processor's ring

// The ring slot the i-th point of the trace shows, oldest first, for a write
// counter of any value: the counter's low eight bits, so a counter that has
// wrapped past the largest int still gives slots in time order.
int traceSlot (int writeCount, int pointIndex) noexcept;
float traceX (int pointIndex, int width) noexcept;

// The ring read once, oldest entry first, so that a marker and the trace
// point it belongs to always show the same value.
struct MonitorSnapshot
{
    std::array<float, tracePoints> values{};
    std::array<bool, tracePoints> clipped{};
};

MonitorSnapshot readMonitor (const ClipMonitor&, int writeCount) noexcept;
juce::Path makeTrace (const MonitorSnapshot&, int width);

// A clip marker's stem: from the zero line to the trace point at (x, y), 2 wide.
juce::Rectangle<float> markerStem (float x, float y) noexcept;

// The readout shows the held amount within 0..24 dB.
float shownClipAmount (float clipAmountDb) noexcept;
juce::String peakHoldText (float clipAmountDb);
juce::Colour peakHoldColour (float clipAmountDb);

// The meter bar's top within its well (y 112 to 262); -60 dB and below is empty.
float meterBarTop (float levelDb) noexcept;
juce::Colour meterColour (float levelDb);
} // namespace QuiroClipDisplay

class QuiroClipEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit QuiroClipEditor (QuiroClipProcessor&);
    ~QuiroClipEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    void setupKnob (ControlKnob& knob, const char* parameterId, const char* caption);
    void applySelectedPreset();

    void paintMonitor (juce::Graphics&);
    void paintPeakHold (juce::Graphics&);
    void drawMeter (juce::Graphics&, float x, float levelDb, const juce::String& text);

    QuiroClipProcessor& processorRef;
    VeskarControlLookAndFeel controlLookAndFeel;

    // Destroyed in reverse: the box, then the knobs from the last to the
    // first, each dropping its attachment before its slider.
    std::array<ControlKnob, 5> knobs;
    juce::ComboBox presetBox;

    QuiroParameterReading::RawParameter driveReading; // "clip", for the threshold lines

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroClipEditor)
};
