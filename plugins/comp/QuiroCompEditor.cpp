/*
 * Builds and paints a fixed-size compressor editor. Controls act on the processor through
 * parameter attachments, and the preset box calls it directly; in the other direction a timer
 * repaints the window, and paint reads the processor's atomics and parameters afresh. The free
 * functions in QuiroCompDisplay turn levels into coordinates, text and colours without touching
 * editor state. The look and feel is a member that this component and its parent borrow, so the
 * destructor must withdraw it from both.
 */
#include "QuiroCompEditor.h"

#include "QuiroCompProcessor.h"
#include "QuiroPresetBox.h"
#include "VeskarEditorChrome.h"
#include "VeskarLevelMeter.h"

namespace
{
constexpr int editorWidth = 900;
constexpr int editorHeight = 570;
constexpr int timerIntervalMs = 33;

constexpr float gainReductionBarRangeDb = 18.0f;

using VeskarEditorChrome::editorFont;

const VeskarEditorChrome::Header header{"QUIROCOMP",
                                        "MUSICAL DYNAMICS PROCESSOR  /  v1.0",
                                        {32.0f, 18.0f, 320.0f, 16.0f},
                                        {31.0f, 37.0f, 310.0f, 35.0f},
                                        {32.0f, 69.0f, 350.0f, 16.0f},
                                        28.0f,
                                        10.0f};

struct KnobPlace
{
    const char* parameterId;
    const char* caption;
    int rowPosition; // -1 for the two tall knobs beside the graph
};

// Array order; the knob row reads RATIO, ATTACK, RELEASE, CHARACTER, SC HPF, MIX, TRIM.
constexpr KnobPlace knobPlaces[] = {
    {"threshold", "THRESHOLD", -1},
    {"ratio", "RATIO", 0},
    {"attack", "ATTACK", 1},
    {"release", "RELEASE", 2},
    {"makeup", "MAKEUP", -1},
    {"mix", "MIX", 5},
    {"trim", "TRIM", 6},
    {"character", "CHARACTER", 3},
    {"schpf", "SC HPF", 4},
};

// Positions in knobPlaces, whose order is also that of knobs. Moving THRESHOLD or MAKEUP in the
// table means changing these, or resized would put the wrong knobs in the tall columns.
constexpr std::size_t thresholdKnob = 0;
constexpr std::size_t makeupKnob = 4;
} // namespace

//==============================================================================
namespace QuiroCompDisplay
{
juce::Rectangle<float> graphArea (int width) noexcept
{
    return {205.0f, 108.0f, (float) (width - 410), 238.0f};
}

float levelToX (juce::Rectangle<float> r, float levelDb) noexcept
{
    // -60 dB lands on the left edge, 0 dB on the right and -30 dB halfway. Nothing is clamped, so
    // a level above 0 dB falls outside the rectangle.
    return r.getX() + r.getWidth() * (levelDb + 60.0f) / 60.0f;
}

float levelToY (juce::Rectangle<float> r, float levelDb) noexcept
{
    const auto bottom = r.getY() + r.getHeight();
    // Screen y grows downwards, so top minus bottom is negative and louder levels move up. With
    // the graph at 108 to 346, -30 dB gives 346 - 238 / 2 = 227.
    return bottom + (r.getY() - bottom) * (levelDb + 60.0f) / 60.0f;
}

float transferCurveOutputDb (float inputDb, float thresholdDb, float ratio) noexcept
{
    // With the threshold at -20 dB and a ratio of 4, an input of -8 dB is 12 dB over and comes out
    // at -20 + 12 / 4 = -17 dB.
    if (ratio >= 1.0f && inputDb > thresholdDb)
        return thresholdDb + (inputDb - thresholdDb) / ratio;

    // A ratio below 1 lifts what is under the threshold instead. With -20 dB and 0.5, an input of
    // -30 dB gains 10 * 1 * 0.35 = 3.5 dB; at -60 dB the product is 14 dB, so the 12 dB cap
    // applies and the output is -48 dB.
    if (ratio < 1.0f && inputDb < thresholdDb)
        return inputDb + juce::jmin ((thresholdDb - inputDb) * (1.0f / ratio - 1.0f) * 0.35f, 12.0f);

    return inputDb;
}

juce::Path makeTransferCurve (juce::Rectangle<float> graph, float thresholdDb, float ratio)
{
    juce::Path curve;

    for (int i = 0; i <= 120; ++i)
    {
        const auto in = (float) i * 0.5f - 60.0f;
        const juce::Point<float> point (levelToX (graph, in),
                                        levelToY (graph, transferCurveOutputDb (in, thresholdDb, ratio)));

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    return curve;
}

juce::String gainReductionText (float reductionDb)
{
    return "-" + juce::String (reductionDb, 1) + " dB";
}

juce::Rectangle<float> gainReductionBarTrack (juce::Rectangle<float> graph) noexcept
{
    return {graph.getX() + 18.0f, 312.0f, graph.getWidth() - 36.0f, 10.0f};
}

juce::Rectangle<float> gainReductionBarFill (juce::Rectangle<float> track, float reductionDb) noexcept
{
    // The finite check comes before the limit because comparisons with NaN are false, which could
    // let it through jlimit. NaN and infinity thus show an empty bar, and a finite value past 18
    // dB a full one.
    const auto shown = juce::jlimit (0.0f, gainReductionBarRangeDb, std::isfinite (reductionDb) ? reductionDb : 0.0f);
    const auto fillWidth = track.getWidth() * shown / gainReductionBarRangeDb;
    // The bar grows leftwards from the right end, matching the scale under it. 9 dB fills half: on
    // a 454-pixel track starting at 223, the fill starts at 450.
    return {track.getRight() - fillWidth, track.getY(), fillWidth, track.getHeight()};
}

juce::String suggestedClipGainText (float gainDb)
{
    return juce::String (gainDb > 0.05f ? "+" : "") + juce::String (gainDb, 1) + " dB";
}

juce::Colour suggestedClipGainColour (float gainDb)
{
    if (gainDb > 0.75f)
        return juce::Colour::fromString ("ffff626a");

    if (gainDb < -0.75f)
        return paletteBlue;

    // Exactly 0.75 dB either way still ends up here, since both tests are strict.
    return juce::Colour::fromString ("ff63d69b");
}

juce::Rectangle<float> meterFill (juce::Rectangle<float> meter, float levelDb) noexcept
{
    return VeskarLevelMeter::litArea (meter, levelDb);
}

juce::Colour meterColour (float levelDb)
{
    return levelDb > -3.0f ? compAccentColour : paletteBlue;
}

juce::Rectangle<float> thresholdMark (juce::Rectangle<float> graph, float thresholdDb) noexcept
{
    // Same scale as levelToY, worked from the bottom edge. The 30-pixel mark reaches 5 pixels past
    // either side of the input meter, which paint puts at x 150 to 170.
    const auto y = graph.getBottom() - (thresholdDb + 60.0f) * graph.getHeight() / 60.0f;
    return {145.0f, y - 1.0f, 30.0f, 2.0f};
}
} // namespace QuiroCompDisplay

//==============================================================================
QuiroCompEditor::QuiroCompEditor (QuiroCompProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , controlLookAndFeel (juce::Colour::fromString ("fff2aa55"))
{
    setLookAndFeel (&controlLookAndFeel);

    controlLookAndFeel.setBoxAndMenuColours (paletteControl, paletteDimText.withAlpha (0.35f));

    for (std::size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], knobPlaces[i].parameterId, knobPlaces[i].caption);

    QuiroPresetBox::addPresetNames (presetBox, processorRef.getFactoryPresets());
    // Selected silently and before onChange is set, so opening the editor shows the current
    // program without applying it over the user's settings.
    presetBox.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
    presetBox.onChange = [this]
    { applySelectedPreset(); };
    addAndMakeVisible (presetBox);

    // Item IDs start at 1 because a ComboBox uses 0 for no selection. The items must exist before
    // modeAttachment is made, as it works out the selected item from the parameter and the number
    // of items.
    modeBox.addItem ("ELECTRO", 1);
    modeBox.addItem ("OPTO", 2);
    addAndMakeVisible (modeBox);
    addAndMakeVisible (autoReleaseButton);
    addAndMakeVisible (peakLimitButton);

    for (auto* toggle : {&autoReleaseButton, &peakLimitButton})
        VeskarEditorChrome::styleToggle (*toggle, compAccentColour);

    modeAttachment = attachToParameter<ComboBoxAttachment> (processorRef.parameters, "mode", modeBox);
    autoReleaseAttachment = attachToParameter<ButtonAttachment> (processorRef.parameters, "auto", autoReleaseButton);
    peakLimitAttachment = attachToParameter<ButtonAttachment> (processorRef.parameters, "limit", peakLimitButton);

    setResizable (false, false);
    // Calls resized at once, so it comes after the controls are set up.
    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

QuiroCompEditor::~QuiroCompEditor()
{
    // Members are destroyed after this body, so controlLookAndFeel is still alive while the parent
    // and then this component let go of it.
    stopTimer();
    VeskarEditorChrome::takeLookAndFeelBackFromParent (*this);
    setLookAndFeel (nullptr);
}

void QuiroCompEditor::setupKnob (ControlKnob& knob, const char* parameterId, const char* caption)
{
    // setUpKnob, with a capital U, is another function, not a call back into this method.
    // Attaching comes second, since it gives the slider its range and value from the parameter.
    setUpKnob (*this, knob.slider, knob.label, caption, {78, 20, compAccentColour, paletteControl, paletteDimText, editorFont (10.0f, true)});
    knob.attach (processorRef.parameters, parameterId);
}

void QuiroCompEditor::applySelectedPreset()
{
    // The box position is used as the preset number, so the box must list presets in the
    // processor's order.
    processorRef.applyFactoryPreset (presetBox.getSelectedItemIndex());
}

//==============================================================================
void QuiroCompEditor::timerCallback()
{
    // Only marks the window for redrawing, about 30 times a second; new levels are read when paint
    // runs. The box then follows program changes made elsewhere, such as by the host.
    repaint();
    QuiroPresetBox::followProgram (presetBox, processorRef.currentProgram.load());
}

void QuiroCompEditor::parentHierarchyChanged()
{
    // There is no parent during construction, so the loan is made here, when the editor is put
    // into a window or moved to another.
    VeskarEditorChrome::lendLookAndFeelToParent (*this, controlLookAndFeel);
}

void QuiroCompEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    presetBox.setBounds (w - 245, 28, 205, 30);

    knobs[thresholdKnob].label.setBounds (28, 112, 100, 20);
    knobs[thresholdKnob].slider.setBounds (31, 135, 94, 204);
    knobs[makeupKnob].label.setBounds (w - 132, 112, 100, 20);
    knobs[makeupKnob].slider.setBounds (w - 129, 135, 94, 204);

    // Integer division: at 900 wide, 830 / 7 gives 118. RELEASE, at position 2, gets its label at
    // x 35 + 236 = 271.
    const auto cell = (w - 70) / 7;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const auto p = knobPlaces[i].rowPosition;
        if (p < 0)
            continue;

        knobs[i].label.setBounds (35 + p * cell, h - 180, cell, 20);
        knobs[i].slider.setBounds (39 + p * cell, h - 156, juce::jmax (cell - 8, 0), 88);
    }

    juce::Rectangle<int> strip (150, h - 55, w - 300, 30);
    const auto stripCell = (w - 300) / 4;
    // Each call cuts its part off the left of strip, so the order of these lines is the order on
    // screen. The strip is divided in four, and the last quarter stays empty.
    modeBox.setBounds (strip.removeFromLeft (stripCell));
    autoReleaseButton.setBounds (strip.removeFromLeft (stripCell));
    peakLimitButton.setBounds (strip.removeFromLeft (stripCell));
}

//==============================================================================
void QuiroCompEditor::paint (juce::Graphics& g)
{
    using namespace QuiroCompDisplay;

    const auto w = getWidth();
    const auto h = getHeight();

    VeskarEditorChrome::paintBackdrop (g, w, h, 14);
    VeskarEditorChrome::paintHeader (g, header);

    const auto graph = graphArea (w);
    // Read as the audio thread reads them, so the curve shows what is heard.
    const auto ratio = QuiroParameterReading::RawParameter (processorRef.parameters, "ratio").read();
    const auto thresholdDb = QuiroParameterReading::RawParameter (processorRef.parameters, "threshold").read();

    paintTransferGraph (g, graph, thresholdDb, ratio);
    paintGainReduction (g, graph, processorRef.gainReductionDb.load());
    paintSuggestedClipGain (g, graph, processorRef.suggestedClipGainDb.load());

    paintMeter (g, {150.0f, graph.getY(), 20.0f, graph.getHeight()}, processorRef.inputLevelDb.load(), "INPUT");
    paintMeter (g, {(float) (w - 170), graph.getY(), 20.0f, graph.getHeight()}, processorRef.outputLevelDb.load(), "OUTPUT");

    // Read again: the mark shows the value at this moment, like the other displays.
    g.setColour (juce::Colour::fromString ("ffff5f65"));
    g.fillRect (thresholdMark (graph, QuiroParameterReading::RawParameter (processorRef.parameters, "threshold").read()));
}

void QuiroCompEditor::paintTransferGraph (juce::Graphics& g, juce::Rectangle<float> graph, float thresholdDb, float ratio)
{
    using namespace QuiroCompDisplay;

    const auto left = graph.getX();
    const auto top = graph.getY();
    const auto bottom = graph.getBottom();
    const auto gw = graph.getWidth();

    g.setColour (paletteControl);
    g.fillRoundedRectangle (graph, 9.0f);

    g.setColour (paletteText.withAlpha (0.1f));
    for (int i = 0; i <= 6; ++i)
    {
        g.drawVerticalLine ((int) (left + gw * (float) i / 6.0f), top, bottom);

        // graphArea takes 410 off the editor's width, so a narrower editor would give a line whose
        // right end lies before its left; the grid then leaves these out.
        if (gw > 0.0f)
            g.drawHorizontalLine ((int) (bottom - graph.getHeight() * (float) i / 6.0f), left, left + gw);
    }

    g.setColour (compAccentColour);
    g.strokePath (makeTransferCurve (graph, thresholdDb, ratio),
                  juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (compAccentColour.withAlpha (0.35f));
    g.drawVerticalLine ((int) levelToX (graph, thresholdDb), top, bottom);
}

void QuiroCompEditor::paintGainReduction (juce::Graphics& g, juce::Rectangle<float> graph, float reductionDb)
{
    using namespace QuiroCompDisplay;

    g.setColour (paletteText);
    g.setFont (editorFont (10.0f, true));
    g.drawText ("GAIN REDUCTION", 217, 117, 220, 16, juce::Justification::centredLeft, true);

    const auto graphInt = graph.toNearestInt();
    g.setColour (compAccentColour);
    g.setFont (editorFont (34.0f, true));
    g.drawText (gainReductionText (reductionDb), graphInt.reduced (15), juce::Justification::centred, true);

    const auto track = gainReductionBarTrack (graph);
    g.setColour (paletteBackground.withAlpha (0.85f));
    g.fillRoundedRectangle (track, 4.0f);
    g.setColour (compAccentColour);
    g.fillRoundedRectangle (gainReductionBarFill (track, reductionDb), 4.0f);

    g.setColour (paletteDimText);
    g.setFont (editorFont (8.0f, true));
    // Same conversion as the bar fill, so the marks line up with it: 18 falls on the track's left
    // end, 0 on its right and 6 a third of the way in from the right.
    for (int v : {18, 12, 6, 3, 0})
    {
        const auto x = track.getRight() - (float) v * track.getWidth() / gainReductionBarRangeDb;
        const auto text = v == 0 ? juce::String ("0") : "-" + juce::String (v);
        g.drawText (text, (int) x - 12, 323, 24, 12, juce::Justification::centred, true);
    }
}

void QuiroCompEditor::paintSuggestedClipGain (juce::Graphics& g, juce::Rectangle<float> graph, float gainDb)
{
    using namespace QuiroCompDisplay;

    const auto bx = graph.getRight() - 175.0f;
    const juce::Rectangle<float> box (bx, 118.0f, 162.0f, 48.0f);
    const auto bxInt = juce::roundToInt (bx);
    const auto state = suggestedClipGainColour (gainDb);

    g.setColour (paletteBackground.withAlpha (0.88f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (state.withAlpha (0.75f));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    g.setColour (paletteDimText);
    g.setFont (editorFont (9.0f, true));
    g.drawText ("SUGGESTED CLIP GAIN", bxInt, 118, 162, 19, juce::Justification::centred, true);

    g.setColour (state);
    g.setFont (editorFont (18.0f, true));
    g.drawText (suggestedClipGainText (gainDb), bxInt, 136, 162, 30, juce::Justification::centred, true);
}

void QuiroCompEditor::paintMeter (juce::Graphics& g, juce::Rectangle<float> meter, float levelDb, const juce::String& caption)
{
    using namespace QuiroCompDisplay;

    VeskarLevelMeter::paint (g, meter, levelDb, paletteControl, meterColour (levelDb), 6.0f);

    g.setColour (paletteDimText);
    g.setFont (editorFont (10.0f, true));
    // The text area is widened by 20 pixels on both sides, so the caption has more room than the
    // narrow meter and stays centred under it.
    g.drawText (caption, (int) meter.getX() - 20, (int) meter.getBottom() + 7, (int) meter.getWidth() + 40, 16, juce::Justification::centred, true);
}
