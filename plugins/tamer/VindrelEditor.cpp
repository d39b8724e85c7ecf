/*
 * Builds and paints a fixed-size plug-in window with nine knobs, a preset box, a toggle and a live
 * plot. Controls reach the processor through parameter attachments, while a timer repaints the
 * window and paint polls the processor's display values. The VindrelDisplay functions turn those
 * values into shapes without touching the editor, which passes them its plot rectangle. Spectra,
 * reduction curve, dots and grid share one logarithmic frequency mapping, so they line up.
 */
#include "VindrelEditor.h"

#include "QuiroPresetBox.h"
#include "VeskarEditorChrome.h"
#include "VeskarLevelMeter.h"
#include "VindrelProcessor.h"

#include <cmath>

const juce::Colour tamerBackgroundColour = juce::Colour::fromString ("ff202830");
const juce::Colour tamerReductionColour = juce::Colour::fromString ("ff2e6d77");

namespace
{
constexpr int editorWidth = 860;
constexpr int editorHeight = 520;
// A period of 40 ms asks for about 25 repaints a second.
constexpr int timerIntervalMs = 40;

constexpr float spectrumFloorDb = -72.0f;
// Tied to the grid: paintGrid draws six steps of 3 dB, which make these 18 dB. Changing one
// without the other would put the labels out of step with the curve.
constexpr float curveRangeDb = 18.0f;
constexpr int curvePoints = 181;

using VeskarEditorChrome::editorFont;

const VeskarEditorChrome::Header header{"QUIROTAMER",
                                        "PRECISION RESONANCE CONTROLLER  /  v1.0",
                                        {29.0f, 17.0f, 320.0f, 16.0f},
                                        {28.0f, 35.0f, 300.0f, 34.0f},
                                        {30.0f, 66.0f, 370.0f, 18.0f},
                                        27.0f,
                                        11.0f};

// Places a knob either in the left column or in the bottom row, with -1 marking the unused one.
// resized() tests leftCell first, so that field decides.
struct KnobPlace
{
    const char* parameterId;
    const char* caption;
    int leftCell;    // 0..2 in the left column, or -1
    int rowPosition; // 0..5 in the bottom row, or -1
};

// Entry i belongs to knobs[i], in both the constructor and resized(), so the table needs an entry
// for each knob. The ids are the lookup keys for the parameters and differ from some captions:
// "depth" is shown as TAMER and "selectivity" as SENSITIVITY.
constexpr KnobPlace knobPlaces[] = {
    {"depth", "TAMER", 0, -1},
    {"sharpness", "SHARPNESS", 1, -1},
    {"selectivity", "SENSITIVITY", 2, -1},
    {"attack", "ATTACK", -1, 0},
    {"release", "RELEASE", -1, 1},
    {"low", "LOW", -1, 2},
    {"high", "HIGH", -1, 3},
    {"mix", "MIX", -1, 4},
    {"output", "OUTPUT", -1, 5},
};

struct GridLine
{
    float frequency;
    const char* label;
};

constexpr GridLine frequencyGrid[] = {
    {20.0f, "20"},
    {50.0f, "50"},
    {100.0f, "100"},
    {200.0f, "200"},
    {500.0f, "500"},
    {1000.0f, "1k"},
    {2000.0f, "2k"},
    {5000.0f, "5k"},
    {10000.0f, "10k"},
    {20000.0f, "20k"},
};

const juce::Colour meterHotColour{0xffffa500};
} // namespace

//==============================================================================
namespace VindrelDisplay
{
// At 860 by 520 this gives x 225 to 785 and y 90 to 345. The margins leave room for the knob
// column and dB labels on the left, the meter on the right, and the frequency labels and knob row
// below.
juce::Rectangle<float> plotArea (int width, int height) noexcept
{
    return {225.0f, 90.0f, static_cast<float> (width - 300), static_cast<float> (height - 265)};
}

// Spreads three decades evenly over the width: 20 Hz falls on the left edge, 20 kHz on the right,
// and 200 Hz a third of the way along. Nothing is clamped, so other frequencies land outside the
// plot, and the input must be above zero for the logarithm to be finite.
float frequencyToX (juce::Rectangle<float> plot, float frequency) noexcept
{
    return plot.getX() + plot.getWidth() * std::log (frequency / 20.0f) / std::log (1000.0f);
}

juce::Path makeSpectrumPath (juce::Rectangle<float> plot, const Spectrum& spectrum, float floorDb)
{
    juce::Path path;
    // The insets keep a line at the floor 3 pixels above the bottom edge and a 0 dB peak 12 pixels
    // below the top.
    const float bottomY = plot.getBottom() - 3.0f;
    const float topY = plot.getY() + 12.0f;

    for (size_t i = 0; i < spectrum.size(); ++i)
    {
        // The divisor 127 fixes the layout at 128 log-spaced points: index 0 is 20 Hz and index
        // 127 is 20 kHz. A spectrum of another size would need a different divisor to end at the
        // right edge.
        const float frequency = 20.0f * std::pow (1000.0f, static_cast<float> (i) / 127.0f);
        const float v = juce::jlimit (floorDb, 0.0f, spectrum[i].load());
        // Maps floorDb to bottomY and 0 dB to topY, so floorDb must be below zero. With a floor of
        // -72, a value of -36 gives 0.5 and lands midway between the two.
        const juce::Point<float> point (frequencyToX (plot, frequency), bottomY + (topY - bottomY) * (v - floorDb) / (0.0f - floorDb));

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    return path;
}

// Models the reduction as a sum of bell shapes, one per band, hanging down from the plot's top
// edge. Both limits must be above zero, since the sampling takes their ratio and the bells use
// logarithms.
ReductionCurve makeReductionCurve (juce::Rectangle<float> plot, float low, float high, float sharpness, const BandValues& reductionDb, const BandValues& bandFrequency)
{
    ReductionCurve curve;
    // The clamp keeps the two limit markers inside the plot.
    curve.lowX = frequencyToX (plot, juce::jlimit (20.0f, 20000.0f, low));
    curve.highX = frequencyToX (plot, juce::jlimit (20.0f, 20000.0f, high));

    const float q = 3.0f + 21.0f * sharpness;
    // Higher sharpness narrows the bells: 0 gives q = 3 and a width of about 0.48 octaves, 1 gives
    // q = 24 and about 0.06.
    const float widthOctaves = 1.0f / (0.7f * q);
    const float top = plot.getY();

    // The atomics are read once into local arrays, so the 181 curve points work from the same
    // numbers even if the processor updates them meanwhile. Both inputs must hold at least 12
    // bands.
    std::array<float, 12> reductions{}, centres{};
    for (size_t j = 0; j < reductions.size(); ++j)
    {
        reductions[j] = reductionDb[j].load();
        const float c = bandFrequency[j].load();
        // A band outside the limits is drawn at the nearer one. This also lifts a frequency of 0
        // up to low, which keeps the division by the centre finite.
        centres[j] = c < low ? low : (c > high ? high : c);
    }

    curve.outline.startNewSubPath (plot.getX(), top);
    curve.outline.lineTo (curve.lowX, top);
    curve.fill.startNewSubPath (curve.lowX, top);

    for (int k = 0; k < curvePoints; ++k)
    {
        // Steps by equal ratios, which are equal distances on the plot. From 100 Hz to 10 kHz, k =
        // 0 gives 100, k = 90 gives 1000 and k = 180 gives 10000.
        const float f = low * std::pow (high / low, static_cast<float> (k) / static_cast<float> (curvePoints - 1));
        float sum = 0.0f;
        for (size_t j = 0; j < reductions.size(); ++j)
        {
            const float d = std::log2 (f / centres[j]);
            // One width away from its centre a bell has fallen to about 61% of its peak.
            // Overlapping bands add up, and the limit to 18 dB comes after the sum.
            sum += reductions[j] * std::exp (-0.5f * d * d / (widthOctaves * widthOctaves));
        }

        const juce::Point<float> point (frequencyToX (plot, f), top + juce::jlimit (0.0f, curveRangeDb, sum) / curveRangeDb * plot.getHeight());
        curve.outline.lineTo (point);
        curve.fill.lineTo (point);
    }

    // Both shapes drop back to the top edge at the upper limit. The outline then runs on to the
    // plot's right side, while the fill closes there and so covers just the span between the
    // limits.
    curve.outline.lineTo (curve.highX, top);
    curve.outline.lineTo (plot.getRight(), top);
    curve.fill.lineTo (curve.highX, top);
    curve.fill.closeSubPath();
    return curve;
}

std::optional<BandDot> bandDot (juce::Rectangle<float> plot, float reductionDb, float frequency) noexcept
{
    // Written as a negated test so that NaN is rejected too, along with reductions under 0.08 dB.
    if (! (reductionDb >= 0.08f))
        return std::nullopt;

    const float x = frequencyToX (plot, frequency);
    const float y = plot.getY() + juce::jlimit (0.0f, curveRangeDb, reductionDb) / curveRangeDb * plot.getHeight();
    // The 3.5 offset centres a 7-pixel dot on the point. Opacity grows from about 0.36 at the
    // threshold to 1 at 8 dB; 4 dB gives 0.5 * 0.65 + 0.35 = 0.675.
    return BandDot{{x - 3.5f, y - 3.5f, 7.0f, 7.0f}, juce::jlimit (0.0f, 1.0f, reductionDb * 0.125f) * 0.65f + 0.35f};
}

juce::Rectangle<float> meterArea (juce::Rectangle<float> plot) noexcept
{
    return {plot.getRight() + 18.0f, plot.getY(), 18.0f, plot.getHeight()};
}

juce::Rectangle<float> meterFill (juce::Rectangle<float> meter, float levelDb) noexcept
{
    return VeskarLevelMeter::litArea (meter, levelDb);
}

juce::Colour meterColour (float levelDb)
{
    // The comparison is strict: exactly -3 dB is still blue, -2.9 dB is hot.
    return juce::jlimit (-60.0f, 0.0f, levelDb) > -3.0f ? meterHotColour : paletteBlue;
}

juce::String levelMatchText (float makeupDb)
{
    return "LEVEL MATCH  +" + juce::String (makeupDb, 1) + " dB";
}
} // namespace VindrelDisplay

//==============================================================================
VindrelEditor::VindrelEditor (VindrelProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , controlLookAndFeel (juce::Colour::fromString ("ff66c7e8"))
{
    setLookAndFeel (&controlLookAndFeel);

    controlLookAndFeel.setBoxAndMenuColours (tamerBackgroundColour, paletteDimText.withAlpha (0.35f));

    for (std::size_t i = 0; i < knobs.size(); ++i)
        setupKnob (i, knobPlaces[i].parameterId, knobPlaces[i].caption);

    QuiroPresetBox::addPresetNames (presetBox, VindrelProcessor::getFactoryPresets());

    presetBox.onChange = [this]
    { applySelectedPreset(); };
    // Shows the current program without a notification. Otherwise opening the editor would fire
    // onChange and apply the preset again, over settings changed since.
    presetBox.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
    addAndMakeVisible (presetBox);

    VeskarEditorChrome::styleToggle (autoMakeupButton, paletteBlue);
    autoMakeupButton.setColour (juce::ToggleButton::tickDisabledColourId, paletteDimText);
    addAndMakeVisible (autoMakeupButton);

    autoMakeupAttachment = attachToParameter<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.parameters, "automakeup", autoMakeupButton);

    setResizable (false, false);
    // setSize calls resized() straight away, so it comes after the controls have been set up.
    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

VindrelEditor::~VindrelEditor()
{
    // Undoes what parentHierarchyChanged() lent out. controlLookAndFeel dies with this editor, so
    // neither the parent nor the editor may still point to it afterwards.
    VeskarEditorChrome::takeLookAndFeelBackFromParent (*this);
    setLookAndFeel (nullptr);
}

void VindrelEditor::setupKnob (std::size_t index, const char* parameterId, const char* caption)
{
    auto& knob = knobs[index];
    // Wrapping the id in juce::String compares text; == between two const char pointers would
    // compare addresses.
    const bool isFrequency = juce::String (parameterId) == "low" || juce::String (parameterId) == "high";

    setUpKnob (*this, knob.slider, knob.label, caption, {76, 18, paletteBlue, tamerBackgroundColour, paletteText, std::nullopt});
    knob.slider.setNumDecimalPlacesToDisplay (isFrequency ? 0 : 2);
    knob.attach (processorRef.parameters, parameterId);
}

void VindrelEditor::applySelectedPreset()
{
    processorRef.applyFactoryPreset (presetBox.getSelectedItemIndex());
}

//==============================================================================
void VindrelEditor::timerCallback()
{
    // The display values change without telling the editor, so the whole window is redrawn on each
    // tick.
    repaint();
    QuiroPresetBox::followProgram (presetBox, processorRef.currentProgram.load());
}

// JUCE calls this when the editor gains or changes a parent. The constructor can't do the job, as
// there is no parent yet at that point.
void VindrelEditor::parentHierarchyChanged()
{
    VeskarEditorChrome::lendLookAndFeelToParent (*this, controlLookAndFeel);
}

void VindrelEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    presetBox.setBounds (w - 230, 25, 200, 28);
    autoMakeupButton.setBounds (w - 235, 58, 205, 24);

    juce::Rectangle<int> column (25, 100, 145, h - 130);
    std::array<juce::Rectangle<int>, 3> cells;
    // Takes a third, then half of what is left, then the remainder, so rounding pixels end up in
    // the last cell. With a height of 520 the column is 390 high and the cells are 130 each.
    cells[0] = column.removeFromTop (column.getHeight() / 3);
    cells[1] = column.removeFromTop (column.getHeight() / 2);
    cells[2] = column;

    // Whole-number division: a width of 860 gives 640 / 6 = 106 pixels per knob, so the row runs
    // from 190 to 826.
    const int c = (w - 220) / 6;

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& place = knobPlaces[i];
        auto& knob = knobs[i];

        if (place.leftCell >= 0)
        {
            auto cell = cells[static_cast<std::size_t> (place.leftCell)];
            // Cutting the label strip off first leaves the slider the rest of the cell. The
            // minimum stops the strip from being taller than the cell.
            knob.label.setBounds (cell.removeFromTop (std::min (18, cell.getHeight())));
            knob.slider.setBounds (cell.reduced (5));
        }
        else
        {
            const int p = place.rowPosition;
            knob.label.setBounds (190 + p * c, h - 140, c, 18);
            knob.slider.setBounds (194 + p * c, h - 118, std::max (c - 8, 0), 94);
        }
    }
}

//==============================================================================
juce::Rectangle<float> VindrelEditor::plotArea() const noexcept
{
    return VindrelDisplay::plotArea (getWidth(), getHeight());
}

float VindrelEditor::frequencyToX (float frequency) const noexcept
{
    return VindrelDisplay::frequencyToX (plotArea(), frequency);
}

juce::Path VindrelEditor::makeSpectrumPath (const VindrelDisplay::Spectrum& spectrum, float floorDb) const
{
    return VindrelDisplay::makeSpectrumPath (plotArea(), spectrum, floorDb);
}

float VindrelEditor::rawValue (const char* parameterId) const noexcept
{
    return rawParameterValue (processorRef.parameters, parameterId);
}

// Paints back to front: the translucent reduction fill goes over the spectra and grid, and the
// border comes later so that it stays visible on top of them.
void VindrelEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto plot = plotArea();

    VeskarEditorChrome::paintBackdrop (g, w, h, 14);
    VeskarEditorChrome::paintHeader (g, header);

    g.setColour (tamerBackgroundColour);
    g.fillRoundedRectangle (plot, 8.0f);

    const auto input = makeSpectrumPath (processorRef.display.inputSpectrum, spectrumFloorDb);
    const auto processed = makeSpectrumPath (processorRef.display.outputSpectrum, spectrumFloorDb);
    g.setColour (paletteDimText.withAlpha (0.42f));
    g.strokePath (input, juce::PathStrokeType (1.2f));
    g.setColour (paletteBlue.withAlpha (0.34f));
    g.strokePath (processed, juce::PathStrokeType (1.4f));

    paintGrid (g, plot);
    paintReduction (g, plot);

    g.setColour (paletteText);
    g.drawRoundedRectangle (plot, 8.0f, 1.0f);

    paintMeter (g, plot);
    paintLegendAndReadout (g, plot);
}

void VindrelEditor::paintGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    g.setFont (editorFont (10.0f));

    for (const auto& line : frequencyGrid)
    {
        const int x = static_cast<int> (frequencyToX (line.frequency));
        g.setColour (paletteText.withAlpha (0.16f));
        g.drawVerticalLine (x, plot.getY(), plot.getBottom());
        g.setColour (paletteText);
        g.drawText (line.label, x - 18, static_cast<int> (plot.getBottom()) + 5, 36, 15, juce::Justification::centred, true);
    }

    // Seven lines bound six steps, labelled 0 to -18 dB. The labels fit the reduction curve; the
    // spectra behind it use their own scale down to -72 dB.
    for (int i = 0; i <= 6; ++i)
    {
        const float y = plot.getY() + static_cast<float> (i) * plot.getHeight() / 6.0f;
        g.setColour (paletteText.withAlpha (0.16f));
        g.drawHorizontalLine (static_cast<int> (y), plot.getX(), plot.getRight());

        const auto box = juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (plot.getX() - 42.0f),
                                                                   static_cast<int> (y - 8.0f),
                                                                   static_cast<int> (plot.getX() - 42.0f + 38.0f),
                                                                   static_cast<int> (y - 8.0f + 16.0f));
        g.setColour (paletteText);
        g.drawText (juce::String (-3 * i) + " dB", box, juce::Justification::centredRight, true);
    }
}

void VindrelEditor::paintReduction (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto& display = processorRef.display;
    const auto curve = VindrelDisplay::makeReductionCurve (plot, rawValue ("low"), rawValue ("high"), rawValue ("sharpness"), display.bandReductionDb, display.bandFrequency);

    g.setColour (tamerReductionColour.withAlpha (0.68f));
    g.fillPath (curve.fill);
    g.setColour (paletteBlue);
    g.strokePath (curve.outline, juce::PathStrokeType (2.0f));

    for (std::size_t j = 0; j < display.bandReductionDb.size(); ++j)
    {
        // Reads the values afresh, so a dot can be newer than the curve. It also shows its band's
        // own reduction, and can sit above the curve where neighbouring bands add to it.
        if (const auto dot = VindrelDisplay::bandDot (plot, display.bandReductionDb[j].load(), display.bandFrequency[j].load()))
        {
            g.setColour (paletteBlue.withAlpha (dot->alpha));
            g.fillEllipse (dot->bounds);
        }
    }

    g.setColour (paletteRed);
    g.drawVerticalLine (static_cast<int> (curve.lowX), plot.getY(), plot.getBottom());
    g.drawVerticalLine (static_cast<int> (curve.highX), plot.getY(), plot.getBottom());
}

void VindrelEditor::paintMeter (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto meter = VindrelDisplay::meterArea (plot);
    // Loaded once so that the bar's height and its colour come from the same level.
    const float level = processorRef.display.outputLevelDb.load();

    VeskarLevelMeter::paint (g, meter, level, paletteText.withAlpha (0.18f), VindrelDisplay::meterColour (level), 4.0f);

    g.setColour (paletteText);
    g.setFont (editorFont (10.0f));
    g.drawText ("OUT", static_cast<int> (meter.getX()) - 6, static_cast<int> (plot.getBottom()) + 5, 30, 15, juce::Justification::centred, true);
}

void VindrelEditor::paintLegendAndReadout (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const int x = static_cast<int> (plot.getX());
    const int y = static_cast<int> (plot.getY());

    g.setFont (editorFont (9.0f));
    g.setColour (paletteDimText);
    g.drawText ("INPUT", x + 10, y + 8, 45, 14, juce::Justification::centredLeft, true);
    g.setColour (paletteBlue.withAlpha (0.8f));
    g.drawText ("PROCESSED", x + 56, y + 8, 70, 14, juce::Justification::centredLeft, true);

    // The raw value of a switch is 0 or 1, so 0.5 separates off from on.
    if (rawValue ("automakeup") > 0.5f)
    {
        g.setColour (paletteBlue);
        g.drawText (VindrelDisplay::levelMatchText (processorRef.display.makeupDb.load()),
                    static_cast<int> (plot.getRight()) - 150,
                    y + 8,
                    140,
                    14,
                    juce::Justification::centredRight,
                    true);
    }
}
