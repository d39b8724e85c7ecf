/*
 * Draws the clipper's window and connects its controls to the processor: knobs, a preset box, a
 * clip monitor, a peak-hold readout and two level meters. The audio side publishes its values
 * through atomics, and a timer repaints the window every 50 ms to read them. Knob and preset
 * changes travel back through the processor's parameters. The functions in QuiroClipDisplay turn
 * values into coordinates, text and colours for the paint methods. The processor fills the monitor
 * ring only while monitorActive is set, so the constructor sets it and the destructor clears it.
 */
#include "QuiroClipEditor.h"

#include "QuiroClipProcessor.h"
#include "QuiroPresetBox.h"
#include "VeskarEditorChrome.h"
#include "VeskarLevelMeter.h"
#include "VeskarPalette.h"

#include <cmath>

namespace
{
constexpr int editorWidth = 650;
constexpr int editorHeight = 420;
constexpr int timerIntervalMs = 50;

// The processor clamps its ring entries to the same range, so an entry at the limit lands exactly
// on monitorTop or monitorBottom.
constexpr float monitorRange = 1.35f;
constexpr float monitorTop = 130.0f;
constexpr float monitorBottom = 222.0f;

constexpr float meterTop = 112.0f;
constexpr float meterBottom = 262.0f;
constexpr float meterWidth = 18.0f;

using VeskarEditorChrome::editorFont;

const VeskarEditorChrome::Header header{"QUIROCLIP",
                                        "OVERSAMPLED PEAK SHAPER  /  v1.0",
                                        {31.0f, 18.0f, 300.0f, 16.0f},
                                        {30.0f, 38.0f, 280.0f, 34.0f},
                                        {31.0f, 70.0f, 310.0f, 16.0f},
                                        28.0f,
                                        10.0f};

struct KnobSpec
{
    const char* parameterId;
    const char* caption;
};

// The order matters: the constructor pairs entry i with knobs[i], and resized() puts knobs 0 and 1
// beside the monitor and 2 to 4 in the bottom row. Each id must exist in the processor's parameter
// layout.
constexpr KnobSpec knobSpecs[] = {
    {"clip", "DRIVE"},
    {"ceiling", "CEILING"},
    {"shape", "CHARACTER"},
    {"mix", "MIX"},
    {"output", "OUTPUT"},
};
} // namespace

//==============================================================================
namespace QuiroClipDisplay
{
int traceWidth (int width) noexcept
{
    // The monitor panel starts at x 205 and is width - 410 wide; the trace sits 18 in from either
    // side. At 650 the panel ends at 445 and the trace is 204 wide, from 223 to 427.
    return juce::jmax (0, width - 410 - 36);
}

float monitorValueToY (float value) noexcept
{
    // NaN would slip through the clamp's comparisons and then reach the integer casts of the
    // threshold lines, so finiteness is tested first.
    const auto v = std::isfinite (value) ? juce::jlimit (-monitorRange, monitorRange, value) : 0.0f;
    return (v + monitorRange) * (monitorTop - monitorBottom) / (2.0f * monitorRange) + monitorBottom;
}

float clipThreshold (float clipDb) noexcept
{
    // decibelsToGain gives 0 at -100 dB and below (and for NaN), so the floor holds there too.
    return juce::jlimit (0.06f, 1.0f, juce::Decibels::decibelsToGain (-clipDb));
}

int upperThresholdY (float clipDb) noexcept
{
    // At 6 dB the threshold is 0.501: this line falls at 158.9 and is cut to 158, the lower one at
    // 193.1 and is cut to 193.
    return (int) monitorValueToY (clipThreshold (clipDb));
}

int lowerThresholdY (float clipDb) noexcept
{
    return (int) monitorValueToY (-clipThreshold (clipDb));
}

// The mask in traceSlot also needs this size to be a power of two.
static_assert (tracePoints == ClipMonitor::size, "the trace shows every slot of the ring");

int traceSlot (int writeCount, int pointIndex) noexcept
{
    // The counter names the slot written next, which is also the oldest one. At 300, point 0 reads
    // slot 44 and point 255 reads slot 43, the last one written. The sum is unsigned because
    // signed overflow would be undefined.
    return (int) (((unsigned) writeCount + (unsigned) pointIndex) & (unsigned) (tracePoints - 1));
}

float traceX (int pointIndex, int width) noexcept
{
    // Dividing by 255 rather than 256 puts the newest point exactly on the right edge.
    return (float) width * (float) pointIndex / (float) (tracePoints - 1) + (float) traceLeft;
}

MonitorSnapshot readMonitor (const ClipMonitor& monitor, int writeCount) noexcept
{
    MonitorSnapshot snapshot;

    for (int i = 0; i < tracePoints; ++i)
    {
        const auto slot = (size_t) traceSlot (writeCount, i);
        snapshot.values[(size_t) i] = monitor.peaks[slot].load (std::memory_order_relaxed);
        snapshot.clipped[(size_t) i] = monitor.clipFlags[slot].load (std::memory_order_relaxed);
    }

    return snapshot;
}

juce::Path makeTrace (const MonitorSnapshot& snapshot, int width)
{
    juce::Path trace;
    // A start or line element takes three floats in a juce::Path, a marker and two coordinates, so
    // the path does not have to grow while it is built.
    trace.preallocateSpace (3 * tracePoints + 3);

    for (int i = 0; i < tracePoints; ++i)
    {
        const juce::Point<float> point (traceX (i, width), monitorValueToY (snapshot.values[(size_t) i]));

        if (i == 0)
            trace.startNewSubPath (point);
        else
            trace.lineTo (point);
    }

    return trace;
}

juce::Rectangle<float> markerStem (float x, float y) noexcept
{
    // The smaller y is the top edge, so a point on either side of the zero line gives a positive
    // height: y 150 gives a stem from 150 down to 176, y 190 one from 176 to 190.
    const auto zero = (float) zeroLineY;
    return {x - 1.0f, juce::jmin (zero, y), 2.0f, std::abs (y - zero)};
}

float shownClipAmount (float clipAmountDb) noexcept
{
    return std::isfinite (clipAmountDb) ? juce::jlimit (0.0f, 24.0f, clipAmountDb) : 0.0f;
}

juce::String peakHoldText (float clipAmountDb)
{
    return "PEAK HOLD  " + juce::String (shownClipAmount (clipAmountDb), 1) + " dB";
}

juce::Colour peakHoldColour (float clipAmountDb)
{
    // The threshold agrees with the text's one decimal: 0.04 dB reads 0.0 and stays dim, 0.06 dB
    // reads 0.1 and turns red.
    return shownClipAmount (clipAmountDb) > 0.05f ? paletteRed : paletteDimText;
}

float meterBarTop (float levelDb) noexcept
{
    // Only the y of the lit area is used, so the well can stand at x 0; its height must match the
    // one drawMeter paints.
    return VeskarLevelMeter::litArea ({0.0f, meterTop, meterWidth, meterBottom - meterTop}, levelDb).getY();
}

juce::Colour meterColour (float levelDb)
{
    return levelDb > -1.0f ? paletteRed : paletteBlue;
}
} // namespace QuiroClipDisplay

//==============================================================================
QuiroClipEditor::QuiroClipEditor (QuiroClipProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , controlLookAndFeel (juce::Colour::fromString ("ffff6b6b"))
    , driveReading (p.parameters, "clip")
{
    setLookAndFeel (&controlLookAndFeel);

    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], knobSpecs[i].parameterId, knobSpecs[i].caption);

    QuiroPresetBox::addPresetNames (presetBox, QuiroClipProcessor::getFactoryPresets());
    // Selecting without a notification keeps the act of opening the editor from applying the
    // preset over the user's current settings.
    presetBox.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
    presetBox.onChange = [this]
    { applySelectedPreset(); };
    addAndMakeVisible (presetBox);

    setResizable (false, false);
    setSize (editorWidth, editorHeight);

    // From here on processBlock gathers monitor entries; the ring may still hold those of an
    // earlier editor until new ones replace them.
    processorRef.monitorActive.store (true);
    startTimer (timerIntervalMs);
}

QuiroClipEditor::~QuiroClipEditor()
{
    // The timer stops first so that no callback meets a half-dismantled editor. The look-and-feel
    // is a member, so the parent and this component must both let go of it before it is destroyed.
    stopTimer();
    VeskarEditorChrome::takeLookAndFeelBackFromParent (*this);
    processorRef.monitorActive.store (false);
    setLookAndFeel (nullptr);
}

void QuiroClipEditor::setupKnob (ControlKnob& knob, const char* parameterId, const char* caption)
{
    // The id is wrapped in a juce::String to compare its characters; comparing two char pointers
    // would compare addresses.
    const auto arc = juce::String (parameterId) == "clip" ? paletteRed : paletteBlue;
    setUpKnob (*this, knob.slider, knob.label, caption, {82, 20, arc, paletteControl, paletteDimText, editorFont (10.0f, true)});
    knob.attach (processorRef.parameters, parameterId);
}

void QuiroClipEditor::applySelectedPreset()
{
    // applyFactoryPreset ignores anything outside the table, an empty selection included.
    processorRef.applyFactoryPreset (presetBox.getSelectedItemIndex());
}

//==============================================================================
void QuiroClipEditor::timerCallback()
{
    // The program can change without the box, for instance when the host restores a state, so its
    // number is handed over on each tick.
    QuiroPresetBox::followProgram (presetBox, processorRef.currentProgram.load());
    repaint();
}

void QuiroClipEditor::parentHierarchyChanged()
{
    VeskarEditorChrome::lendLookAndFeelToParent (*this, controlLookAndFeel);
}

void QuiroClipEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At 650 wide a column is 163, so the bottom knobs' columns start at 80, 243 and 406. Each
    // slider is 8 narrower than its column and starts 4 in, which centres it under its label.
    const auto d = (w - 160) / 3;
    const auto e = juce::jmax (0, d - 8);

    presetBox.setBounds (w - 225, 30, 190, 28);

    knobs[0].label.setBounds (35, 104, 120, 22);
    knobs[0].slider.setBounds (35, 126, 120, 168);
    knobs[1].label.setBounds (w - 155, 104, 120, 22);
    knobs[1].slider.setBounds (w - 155, 126, 120, 168);

    for (int column = 0; column < 3; ++column)
    {
        auto& knob = knobs[(size_t) column + 2];
        knob.label.setBounds (column * d + 80, h - 125, d, 20);
        knob.slider.setBounds (column * d + 84, h - 101, e, 77);
    }
}

//==============================================================================
void QuiroClipEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    VeskarEditorChrome::paintBackdrop (g, w, h, 14);
    VeskarEditorChrome::paintHeader (g, header);
    // The monitor fills its whole panel, so the peak-hold box, which lies inside that panel, has
    // to be painted after it.
    paintMonitor (g);
    paintPeakHold (g);

    drawMeter (g, 165.0f, processorRef.inputLevelDb.load(), "IN");
    drawMeter (g, (float) (w - 183), processorRef.outputLevelDb.load(), "OUT");
}

void QuiroClipEditor::paintMonitor (juce::Graphics& g)
{
    using namespace QuiroClipDisplay;

    const auto panelWidth = getWidth() - 410;
    const auto tw = traceWidth (getWidth());
    const auto left = (float) traceLeft;

    g.setColour (paletteControl);
    g.fillRoundedRectangle (juce::Rectangle<float> (205.0f, 112.0f, (float) panelWidth, 150.0f), 9.0f);

    if (tw > 0)
    {
        g.setColour (paletteText.withAlpha ((juce::uint8) 26));
        g.fillRect (juce::Rectangle<float> (left, (float) zeroLineY, (float) tw, 1.0f));

        // Monitor values are already divided by the ceiling, so the lines depend on the drive
        // alone: a value v clips when |v| x drive exceeds 1.
        const auto clipDb = driveReading.read();
        g.setColour (paletteRed.withAlpha ((juce::uint8) 71));
        g.fillRect (juce::Rectangle<float> (left, (float) upperThresholdY (clipDb), (float) tw, 1.0f));
        g.fillRect (juce::Rectangle<float> (left, (float) lowerThresholdY (clipDb), (float) tw, 1.0f));
    }

    // One load of the counter: the audio thread may move on while we draw.
    const auto snapshot = readMonitor (processorRef.monitor, processorRef.monitor.writeCount.load());

    g.setColour (paletteRed.withAlpha ((juce::uint8) 235));
    for (int i = 0; i < tracePoints; ++i)
    {
        if (! snapshot.clipped[(size_t) i])
            continue;

        const auto x = traceX (i, tw);
        const auto y = monitorValueToY (snapshot.values[(size_t) i]);
        // The stem is a vertical line of thickness 2 with butt ends, filled as
        // the rectangle it is: a path per stem costs over ten times as much.
        g.fillRect (markerStem (x, y));
        g.fillEllipse (x - 2.5f, y - 2.5f, 5.0f, 5.0f);
    }

    // The trace is stroked after the markers so that it stays visible across their stems and dots.
    g.setColour (paletteBlue);
    g.strokePath (makeTrace (snapshot, tw), juce::PathStrokeType (1.55f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (paletteDimText);
    g.setFont (editorFont (9.0f, true));
    g.drawText ("LIVE CLIP MONITOR", juce::Rectangle<float> (215.0f, 119.0f, 130.0f, 14.0f), juce::Justification::centredLeft, true);
}

void QuiroClipEditor::paintPeakHold (juce::Graphics& g)
{
    using namespace QuiroClipDisplay;

    const auto amount = processorRef.clipAmountDb.load();
    // At 650 wide the box spans x 319 to 433, 12 short of the panel's right edge.
    const juce::Rectangle<float> box ((float) ((getWidth() - 205) - 126), 228.0f, 114.0f, 24.0f);

    g.setColour (paletteBackground.withAlpha ((juce::uint8) 224));
    g.fillRoundedRectangle (box, 5.0f);

    g.setColour (peakHoldColour (amount));
    g.setFont (editorFont (10.0f, true));
    g.drawText (peakHoldText (amount), box, juce::Justification::centred, true);
}

void QuiroClipEditor::drawMeter (juce::Graphics& g, float x, float levelDb, const juce::String& text)
{
    using namespace QuiroClipDisplay;

    VeskarLevelMeter::paint (g, {x, meterTop, meterWidth, meterBottom - meterTop}, levelDb, paletteControl, meterColour (levelDb), 5.0f);

    g.setColour (paletteDimText);
    g.setFont (editorFont (9.0f, true));
    // The label is 68 wide and starts 25 left of the meter, so its centre is x + 9, the middle of
    // the 18-wide well.
    g.drawText (text, juce::Rectangle<float> ((float) (int) (x - 25.0f), 270.0f, 68.0f, 15.0f), juce::Justification::centred, true);
}
