/*
 * Builds the equalizer's editor window: the controls, a log-frequency graph with draggable band
 * nodes, a spectrum analyzer and level meters. One band is selected at a time, and the frequency,
 * gain, Q, type and bypass controls show and edit that band, so any change of selection or band
 * value is followed by reloading them from the parameters. Edits go to the host as parameter
 * changes, and painting reads the parameters back instead of keeping a second copy. A timer drains
 * the processor's analyzer samples into a frame, transforms each full frame, smooths the result
 * into the stored spectrum and repaints. Band curves are cached and recomputed when the band's
 * filter coefficients or the sample rate change.
 */
#include "QuiroEQEditor.h"

#include "ControlKnob.h"
#include "QuiroEQProcessor.h"
#include "QuiroPresetBox.h"
#include "VeskarEditorChrome.h"
#include "VeskarLevelMeter.h"
#include "VeskarPalette.h"

#include <cmath>

namespace
{
constexpr int editorWidth = 980;
constexpr int editorHeight = 620;
// Twenty ticks a second. Each tick both drains the analyzer samples and repaints, so this sets the
// pace of the meters and curves as well.
constexpr int timerIntervalMs = 50;

constexpr float graphLeft = 42.0f;
constexpr float graphTop = 112.0f;
constexpr double lowestFrequency = 16.0;
constexpr double frequencySpan = 1375.0; // 16 Hz * 1375 = 22 kHz
constexpr float gainRangeDb = 18.0f;
constexpr float curveFloorDb = -100.0f;

// Indexed by the selected item of the band count box, so the order must match the "2 BANDS", "4
// BANDS", "6 BANDS" items added in the constructor.
constexpr int bandCounts[] = {2, 4, 6};
// Reset targets for the frequency knob, indexed by the selected band. There must be an entry for
// each band the processor has.
constexpr double defaultBandFrequencies[] = {70.0, 220.0, 650.0, 1800.0, 5200.0, 12000.0};

using VeskarEditorChrome::editorFont;

const VeskarEditorChrome::Header header{"QUIROEQ",
                                        "PRECISION PARAMETRIC EQUALIZER  /  v1.0",
                                        {28.0f, 17.0f, 300.0f, 15.0f},
                                        {27.0f, 34.0f, 250.0f, 35.0f},
                                        {28.0f, 69.0f, 340.0f, 14.0f},
                                        29.0f,
                                        9.0f};

// A magnitude as a level, with silence (or worse) at the floor.
float magnitudeToDb (double magnitude) noexcept
{
    // The comparison is also false for NaN, which therefore lands on the floor instead of reaching
    // the path. A magnitude of 1.0 gives 0 dB, 0.5 gives about -6 dB, and 0.000001 would be -120
    // dB but is held at -100.
    return magnitude > 0.0 ? juce::jmax ((float) (20.0 * std::log10 (magnitude)), curveFloorDb) : curveFloorDb;
}

// Frequencies of the evenly spaced points of a curve over the graph's log axis.
template <std::size_t numPoints>
const std::array<double, numPoints>& curveFrequencies()
{
    // Built on first use, once for each point count, and then shared, so the returned reference
    // stays valid. The first entry is 16 Hz and the last 22 kHz. At least two points are needed,
    // as the step divides by numPoints - 1.
    static const auto table = []
    {
        std::array<double, numPoints> f{};
        for (std::size_t k = 0; k < numPoints; ++k)
            f[k] = lowestFrequency * std::pow (frequencySpan, (double) k / (double) (numPoints - 1));
        return f;
    }();
    return table;
}

juce::PathStrokeType curveStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}
} // namespace

//==============================================================================
namespace QuiroEQSpectrum
{
float pointFrequency (int point) noexcept
{
    // Repeats the values of lowestFrequency and frequencySpan as floats. They have to change
    // together, because paintSpectra spaces these points evenly over the same axis; otherwise the
    // spectrum would slide against the grid. Halfway along, the result is about 593 Hz, not 11
    // kHz.
    return 16.0f * std::pow (1375.0f, (float) point / (float) (numPoints - 1));
}

void computeTargets (const float* binMagnitudes, float sampleRate, std::array<float, numPoints>& targets) noexcept
{
    // The rate is a divisor below, so zero, negative, infinite or NaN values are replaced before
    // use.
    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0f ? sampleRate : 44100.0f;

    // Starting just above zero keeps the later division by the peak defined when the whole frame
    // is silent.
    auto peak = 1.0e-12f;
    for (int k = 0; k < numBins; ++k)
        peak = juce::jmax (peak, binMagnitudes[k]);

    for (int j = 0; j < numPoints; ++j)
    {
        const auto f = pointFrequency (j);
        // Bounded before the cast: a tiny rate must not overflow the bin index.
        const auto m = (int) juce::jmin (f / rate * (float) fftSize, 1.0e6f);
        // Points above the highest analysed frequency, which occur at low sample rates, all use
        // the last bin.
        const auto centre = juce::jlimit (0, numBins - 1, m);

        // Takes the loudest of the nine bins around the centre, so a narrow peak between two
        // widely spaced points still shows. Near either end the clamp repeats the edge bin, which
        // does not change a maximum.
        auto e = 0.0f;
        for (int d = -4; d <= 4; ++d)
            e = juce::jmax (e, binMagnitudes[juce::jlimit (0, numBins - 1, centre + d)]);

        // Nothing measurable here, so the logarithms are skipped. The value lies below the -78 dB
        // bottom of the spectrum scale and draws on the graph's lower edge.
        if (! (e > 1.0e-12f))
        {
            targets[(size_t) j] = -84.0f;
            continue;
        }

        // Level against the loudest bin of this frame, so at most 0 dB. The quotient can underflow
        // to zero for a tiny bin beside a huge peak, hence the test before the logarithm.
        const auto relative = e / peak > 0.0f ? juce::jmax (20.0f * std::log10 (e / peak), -100.0f) : -100.0f;
        // Fades the tilt in with loudness: none at 58 dB or more below the peak, half at 49 dB
        // below, full from 40 dB below. Quiet noise is therefore not lifted along with the signal.
        const auto weight = juce::jlimit (0.0f, 1.0f, (relative + 58.0f) / 18.0f);
        const auto absolute = juce::jmax (20.0f * std::log10 (e / 1024.0f), -84.0f);
        // Adds 1.5 dB per octave around 1 kHz, within limits: 4 kHz gains 3 dB, 16 kHz and above
        // gain 6 dB, and everything below about 630 Hz loses just 1 dB.
        const auto tilt = juce::jlimit (-1.0f, 6.0f, 1.5f * std::log2 (juce::jmax (f, 80.0f) / 1000.0f));
        targets[(size_t) j] = absolute + 8.0f + tilt * weight;
    }
}

// Fast rise, slow fall. A rise covers 55 percent of the remaining gap, so -60 heading for -20 goes
// to -38 and then -28.1. A fall loses at most 0.35 dB and stops at the target. It runs once per
// transformed frame, not per timer tick, so the speed in seconds depends on frame length and
// sample rate.
float smoothTowards (float previous, float target) noexcept
{
    if (target > previous)
        return previous + 0.55f * (target - previous);

    return juce::jmax (previous - 0.35f, target);
}
} // namespace QuiroEQSpectrum

//==============================================================================
void QuiroEQEditor::ResetSlider::mouseDown (const juce::MouseEvent& e)
{
    // A click with Ctrl or Alt resets the knob. Returning before the base class sees the click
    // keeps it from also starting an ordinary drag.
    if (e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        setValue (resetValue, juce::sendNotificationSync);
        return;
    }

    juce::Slider::mouseDown (e);
}

void QuiroEQEditor::ResetSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    setValue (resetValue, juce::sendNotificationSync);
}

void QuiroEQEditor::ResetSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel moves the knob by a share of its travel, not by a fixed value, so a skewed range
    // feels even. With deltaY 1, the frequency knob at 1000 Hz goes from 0.5 to 0.518 of its
    // travel, about 1169 Hz. Shift makes the step six times finer.
    const auto step = e.mods.isShiftDown() ? 0.003 : 0.018;
    const auto proportion = valueToProportionOfLength (getValue()) + (double) wheel.deltaY * step;
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), juce::sendNotificationSync);
}

//==============================================================================
bool QuiroEQEditor::BandSettings::operator== (const BandSettings& other) const noexcept
{
    // Serves as the cache key for the band curves, so the comparison is exact: a tolerance would
    // leave a slightly outdated curve on screen after a small knob move.
    const auto& a = coefficients;
    const auto& b = other.coefficients;
    return juce::exactlyEqual (a.b0, b.b0) && juce::exactlyEqual (a.b1, b.b1) && juce::exactlyEqual (a.b2, b.b2)
           && juce::exactlyEqual (a.a1, b.a1) && juce::exactlyEqual (a.a2, b.a2) && juce::exactlyEqual (sampleRate, other.sampleRate);
}

//==============================================================================
QuiroEQEditor::QuiroEQEditor (QuiroEQProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , controlLookAndFeel (juce::Colour::fromString ("ffc6d85d"))
{
    // Only channel 0 is read, since setSelectedBandParameter writes the same value to every
    // channel. The brace order must follow the member order: on, type, frequency, gain, Q.
    for (int band = 0; band < QuiroEQProcessor::numBands; ++band)
    {
        const auto read = [&] (const char* suffix)
        { return QuiroParameterReading::RawParameter (p.parameters, bandParameterID (band, 0, suffix)); };
        bandParameters[(size_t) band] = {read ("on"), read ("type"), read ("freq"), read ("gain"), read ("q")};
    }
    soloParameter = QuiroParameterReading::RawParameter (p.parameters, "solo");

    setLookAndFeel (&controlLookAndFeel);

    controlLookAndFeel.setBoxAndMenuColours (paletteControl, paletteDimText.withAlpha ((juce::uint8) 0x66));

    QuiroPresetBox::addPresetNames (presetBox, QuiroEQProcessor::getFactoryPresets());

    // Shows the current program without notification, so opening the editor does not apply the
    // preset again over settings the user has since changed.
    presetBox.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
    presetBox.onChange = [this]
    { applySelectedPreset(); };

    // The items must exist before the attachments are made below, because an attachment turns the
    // parameter value into an item index using the number of items. Item order carries meaning
    // too: the type index is written to the parameter as it is, and paintSpectra tests the
    // analyzer index.
    bandCountBox.addItemList ({"2 BANDS", "4 BANDS", "6 BANDS"}, 1);
    analyzerBox.addItemList ({"ANALYZER OFF", "PRE", "POST", "BOTH"}, 1);
    bandTypeBox.addItemList ({"BELL", "LOW SHELF", "HIGH SHELF", "LOW PASS", "HIGH PASS", "RES LOW SHELF", "RES HIGH SHELF"}, 1);

    for (auto* box : {&presetBox, &bandCountBox, &bandTypeBox, &analyzerBox})
        addAndMakeVisible (box);

    for (auto* toggle : {&soloButton, &bypassButton})
    {
        addAndMakeVisible (toggle);
        VeskarEditorChrome::styleToggle (*toggle, eqAccentColour);
    }

    setupKnob (freqSlider, freqLabel, "FREQ");
    setupKnob (gainSlider, gainLabel, "GAIN");
    setupKnob (qSlider, qLabel, "Q");
    setupKnob (outputSlider, outputLabel, "OUTPUT");

    // The band knobs get their ranges by hand because they have no attachment: they stand for a
    // different parameter whenever another band is selected. The frequency limits equal the ends
    // of the graph axis, and the skew puts 1 kHz at the middle of the travel.
    freqSlider.setRange (16.0, 22000.0, 0.01);
    freqSlider.setSkewFactorFromMidPoint (1000.0);
    freqSlider.setTextValueSuffix (" Hz");
    gainSlider.setRange (-18.0, 18.0, 0.01);
    gainSlider.setTextValueSuffix (" dB");
    qSlider.setRange (0.15, 18.0, 0.01);
    outputSlider.resetValue = 0.0;
    // Output does not depend on the selected band, so it can stay attached to one parameter, which
    // also supplies its range.
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.parameters, "output", outputSlider);

    bandLabel.setColour (juce::Label::textColourId, eqAccentColour);
    bandLabel.setFont (editorFont (15.0f, true));
    bandLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (bandLabel);

    bandCountAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "bandcount", bandCountBox);
    analyzerModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "analyzermode", analyzerBox);

    spectrumDb.fill (QuiroEQSpectrum::floorDb);

    // Makes the change callback for one band knob. The band is looked up when the callback runs,
    // not now, so the same callback serves whichever band is selected. The suffix is kept as a
    // bare pointer and must be a string literal.
    const auto bandHandler = [this] (const char* suffix, juce::Slider& slider)
    {
        return [this, suffix, &slider]
        {
            if (! updatingControls)
                setSelectedBandParameter (suffix, (float) slider.getValue());
        };
    };
    freqSlider.onValueChange = bandHandler ("freq", freqSlider);
    gainSlider.onValueChange = bandHandler ("gain", gainSlider);
    qSlider.onValueChange = bandHandler ("q", qSlider);
    bandTypeBox.onChange = [this]
    {
        if (! updatingControls)
            setSelectedBandParameter ("type", (float) bandTypeBox.getSelectedItemIndex());
    };
    // The button shows bypass while the parameter stores enabled, so the state is inverted: a lit
    // button writes 0.
    bypassButton.onClick = [this]
    {
        if (! updatingControls)
            setSelectedBandParameter ("on", bypassButton.getToggleState() ? 0.0f : 1.0f);
    };
    soloButton.onClick = [this]
    { toggleSolo(); };
    bandCountBox.onChange = [this]
    { checkBandCount(); };

    // The layout mixes offsets from the window edges with fixed positions such as x = 800, so it
    // relies on the size set here.
    setResizable (false, false);
    setSize (editorWidth, editorHeight);

    updateBandControls();

    processorRef.editorOpen.store (true);
    startTimer (timerIntervalMs);
}

QuiroEQEditor::~QuiroEQEditor()
{
    // The order matters: no tick may run during teardown, and both the parent and this editor must
    // let go of controlLookAndFeel before that member is destroyed.
    stopTimer();
    VeskarEditorChrome::takeLookAndFeelBackFromParent (*this);
    processorRef.editorOpen.store (false);
    setLookAndFeel (nullptr);
}

void QuiroEQEditor::setupKnob (ResetSlider& slider, juce::Label& label, const juce::String& caption)
{
    setUpKnob (*this, slider, label, caption, {86, 20, eqAccentColour, paletteControl, paletteDimText, editorFont (9.0f, true)});
}

//==============================================================================
juce::String QuiroEQEditor::bandParameterID (int bandIndex, int channel, const juce::String& suffix)
{
    return QuiroEQProcessor::bandParameterID (bandIndex, channel, suffix);
}

juce::Colour QuiroEQEditor::getBandColour (int index)
{
    static const std::array<juce::Colour, 6> colours{juce::Colour::fromString ("fff2b84b"),
                                                     juce::Colour::fromString ("ff70d6a7"),
                                                     juce::Colour::fromString ("ff62c8e8"),
                                                     juce::Colour::fromString ("ff8798ff"),
                                                     juce::Colour::fromString ("ffc77dff"),
                                                     juce::Colour::fromString ("ffff7f73")};
    return colours[(size_t) juce::jlimit (0, 5, index)];
}

juce::String QuiroEQEditor::frequencyReadoutText (float frequency)
{
    // From 1000 Hz up the text switches to kHz with two decimals, so 1000 reads "1.00 kHz" and
    // 1234.5 reads "1.23 kHz".
    if (frequency >= 1000.0f)
        return juce::String (frequency / 1000.0f, 2) + " kHz";

    // JUCE's own number form: six significant digits like %g, but never the
    // decimal comma of a C locale that the host may have set.
    return juce::String ((double) frequency) + " Hz";
}

// Makes a band current. The index has to be stored first, as updateBandControls reads it, and the
// processor is told before the controls reload so that the solo button is refreshed from the
// parameter afterwards. Out-of-range indices go to the nearest band.
void QuiroEQEditor::selectBand (int index)
{
    selectedBand = juce::jlimit (0, QuiroEQProcessor::numBands - 1, index);
    processorRef.selectSoloBand (selectedBand);
    updateBandControls();
}

void QuiroEQEditor::updateBandControls()
{
    // The control callbacks test this flag. Together with dontSendNotification it keeps a reload
    // from counting as a user edit, which could write a value rounded to the knob's 0.01 step back
    // to the parameter. The old flag value returns when the scope ends.
    const juce::ScopedValueSetter<bool> loading (updatingControls, true);

    const auto colour = getBandColour (selectedBand);
    bandLabel.setColour (juce::Label::textColourId, colour);
    for (auto* slider : {&freqSlider, &gainSlider, &qSlider})
        slider->setColour (juce::Slider::rotarySliderFillColourId, colour);

    bandLabel.setText ("BAND " + juce::String (selectedBand + 1), juce::dontSendNotification);

    // Resetting depends on the band: with the fourth band selected, a double click on the
    // frequency knob gives 1800 Hz.
    freqSlider.resetValue = defaultBandFrequencies[selectedBand];
    gainSlider.resetValue = 0.0;
    qSlider.resetValue = 0.8;

    freqSlider.setValue (getSelectedBandValue ("freq"), juce::dontSendNotification);
    gainSlider.setValue (getSelectedBandValue ("gain"), juce::dontSendNotification);
    qSlider.setValue (getSelectedBandValue ("q"), juce::dontSendNotification);
    bandTypeBox.setSelectedItemIndex ((int) getSelectedBandValue ("type"), juce::dontSendNotification);
    bypassButton.setToggleState (getSelectedBandValue ("on") < 0.5f, juce::dontSendNotification);

    showSoloState();
    repaint();
}

// The solo parameter is 0 for off and otherwise the band number counted from one, so 3 shows "SOLO
// B3". The timer calls this as well, which makes solo changes from the host appear without a
// listener.
void QuiroEQEditor::showSoloState()
{
    const auto solo = soloParameter.index();
    soloButton.setToggleState (solo > 0, juce::dontSendNotification);
    soloButton.setButtonText (solo <= 0 ? juce::String ("SOLO") : "SOLO B" + juce::String (solo));
}

float QuiroEQEditor::getSelectedBandValue (const juce::String& suffix) const
{
    const auto& band = bandParameters[(size_t) selectedBand];

    if (suffix == "on")
        return band.on.read();
    if (suffix == "type")
        return band.type.read();
    if (suffix == "freq")
        return band.frequency.read();
    if (suffix == "gain")
        return band.gain.read();
    if (suffix == "q")
        return band.q.read();

    // Reached only with a misspelt suffix: debug builds stop here, release builds carry on with 0.
    jassertfalse;
    return 0.0f;
}

// Takes the value in real units, such as Hz or dB, and converts it to the 0 to 1 range the host
// expects. Writing every channel keeps the stereo pair linked. A value that is not finite is
// dropped before it can reach the host, and a channel without such a parameter is skipped.
void QuiroEQEditor::setSelectedBandParameter (const juce::String& suffix, float plainValue)
{
    if (! std::isfinite (plainValue))
        return;

    for (int channel = 0; channel < QuiroEQProcessor::numChannels; ++channel)
    {
        if (auto* parameter = processorRef.parameters.getParameter (bandParameterID (selectedBand, channel, suffix)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
            parameter->endChangeGesture();
        }
    }

    repaint();
}

void QuiroEQEditor::toggleSolo()
{
    auto* parameter = processorRef.parameters.getParameter ("solo");
    if (parameter == nullptr)
        return;

    // Any active solo is switched off, even one on another band. Otherwise the selected band is
    // soloed, shifted by one because 0 means off: selectedBand 2 writes 3.
    const auto value = soloParameter.index() < 1 ? (float) (selectedBand + 1) : 0.0f;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

// Keeps the selection among the visible bands. Going from 6 bands to 2 with index 4 selected moves
// the selection to index 1; without this the knobs would edit a band that has no node on the
// graph.
void QuiroEQEditor::checkBandCount()
{
    const auto count = getBandCount();
    if (selectedBand >= count)
        selectBand (count - 1);
}

int QuiroEQEditor::getBandCount() const noexcept
{
    // An empty box reports index -1, which the clamp turns into the first entry, 2 bands.
    return bandCounts[juce::jlimit (0, 2, bandCountBox.getSelectedItemIndex())];
}

bool QuiroEQEditor::isBandEnabled (int band) const noexcept
{
    return bandParameters[(size_t) band].on.isOn();
}

void QuiroEQEditor::applySelectedPreset()
{
    const auto index = presetBox.getSelectedItemIndex();
    if (index >= 0 && index < numFactoryPresets)
        processorRef.applyFactoryPreset (index);

    // The band knobs have no attachment, so they must be reloaded to show what the preset wrote.
    updateBandControls();
}

//==============================================================================
void QuiroEQEditor::timerCallback()
{
    // Runs before the repaint below, so the new frame shows the spectrum just computed. Repainting
    // on every tick also brings host changes to the graph, since painting reads the parameters
    // directly.
    updateAnalyzer();
    showSoloState();

    QuiroPresetBox::followProgram (presetBox, processorRef.currentProgram.load());
    repaint();
}

void QuiroEQEditor::parentHierarchyChanged()
{
    VeskarEditorChrome::lendLookAndFeelToParent (*this, controlLookAndFeel);
}

void QuiroEQEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    presetBox.setBounds (w - 390, 22, 195, 27);
    bandCountBox.setBounds (w - 515, 22, 110, 27);
    analyzerBox.setBounds (w - 675, 23, 145, 25);
    bandLabel.setBounds (85, h - 170, 85, 24);
    bandTypeBox.setBounds (175, h - 170, 130, 28);

    // Columns are 120 pixels apart, starting at 320, 440, 560 and 680. The last ends at 785, just
    // left of the solo and bypass buttons at 800.
    const std::array<std::pair<ResetSlider*, juce::Label*>, 4> knobs{{{&freqSlider, &freqLabel},
                                                                      {&gainSlider, &gainLabel},
                                                                      {&qSlider, &qLabel},
                                                                      {&outputSlider, &outputLabel}}};
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        knobs[(size_t) i].second->setBounds (320 + 120 * i, h - 172, 105, 20);
        knobs[(size_t) i].first->setBounds (320 + 120 * i, h - 155, 105, 108);
    }

    soloButton.setBounds (800, h - 144, 75, 25);
    bypassButton.setBounds (800, h - 112, 88, 25);
}

//==============================================================================
juce::Rectangle<float> QuiroEQEditor::getGraphArea() const noexcept
{
    // The margins are 42 pixels on each side, and the bottom is 112 + (height - 310) = height -
    // 198. The coordinate and paint functions repeat these offsets as 84, 42 and 198, so all must
    // change together. At 980 by 620 the graph spans x 42 to 938 and y 112 to 422.
    return {graphLeft, graphTop, (float) (getWidth() - 84), (float) (getHeight() - 310)};
}

float QuiroEQEditor::frequencyToX (double frequency) const noexcept
{
    // Equal frequency ratios take equal widths. At the standard size, 16 Hz maps to 42, 1 kHz to
    // about 555 and 22 kHz to 938. The frequency must be above zero, and values beyond the axis
    // land outside the graph because nothing is clamped here.
    return (float) (std::log (frequency / lowestFrequency) / std::log (frequencySpan) * (getWidth() - 84) + graphLeft);
}

float QuiroEQEditor::xToFrequency (float x) const noexcept
{
    // Clamped, unlike frequencyToX, so dragging past either side of the graph stays within 16 Hz
    // to 22 kHz.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - graphLeft) / (float) (getWidth() - 84));
    return (float) (lowestFrequency * std::pow (frequencySpan, (double) t));
}

float QuiroEQEditor::gainToY (float gainDb) const noexcept
{
    // Linear, with +18 dB at the top and -18 dB at the bottom; at the standard height 0 dB falls
    // on y = 267. There is no clamp, so the curve painters limit their levels first.
    const auto bottom = (float) (getHeight() - 198);
    return bottom + (graphTop - bottom) * (gainDb + gainRangeDb) / (2.0f * gainRangeDb);
}

float QuiroEQEditor::yToGain (float y) const noexcept
{
    const auto bottom = (float) (getHeight() - 198);
    // Exact inverse of gainToY: at the standard height, y = 189.5 gives +9 dB. Callers keep y
    // inside the graph, which keeps the result within 18 dB either way.
    return (y - bottom) * (2.0f * gainRangeDb) / (graphTop - bottom) - gainRangeDb;
}

float QuiroEQEditor::spectrumLevelToY (float levelDb) const noexcept
{
    const auto bottom = (float) (getHeight() - 198);
    // The spectrum has its own scale of 72 dB over the same height, so -42 dB sits where the gain
    // scale shows 0. Pixel heights of the spectrum and the filter curves cannot be compared in dB.
    return bottom + (graphTop - bottom) * (juce::jlimit (-78.0f, -6.0f, levelDb) + 78.0f) / 72.0f;
}

bool QuiroEQEditor::isInsideGraph (juce::Point<float> position) const noexcept
{
    const auto graph = getGraphArea();
    return position.x >= graph.getX() && position.x < graph.getRight() && position.y >= graph.getY()
           && position.y < graph.getBottom();
}

// Returns the lowest-numbered visible band whose node centre is within 15 pixels, or -1. The reach
// is wider than the 10 pixel radius drawn. Disabled bands count as well, so that a double click
// can switch them on again.
int QuiroEQEditor::hitTestBandNode (juce::Point<float> position) const
{
    const auto count = getBandCount();
    for (int band = 0; band < count; ++band)
    {
        const auto& b = bandParameters[(size_t) band];
        const juce::Point<float> node (frequencyToX (b.frequency.read()), gainToY (b.gain.read()));
        if (position.getDistanceFrom (node) < 15.0f)
            return band;
    }

    return -1;
}

//==============================================================================
void QuiroEQEditor::mouseMove (const juce::MouseEvent& e)
{
    if (! isInsideGraph (e.position))
        return;

    hoverFrequency = xToFrequency (e.position.x);
    repaint();
}

void QuiroEQEditor::mouseExit (const juce::MouseEvent&)
{
    // During a drag the pointer may leave the editor, and the readout should keep following the
    // dragged band.
    if (draggedBand >= 0)
        return;

    hoverFrequency = 0.0f;
    repaint();
}

void QuiroEQEditor::mouseDown (const juce::MouseEvent& e)
{
    // Stays -1 for a press on empty space, which makes mouseDrag ignore the movement that follows.
    // On a hit the band is also selected, because the parameter writes during the drag go to the
    // selected band.
    draggedBand = hitTestBandNode (e.position);
    if (draggedBand >= 0)
        selectBand (draggedBand);
}

void QuiroEQEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedBand < 0)
        return;

    const auto frequency = xToFrequency (e.position.x);
    hoverFrequency = frequency;
    setSelectedBandParameter ("freq", frequency);

    const auto bottom = (float) (getHeight() - 198);
    setSelectedBandParameter ("gain", yToGain (juce::jlimit (graphTop, bottom, e.position.y)));
    // Brings the knobs in line with the dragged node, as nothing else reloads them during the
    // drag.
    updateBandControls();
}

void QuiroEQEditor::mouseUp (const juce::MouseEvent&)
{
    draggedBand = -1;
}

void QuiroEQEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isInsideGraph (e.position))
        return;

    // On a node, a double click toggles that band. On empty graph space it falls through to the
    // search for an unused band.
    if (const auto band = hitTestBandNode (e.position); band >= 0)
    {
        selectBand (band);
        setSelectedBandParameter ("on", getSelectedBandValue ("on") > 0.5f ? 0.0f : 1.0f);
        updateBandControls();
        return;
    }

    // Takes the first disabled visible band and puts it under the pointer, keeping its type and Q.
    // With bands 1 and 2 on, band 3 is used; when all visible bands are on, nothing happens.
    const auto count = getBandCount();
    for (int band = 0; band < count; ++band)
    {
        if (isBandEnabled (band))
            continue;

        // Selection comes first, because the three writes below apply to the selected band.
        selectBand (band);
        setSelectedBandParameter ("on", 1.0f);
        setSelectedBandParameter ("freq", xToFrequency (e.position.x));
        setSelectedBandParameter ("gain", yToGain (e.position.y));
        updateBandControls();
        return;
    }
}

void QuiroEQEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto band = hitTestBandNode (e.position);
    if (band < 0)
        return;

    selectBand (band);
    const auto step = e.mods.isShiftDown() ? 0.06f : 0.3f;
    // Scales Q instead of adding to it, so a wheel step is the same ratio at any width: with
    // deltaY 0.5, a Q of 1 becomes 1.15, or 1.03 with Shift. The limits below match the range of
    // the Q knob.
    const auto q = getSelectedBandValue ("q") * (1.0f + step * wheel.deltaY);
    setSelectedBandParameter ("q", juce::jlimit (0.15f, 18.0f, q));
    updateBandControls();
}

//==============================================================================
void QuiroEQEditor::updateAnalyzer()
{
    std::array<float, QuiroEQProcessor::analyzerReadSize> incoming;
    // Only the first numRead entries are filled, and the array is not cleared, so nothing beyond
    // them may be read.
    const auto numRead = processorRef.readAnalyzerSamples (incoming.data());

    for (int i = 0; i < numRead; ++i)
    {
        analyzerFrame[(size_t) fifoIndex++] = incoming[(size_t) i];

        // fifoIndex survives between ticks, so a frame can gather over several calls. It must
        // return to zero as soon as the frame is full, before the next sample is stored.
        if (fifoIndex == QuiroEQSpectrum::fftSize)
        {
            processAnalyzerFrame();
            fifoIndex = 0;
        }
    }
}

void QuiroEQEditor::processAnalyzerFrame()
{
    using namespace QuiroEQSpectrum;

    // The transform works in place and needs twice the frame length. It leaves the magnitudes at
    // the start of the buffer, where computeTargets reads them. Working on a copy leaves
    // analyzerFrame free of the window.
    std::array<float, 2 * fftSize> buffer{};
    std::copy (analyzerFrame.begin(), analyzerFrame.end(), buffer.begin());
    window.multiplyWithWindowingTable (buffer.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (buffer.data(), false);

    std::array<float, numPoints> targets;
    computeTargets (buffer.data(), (float) processorRef.currentSampleRate.load(), targets);

    for (size_t j = 0; j < spectrumDb.size(); ++j)
        spectrumDb[j] = smoothTowards (spectrumDb[j], targets[j]);
}

//==============================================================================
// Keyed on the processor's own design of the band, so the cached curves are
// exactly what getBandMagnitude would give at every point.
QuiroEQEditor::BandSettings QuiroEQEditor::readBandSettings (int band) const noexcept
{
    // The sample rate is part of the key because the same coefficients describe a different curve
    // in Hz at another rate. Channel 0 stands for both channels, as edits are written to all of
    // them.
    return {processorRef.makeBandCoefficientsFor (band, 0), processorRef.currentSampleRate.load()};
}

// Returns the band's response at three sets of points: its own curve, the total curve and the
// spectrum. The reference points into the cache, so its contents change when a later call finds
// new settings for that band.
const QuiroEQEditor::BandResponse& QuiroEQEditor::getBandResponse (int band)
{
    auto& response = bandResponses[(size_t) band];
    const auto settings = readBandSettings (band);

    // The valid flag covers the first call, when no stored settings can be relied on for a match.
    if (response.valid && response.settings == settings)
        return response;

    const auto magnitudeAt = [&] (double frequency)
    { return getBiquadMagnitude (settings.coefficients, frequency, settings.sampleRate); };

    const auto& curveF = curveFrequencies<numCurvePoints>();
    for (size_t k = 0; k < curveF.size(); ++k)
        response.curveDb[k] = magnitudeToDb (magnitudeAt (curveF[k]));

    // Kept as plain magnitudes, not dB, because paintTotalCurve multiplies the bands together
    // before converting once.
    const auto& totalF = curveFrequencies<numTotalPoints>();
    for (size_t k = 0; k < totalF.size(); ++k)
        response.totalMagnitude[k] = magnitudeAt (totalF[k]);

    for (int j = 0; j < QuiroEQSpectrum::numPoints; ++j)
        response.spectrumDb[(size_t) j] = magnitudeToDb (magnitudeAt (QuiroEQSpectrum::pointFrequency (j)));

    response.settings = settings;
    response.valid = true;
    return response;
}

//==============================================================================
void QuiroEQEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Everything is drawn back to front: the grid lies under the spectra, and the nodes and
    // readout come after the curves so that they stay visible.
    VeskarEditorChrome::paintBackdrop (g, w, h, 12);
    VeskarEditorChrome::paintHeader (g, header);

    g.setColour (paletteControl);
    g.fillRoundedRectangle (getGraphArea(), 9.0f);

    paintGrid (g);

    if (const auto mode = analyzerBox.getSelectedItemIndex(); mode > 0)
        paintSpectra (g, mode);

    paintSoloRange (g);

    const auto count = getBandCount();
    paintBandCurves (g, count);
    paintTotalCurve (g, count);
    paintBandNodes (g, count);
    paintFrequencyReadout (g);

    g.setColour (paletteDimText);
    g.setFont (editorFont (9.0f, true));
    g.drawText ("LINKED STEREO", juce::Rectangle<float> ((float) (int) (w - 42) - 180.0f, 121.0f, 165.0f, 15.0f), juce::Justification::centredRight, true);

    paintMeters (g);
}

void QuiroEQEditor::paintGrid (juce::Graphics& g)
{
    const auto bottom = (float) (getHeight() - 198);
    const auto right = (float) (getWidth() - 42);

    g.setFont (editorFont (9.0f));

    for (int f : {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000})
    {
        const auto x = (int) frequencyToX (f);

        if (bottom > graphTop)
        {
            g.setColour (paletteText.withAlpha (0.1f));
            g.drawVerticalLine (x, graphTop, bottom);
        }

        // The whole-number division loses nothing, as every listed frequency from 1000 up is a
        // multiple of 1000: 20000 becomes "20k".
        const auto text = f < 1000 ? juce::String (f) : juce::String (f / 1000) + "k";
        g.setColour (paletteDimText);
        g.drawText (text, juce::Rectangle<float> ((float) (x - 22), (float) ((int) bottom - 18), 44.0f, 14.0f), juce::Justification::centred, true);
    }

    for (int gain : {-18, -12, -6, 0, 6, 12, 18})
    {
        const auto y = (int) gainToY ((float) gain);

        if (right > graphLeft)
        {
            g.setColour (paletteText.withAlpha (gain == 0 ? 0.24f : 0.1f));
            g.drawHorizontalLine (y, graphLeft, right);
        }

        g.setColour (paletteDimText);
        g.drawText ((gain > 0 ? "+" : "") + juce::String (gain), juce::Rectangle<float> (46.0f, (float) (y - 13), 30.0f, 12.0f), juce::Justification::centredLeft, true);
    }
}

void QuiroEQEditor::paintSpectra (juce::Graphics& g, int mode)
{
    using QuiroEQSpectrum::numPoints;

    // The numbers follow the analyzer box items: 1 is PRE, 2 is POST and 3 is BOTH.
    const auto showPre = mode == 1 || mode == 3;
    const auto showPost = mode == 2 || mode == 3;
    const auto bottom = (float) (getHeight() - 198);
    const auto right = (float) (getWidth() - 42);
    const auto width = (float) (getWidth() - 84);

    // The post spectrum adds every enabled band's response, whatever the band count.
    std::array<float, numPoints> equaliserDb{};
    if (showPost)
        for (int band = 0; band < QuiroEQProcessor::numBands; ++band)
            if (isBandEnabled (band))
            {
                const auto& response = getBandResponse (band).spectrumDb;
                for (size_t j = 0; j < equaliserDb.size(); ++j)
                    equaliserDb[j] += response[j];
            }

    // Draws one trace from the stored spectrum. The post trace is calculated, not measured: the
    // bands' gains in dB are added to the same levels, so -40 dB under a 6 dB boost is drawn at
    // -34 dB.
    const auto drawSpectrum = [&] (bool withEqualiser, juce::Colour colour, float fillAlpha, float lineAlpha)
    {
        juce::Path line;
        line.preallocateSpace (3 * numPoints + 8);
        for (int j = 0; j < numPoints; ++j)
        {
            // Even spacing is right here, because pointFrequency already spreads the points evenly
            // on the log axis.
            const auto x = width * (float) j / (float) (numPoints - 1) + graphLeft;
            const auto level = spectrumDb[(size_t) j] + (withEqualiser ? equaliserDb[(size_t) j] : 0.0f);
            const juce::Point<float> point (x, spectrumLevelToY (level));

            if (j == 0)
                line.startNewSubPath (point);
            else
                line.lineTo (point);
        }

        // A copy is closed along the bottom edge for the fill, while the line itself stays open so
        // that its stroke has no border down the sides.
        auto area = line;
        area.lineTo (right, bottom);
        area.lineTo (graphLeft, bottom);
        area.closeSubPath();

        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (area);
        g.setColour (colour.withAlpha (lineAlpha));
        g.strokePath (line, curveStroke (1.15f));
    };

    if (showPre)
        drawSpectrum (false, paletteBlue, 0.09f, 0.55f);

    if (showPost)
        drawSpectrum (true, eqAccentColour, 0.07f, 0.52f);
}

void QuiroEQEditor::paintSoloRange (juce::Graphics& g)
{
    const auto solo = soloParameter.index();
    if (solo < 1)
        return;

    const auto band = solo - 1;
    const auto& b = bandParameters[(size_t) band];
    const auto frequency = (double) b.frequency.read();
    const auto q = juce::jmax (b.q.read(), 0.2f);
    // Shows the band's width as 1/Q octaves to each side: at 1 kHz, a Q of 1 shades 500 Hz to 2
    // kHz. The limit of 2.5 octaves takes effect for any Q below 0.4.
    const auto ratio = std::pow (2.0, (double) juce::jlimit (0.015f, 2.5f, 1.0f / q));
    const auto x1 = frequencyToX (frequency / ratio);
    const auto x2 = frequencyToX (frequency * ratio);
    const juce::Rectangle<float> range (x1, graphTop, x2 - x1, (float) (getHeight() - 310));

    g.setColour (getBandColour (band).withAlpha (0.09f));
    g.fillRect (range);
    g.setColour (getBandColour (band).withAlpha (0.42f));
    g.drawRect (range, 1.0f);
}

void QuiroEQEditor::paintBandCurves (juce::Graphics& g, int count)
{
    const auto width = (float) (getWidth() - 84);
    juce::Path curve;
    curve.preallocateSpace ((int) (3 * numCurvePoints + 4));

    for (int band = 0; band < count; ++band)
    {
        if (! isBandEnabled (band))
            continue;

        // Levels are limited to the gain scale when plotted, so a low pass that falls to -60 dB
        // runs along the bottom edge instead of leaving the graph.
        const auto& levels = getBandResponse (band).curveDb;
        curve.clear();
        for (std::size_t k = 0; k < numCurvePoints; ++k)
        {
            const juce::Point<float> point ((float) k * width / (float) (numCurvePoints - 1) + graphLeft,
                                            gainToY (juce::jlimit (-gainRangeDb, gainRangeDb, levels[k])));
            if (k == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }

        const auto isSelected = band == selectedBand;
        g.setColour (getBandColour (band).withAlpha (isSelected ? 0.42f : 0.18f));
        g.strokePath (curve, curveStroke (isSelected ? 1.5f : 1.0f));
    }
}

void QuiroEQEditor::paintTotalCurve (juce::Graphics& g, int count)
{
    // Filters in series multiply, so gains of 2.0 and 0.5 cancel to 1.0, which is 0 dB. Starting
    // from 1.0 also gives a flat line at 0 dB when no band is enabled.
    std::array<double, numTotalPoints> product;
    product.fill (1.0);

    for (int band = 0; band < count; ++band)
    {
        if (! isBandEnabled (band))
            continue;

        const auto& magnitude = getBandResponse (band).totalMagnitude;
        for (size_t k = 0; k < product.size(); ++k)
            product[k] *= magnitude[k];
    }

    const auto width = (float) (getWidth() - 84);
    juce::Path total;
    total.preallocateSpace ((int) (3 * numTotalPoints + 4));

    for (std::size_t k = 0; k < numTotalPoints; ++k)
    {
        const auto level = magnitudeToDb (product[k]);
        const juce::Point<float> point ((float) k * width / (float) (numTotalPoints - 1) + graphLeft,
                                        gainToY (juce::jlimit (-gainRangeDb, gainRangeDb, level)));
        if (k == 0)
            total.startNewSubPath (point);
        else
            total.lineTo (point);
    }

    g.setColour (paletteText.withAlpha (0.9f));
    g.strokePath (total, curveStroke (2.4f));
}

void QuiroEQEditor::paintBandNodes (juce::Graphics& g, int count)
{
    g.setFont (editorFont (10.0f, true));

    for (int band = 0; band < count; ++band)
    {
        const auto& b = bandParameters[(size_t) band];
        const auto x = frequencyToX (b.frequency.read());
        const auto y = gainToY (b.gain.read());
        const auto colour = getBandColour (band);

        // Disabled bands are dimmed but still drawn, since their nodes can be selected, dragged
        // and switched on.
        g.setColour (b.on.isOn() ? colour : colour.withAlpha (0.22f));
        g.fillEllipse (x - 10.0f, y - 10.0f, 20.0f, 20.0f);

        if (band == selectedBand)
        {
            g.setColour (paletteText);
            g.drawEllipse (x - 12.0f, y - 12.0f, 24.0f, 24.0f, 1.5f);
        }

        g.setColour (paletteBackground);
        g.drawText (juce::String (band + 1), juce::Rectangle<float> ((float) ((int) x - 12), (float) ((int) y - 10), 24.0f, 20.0f), juce::Justification::centred, true);
    }
}

void QuiroEQEditor::paintFrequencyReadout (juce::Graphics& g)
{
    // Zero means that the pointer is not over the graph; mouseExit sets it. The negated test also
    // rejects NaN.
    if (! (hoverFrequency > 0.0f))
        return;

    const auto x = frequencyToX (hoverFrequency);
    g.setColour (paletteText.withAlpha (0.8f));
    g.fillRoundedRectangle (x - 38.0f, 120.0f, 76.0f, 22.0f, 4.0f);

    g.setColour (paletteBackground);
    g.setFont (editorFont (10.0f, true));
    g.drawText (frequencyReadoutText (hoverFrequency), juce::Rectangle<float> ((float) ((int) x - 38), 120.0f, 76.0f, 22.0f), juce::Justification::centred, true);
}

void QuiroEQEditor::paintMeters (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto barTop = h - 177.0f;
    const auto barBottom = h - 61.0f;

    // The bar turns red above -1 dB, shortly before full scale.
    const auto drawMeterBar = [&] (float x, float levelDb)
    {
        VeskarLevelMeter::paint (g, {x, barTop, 16.0f, barBottom - barTop}, levelDb, paletteControl, levelDb > -1.0f ? paletteRed : eqAccentColour, 5.0f);
    };

    const auto drawMeter = [&] (float x, float leftDb, float rightDb, const char* caption)
    {
        drawMeterBar (x, leftDb);
        // Bars are 16 pixels wide, so a 19 pixel offset leaves a gap of 3. The pair spans 35
        // pixels, and the 52 pixel caption starts 8 to the left to sit centred beneath it.
        drawMeterBar (x + 19.0f, rightDb);

        g.setColour (paletteDimText);
        g.drawText (caption, juce::Rectangle<float> ((float) ((int) x - 8), h - 55.0f, 52.0f, 14.0f), juce::Justification::centred, true);
    };

    g.setFont (editorFont (9.0f, true));
    drawMeter (28.0f, processorRef.inputLevelDb[0].load(), processorRef.inputLevelDb[1].load(), "IN L/R");
    drawMeter ((float) (getWidth() - 64), processorRef.outputLevelDb[0].load(), processorRef.outputLevelDb[1].load(), "OUT L/R");
}
