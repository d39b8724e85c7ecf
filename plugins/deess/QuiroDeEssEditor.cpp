/*
 * Draws and runs a de-esser's editor window: a scrolling history of activity, sibilance and gain
 * reduction, a draggable frequency band, three level bars and the controls. Geometry lives in free
 * functions of the window width, which painting and mouse handling share, so what is drawn and
 * what can be grabbed stay in line. Edits go out through the processor's parameters; levels and
 * history come back from its display values, which a timer picks up by repainting. The preset box
 * has its own popup handling, and lastSyncedProgram decides when the timer may move the box to the
 * processor's program.
 */
#include "QuiroDeEssEditor.h"

#include "QuiroDeEssProcessor.h"
#include "QuiroPresetBox.h"
#include "VeskarEditorChrome.h"
#include "VeskarLevelMeter.h"

#include <cmath>

namespace
{
constexpr int editorWidth = 880;
constexpr int editorHeight = 570;
constexpr int timerIntervalMs = 33;

constexpr float lowestBandFrequency = 2000.0f;
constexpr float highestBandFrequency = 20000.0f;
constexpr float minimumBandRatio = 1.08f; // upper edge over lower edge
constexpr float edgeGrabDistance = 14.0f;

// The level meters span the same 120 to 340 as the history panel, so their ends line up with it.
constexpr float meterTop = 120.0f;
constexpr float meterBottom = 340.0f;
constexpr float meterWidth = 15.0f;
constexpr float gainReductionFullScaleDb = 24.0f;
constexpr float gainReductionBarHeight = 190.0f;

// The header holds the mode as a plain int that starts at 0, so noDrag has to stay 0.
enum DragMode
{
    noDrag = 0,
    lowEdgeDrag = 1,
    highEdgeDrag = 2,
    wholeBandDrag = 3
};

using VeskarEditorChrome::editorFont;

const VeskarEditorChrome::Header header{"QUIRODEESS",
                                        "PRECISION SIBILANCE CONTROLLER  /  v1.0",
                                        {28.0f, 17.0f, 300.0f, 15.0f},
                                        {27.0f, 35.0f, 300.0f, 34.0f},
                                        {28.0f, 69.0f, 360.0f, 14.0f},
                                        29.0f,
                                        9.0f};
} // namespace

//==============================================================================
namespace QuiroDeEssDisplay
{
// The axis sits 18 pixels inside the band area at each end, which leaves room for handles at the
// extremes. At a width of 880 it is 634 pixels long and runs from x = 98 to x = 732. A very narrow
// window gives 0, not a negative length.
float bandAxisWidth (int width) noexcept
{
    return juce::jmax (static_cast<float> (width - 210 - 36), 0.0f);
}

// The position is the logarithm to base 10 of frequency / 2000, so one decade fills the axis: at a
// width of 880, 2000 Hz lands on 98 and 20000 Hz on 732. Unlike xToFrequency it does not clamp, so
// a frequency outside the decade falls off the axis.
float frequencyToX (int width, float frequency) noexcept
{
    return 98.0f + bandAxisWidth (width) * (std::log (frequency / lowestBandFrequency) / std::log (10.0f));
}

float xToFrequency (int width, float x) noexcept
{
    const auto axis = bandAxisWidth (width);
    // The test for a positive axis avoids dividing by zero; with no axis, each x maps to 2 kHz.
    const auto position = axis > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - 98.0f) / axis) : 0.0f;
    return lowestBandFrequency * std::pow (10.0f, position);
}

juce::Rectangle<float> historyPanel (int width) noexcept
{
    return {55.0f, 120.0f, static_cast<float> (width - 145), 220.0f};
}

juce::Rectangle<float> bandArea (int width) noexcept
{
    return {80.0f, 365.0f, static_cast<float> (width - 210), 62.0f};
}

// Point 359 lands on width - 98, which is where paintHistory closes the reduction outline. A
// change to the inset here has to be made there too.
float historyPointX (int width, int point) noexcept
{
    return 63.0f + static_cast<float> (width - 161) * static_cast<float> (point) / 359.0f;
}

// Activity 0 gives 216 here and 244 in activityBottom, so silence still shows as a strip 28 pixels
// high. Activity 1 widens it to 161 and 299.
float activityTop (float activity) noexcept
{
    return 216.0f - 55.0f * activity;
}

float activityBottom (float activity) noexcept
{
    return 244.0f + 55.0f * activity;
}

// Takes a fraction, not decibels: 0 sits at 328, just above the outline's base line at 330, and 1
// rises to 240.
float reductionY (float reduction) noexcept
{
    return 328.0f - 88.0f * reduction;
}

juce::Rectangle<float> meterBar (float x, float levelDb) noexcept
{
    return VeskarLevelMeter::litArea ({x, meterTop, meterWidth, meterBottom - meterTop}, levelDb);
}

// The bar is clamped to the 24 dB scale, so 12 dB gives 95 pixels and 30 dB the full 190. Its
// lowest end is then 332, clear of the text drawn at 337.
juce::Rectangle<float> gainReductionBar (int width, float reductionDb) noexcept
{
    const auto shown = juce::jlimit (0.0f, gainReductionFullScaleDb, reductionDb);
    return {static_cast<float> (width - 103), 142.0f, 10.0f, shown * gainReductionBarHeight / gainReductionFullScaleDb};
}

juce::String frequencyLabel (float frequency)
{
    return juce::String (static_cast<double> (frequency) / 1000.0, 2) + " kHz";
}

// Clamped like the bar so that the two agree: 30 dB reads "-24.0 dB". The minus sign is put in
// front of a positive amount, so no reduction reads "-0.0 dB".
juce::String gainReductionText (float reductionDb)
{
    return "-" + juce::String (juce::jlimit (0.0f, gainReductionFullScaleDb, reductionDb), 1) + " dB";
}
} // namespace QuiroDeEssDisplay

//==============================================================================
QuiroDeEssPresetSelector::~QuiroDeEssPresetSelector() = default;

// Replaces the stock popup so that the raw result reaches popupResult, even when it is the item
// already selected. popupOpen stays true from here until that result arrives, which keeps the
// timer from moving the selection under an open menu.
void QuiroDeEssPresetSelector::showPopup()
{
    popupOpen = true;

    // A copy, so the ticks set below do not alter the box's own menu.
    auto menu = *getRootMenu();
    const auto selectedId = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        item.isTicked = item.itemID == selectedId;
    }

    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withMinimumWidth (getWidth())
                       .withItemThatMustBeVisible (selectedId);

    // When the box has its text label as a child, the look and feel's options replace the ones
    // built above, so the popup is laid out as the look and feel wants for a combo box.
    for (auto* child : getChildren())
        if (auto* textLabel = dynamic_cast<juce::Label*> (child))
            options = getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *textLabel);

    menu.setLookAndFeel (&getLookAndFeel());
    // The menu returns at once and reports later, when the editor may already be closed; the safe
    // pointer turns that late call into a no-op.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<QuiroDeEssPresetSelector> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->popupResult (result); });
}

void QuiroDeEssPresetSelector::popupResult (int result)
{
    // hidePopup also clears the base class's active state, which the timer checks alongside
    // popupOpen.
    if (isPopupActive())
        hidePopup();

    popupOpen = false;

    // Item IDs are taken to run from 1 in list order, so result 3 becomes preset index 2. A
    // dismissal gives 0 and changes nothing.
    if (result > 0 && result <= getNumItems())
    {
        // Without notification: re-choosing the shown preset must still apply it.
        setSelectedId (result, juce::dontSendNotification);

        if (onPresetChosen)
            onPresetChosen (result - 1);
    }
}

//==============================================================================
QuiroDeEssEditor::QuiroDeEssEditor (QuiroDeEssProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , controlLookAndFeel (juce::Colour::fromString ("ffe4ca62"))
{
    // Child controls without a look and feel of their own inherit this one from the editor.
    setLookAndFeel (&controlLookAndFeel);

    controlLookAndFeel.setBoxAndMenuColours (paletteControl, paletteDimText.withAlpha (0.45f));

    setupKnob (thresholdKnob, "threshold", "THRESHOLD");
    setupKnob (rangeKnob, "range", "RANGE");
    setupKnob (outputKnob, "output", "OUTPUT");

    QuiroPresetBox::addPresetNames (presetSelector, QuiroDeEssProcessor::getFactoryPresets());

    // Without notification, because opening the editor must only show the current program, not
    // apply it again over the user's settings.
    presetSelector.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
    lastSyncedProgram = processorRef.currentProgram.load();

    presetSelector.onPresetChosen = [this] (int index)
    { applySelectedPreset (index); };
    // Selections that bypass the popup, such as the arrow keys, arrive here and take the same
    // route. This is also why popupResult selects silently: a notification would apply the preset
    // twice.
    presetSelector.onChange = [this]
    { presetSelector.onPresetChosen (presetSelector.getSelectedItemIndex()); };

    // The items have to exist before modeAttachment is made below, since the attachment selects
    // one of them from the parameter's value as soon as it is constructed.
    modeBox.addItemList ({"WIDE", "SPLIT"}, 1);

    addAndMakeVisible (presetSelector);
    addAndMakeVisible (modeBox);

    for (auto* toggle : {&auditionButton, &lookaheadButton, &bypassButton})
    {
        addAndMakeVisible (*toggle);
        VeskarEditorChrome::styleToggle (*toggle, deEssAccentColour);
    }

    auto& tree = processorRef.parameters;
    modeAttachment = attachToParameter<ComboBoxAttachment> (tree, "mode", modeBox);
    auditionAttachment = attachToParameter<ButtonAttachment> (tree, "audition", auditionButton);
    lookaheadAttachment = attachToParameter<ButtonAttachment> (tree, "lookahead", lookaheadButton);
    bypassAttachment = attachToParameter<ButtonAttachment> (tree, "bypass", bypassButton);

    setResizable (false, false);
    // Setting the size calls resized(), which places the controls, so it comes after they have
    // been set up.
    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

// controlLookAndFeel is a member and is destroyed before the Component base class, so the editor
// has to let go of it here, as does a parent it was lent to.
QuiroDeEssEditor::~QuiroDeEssEditor()
{
    VeskarEditorChrome::takeLookAndFeelBackFromParent (*this);
    setLookAndFeel (nullptr);
}

void QuiroDeEssEditor::setupKnob (ControlKnob& knob, const char* parameterId, const char* caption)
{
    setUpKnob (*this, knob.slider, knob.label, caption, {86, 20, deEssAccentColour, paletteControl, paletteDimText, editorFont (10.0f, true)});
    knob.attach (processorRef.parameters, parameterId);
}

// Takes the value in the parameter's own units, such as Hz, and normalises it to the 0 to 1 that
// the host call expects. An ID the tree does not know is ignored.
void QuiroDeEssEditor::setParameterValue (const char* parameterId, float value)
{
    if (auto* parameter = processorRef.parameters.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float QuiroDeEssEditor::rawValue (const char* parameterId) const
{
    return rawParameterValue (processorRef.parameters, parameterId);
}

void QuiroDeEssEditor::applySelectedPreset (int index)
{
    processorRef.applyFactoryPreset (index);
    // Records the program the processor ended up with, so that the timer sees box and processor in
    // step and goes on following later changes.
    lastSyncedProgram = processorRef.currentProgram.load();
}

//==============================================================================
void QuiroDeEssEditor::timerCallback()
{
    // Follows the program only while the box still shows the one it was last
    // brought to, so a choice the user just made is never overwritten.
    if (! presetSelector.isPopupActive() && ! presetSelector.popupOpen
        && presetSelector.getSelectedItemIndex() == lastSyncedProgram)
    {
        // For example, if the box and lastSyncedProgram are both 2 and the host switches to
        // program 5, the box moves to 5 silently, so the preset is not applied a second time.
        presetSelector.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
        lastSyncedProgram = processorRef.currentProgram.load();
    }

    // Repaints on each tick, whether or not the program moved, because this is how new levels,
    // history and outside parameter changes reach the screen.
    repaint();
}

// The editor has no parent yet while its constructor runs, so lending the look and feel waits for
// this callback.
void QuiroDeEssEditor::parentHierarchyChanged()
{
    VeskarEditorChrome::lendLookAndFeelToParent (*this, controlLookAndFeel);
}

void QuiroDeEssEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    presetSelector.setBounds (w - 235, 22, 205, 28);
    bypassButton.setBounds (w - 335, 22, 90, 28);
    thresholdKnob.label.setBounds (80, h - 132, 130, 20);
    thresholdKnob.slider.setBounds (80, h - 114, 130, 105);
    rangeKnob.label.setBounds (235, h - 132, 130, 20);
    rangeKnob.slider.setBounds (235, h - 114, 130, 105);
    modeBox.setBounds (400, h - 102, 110, 28);
    auditionButton.setBounds (525, h - 108, 100, 26);
    lookaheadButton.setBounds (525, h - 77, 110, 26);
    outputKnob.label.setBounds (w - 190, h - 132, 125, 20);
    outputKnob.slider.setBounds (w - 190, h - 114, 125, 105);
}

//==============================================================================
float QuiroDeEssEditor::frequencyToX (float frequency) const noexcept
{
    return QuiroDeEssDisplay::frequencyToX (getWidth(), frequency);
}

float QuiroDeEssEditor::xToFrequency (float x) const noexcept
{
    return QuiroDeEssDisplay::xToFrequency (getWidth(), x);
}

juce::Rectangle<float> QuiroDeEssEditor::getBandArea() const noexcept
{
    return QuiroDeEssDisplay::bandArea (getWidth());
}

void QuiroDeEssEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto x = event.position.x;
    const auto y = event.position.y;

    // The same rectangle as bandArea, with the right and bottom edges excluded. A press elsewhere
    // leaves dragMode at noDrag, so the drag events that follow do nothing.
    if (! (x >= 80.0f && y >= 365.0f && x < static_cast<float> (getWidth() - 210) + 80.0f && y < 427.0f))
        return;

    const auto low = rawValue ("low");
    const auto high = rawValue ("high");
    // The band as it was at the press. A whole-band drag works from these values, not from the
    // last event, so rounding does not build up and moving the pointer back restores the band.
    dragStartX = x;
    dragStartLow = low;
    dragStartHigh = high;

    // The low edge wins when both are within reach.
    const auto lowX = frequencyToX (low);
    const auto highX = frequencyToX (high);

    // At a width of 880 a band at the minimum ratio of 1.08 is only about 21 pixels wide, so the
    // two 14 pixel reaches overlap and the order of these tests matters.
    if (std::abs (x - lowX) < edgeGrabDistance)
        dragMode = lowEdgeDrag;
    else if (std::abs (x - highX) < edgeGrabDistance)
        dragMode = highEdgeDrag;
    else if (lowX < x && x < highX)
        dragMode = wholeBandDrag;
}

void QuiroDeEssEditor::mouseDrag (const juce::MouseEvent& event)
{
    const auto x = event.position.x;

    if (dragMode == lowEdgeDrag)
    {
        const auto f = xToFrequency (x);
        // The low edge stops where the ratio to the high edge would fall below 1.08: with high at
        // 10800 Hz it goes no further than 10000 Hz.
        setParameterValue ("low", f < lowestBandFrequency ? lowestBandFrequency : juce::jmin (f, rawValue ("high") / minimumBandRatio));
    }
    else if (dragMode == highEdgeDrag)
    {
        const auto f = xToFrequency (x);
        const auto lowest = rawValue ("low") * minimumBandRatio;
        setParameterValue ("high", f < lowest ? lowest : juce::jmin (f, highestBandFrequency));
    }
    else if (dragMode == wholeBandDrag)
    {
        // The band keeps its width in octaves and stops at either end of the axis.
        const auto q = xToFrequency (x) / xToFrequency (dragStartX);
        // On a logarithmic axis a shift in pixels is a ratio in frequency, so multiplying both
        // edges by q moves them equally far on screen.
        auto lo = dragStartLow * q;
        auto hi = dragStartHigh * q;

        if (lo < lowestBandFrequency)
        {
            // The far edge is rescaled first, while lo still holds its unclamped value. A band of
            // 1500 to 3000 Hz becomes 2000 to 4000 Hz and keeps its ratio of 2.
            hi = hi * lowestBandFrequency / lo;
            lo = lowestBandFrequency;
        }

        // The mirror case: 12500 to 25000 Hz becomes 10000 to 20000 Hz. Both limits can only apply
        // to one band if it spans more than a decade.
        if (hi > highestBandFrequency)
        {
            lo = lo * highestBandFrequency / hi;
            hi = highestBandFrequency;
        }

        setParameterValue ("low", lo);
        setParameterValue ("high", hi);
    }
    else
    {
        return;
    }

    repaint();
}

void QuiroDeEssEditor::mouseUp (const juce::MouseEvent&)
{
    dragMode = noDrag;
}

//==============================================================================
void QuiroDeEssEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    VeskarEditorChrome::paintBackdrop (g, w, h, 12);
    paintHeader (g);
    paintHistory (g);
    paintBandPanel (g);

    // drawMeter sets no font for its caption, so it is chosen here before the meters are drawn.
    g.setFont (editorFont (10.0f, true));
    drawMeter (g, static_cast<float> (w - 75), processorRef.display.inputLevelDb.load(), "IN", paletteBlue);
    drawMeter (g, static_cast<float> (w - 53), processorRef.display.outputLevelDb.load(), "OUT", deEssAccentColour);
    paintGainReductionMeter (g);
}

// The series' header, and the product's motto below it.
void QuiroDeEssEditor::paintHeader (juce::Graphics& g)
{
    VeskarEditorChrome::paintHeader (g, header);

    g.setColour (deEssAccentColour);
    g.setFont (editorFont (11.0f, true));
    g.drawText ("Control the S. Keep the voice.", juce::Rectangle<float> (28.0f, 88.0f, 330.0f, 18.0f), juce::Justification::centredLeft, true);
}

void QuiroDeEssEditor::paintHistory (juce::Graphics& g)
{
    using namespace QuiroDeEssDisplay;

    const auto w = getWidth();
    g.setColour (paletteControl);
    g.fillRoundedRectangle (historyPanel (w), 9.0f);

    g.setColour (paletteText.withAlpha (0.08f));
    // Four lines divide the panel's 220 pixels into fifths, at 164, 208, 252 and 296. They are
    // skipped when the panel has no width.
    if (w - 90 > 55)
        for (int i = 1; i <= 4; ++i)
            g.drawHorizontalLine (static_cast<int> (120.0f + static_cast<float> (i) * 220.0f / 5.0f), 55.0f, static_cast<float> (w - 90));

    const auto& display = processorRef.display;
    // Read once, so the whole frame uses one starting point even if the processor adds points
    // meanwhile. Slot n modulo size is the oldest: with a size of 360 and a count of 1000, point 0
    // is slot 280 and point 359 is slot 279. Unsigned arithmetic keeps the index from going
    // negative.
    const auto n = static_cast<unsigned> (display.writeCount.load());
    constexpr auto size = static_cast<unsigned> (QuiroDeEssProcessor::historySize);
    const auto slot = [n] (int j)
    { return static_cast<std::size_t> ((n + static_cast<unsigned> (j)) % size); };

    juce::Path activityBand, activityEdge, sibilanceMarks, reductionArea;
    reductionArea.startNewSubPath (historyPointX (w, 0), 330.0f);

    for (int j = 0; j < QuiroDeEssProcessor::historySize; ++j)
    {
        const auto k = slot (j);
        const auto x = historyPointX (w, j);
        const auto top = activityTop (display.activityHistory[k].load());

        if (j == 0)
        {
            activityBand.startNewSubPath (x, top);
            activityEdge.startNewSubPath (x, top);
        }
        else
        {
            activityBand.lineTo (x, top);
            activityEdge.lineTo (x, top);
        }

        // Marks ride 2 pixels above the activity edge. A new subpath starts wherever the point
        // before was at or below the level, so separate sibilants are not joined by a line. Point
        // 0 always starts one, because the slot before it wraps round to the newest point.
        if (display.sibilanceHistory[k].load() > sibilanceMarkLevel)
        {
            const auto previous = static_cast<std::size_t> ((n + static_cast<unsigned> (j) - 1u) % size);
            if (j == 0 || display.sibilanceHistory[previous].load() <= sibilanceMarkLevel)
                sibilanceMarks.startNewSubPath (x, top - 2.0f);
            else
                sibilanceMarks.lineTo (x, top - 2.0f);
        }

        reductionArea.lineTo (x, reductionY (display.reductionHistory[k].load()));
    }

    // The top edge was laid from left to right; going back along the bottom edge turns the path
    // into one closed band. activityEdge is kept apart so that only the top gets a stroke.
    for (int j = QuiroDeEssProcessor::historySize - 1; j >= 0; --j)
        activityBand.lineTo (historyPointX (w, j), activityBottom (display.activityHistory[slot (j)].load()));

    activityBand.closeSubPath();
    reductionArea.lineTo (static_cast<float> (w - 98), 330.0f);
    reductionArea.closeSubPath();

    g.setColour (paletteDimText.withAlpha (0.18f));
    g.fillPath (activityBand);
    g.setColour (paletteDimText.withAlpha (0.58f));
    g.strokePath (activityEdge, juce::PathStrokeType (1.35f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (deEssAccentColour.withAlpha (0.95f));
    g.strokePath (sibilanceMarks, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (paletteRed.withAlpha (0.13f));
    g.fillPath (reductionArea);
    g.setColour (paletteRed.withAlpha (0.72f));
    g.strokePath (reductionArea, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setFont (editorFont (9.0f, true));
    g.setColour (paletteDimText);
    g.drawText ("VOCAL ACTIVITY", juce::Rectangle<float> (67.0f, 128.0f, 100.0f, 14.0f), juce::Justification::centredLeft, true);
    g.setColour (deEssAccentColour);
    g.fillEllipse (181.0f, 132.0f, 6.0f, 6.0f);
    g.drawText ("DETECTED S", juce::Rectangle<float> (193.0f, 128.0f, 100.0f, 14.0f), juce::Justification::centredLeft, true);
    g.setColour (paletteRed);
    g.fillEllipse (299.0f, 132.0f, 6.0f, 6.0f);
    g.drawText ("GAIN REDUCTION", juce::Rectangle<float> (311.0f, 128.0f, 120.0f, 14.0f), juce::Justification::centredLeft, true);
}

void QuiroDeEssEditor::paintBandPanel (juce::Graphics& g)
{
    using namespace QuiroDeEssDisplay;

    g.setColour (paletteControl);
    g.fillRoundedRectangle (getBandArea(), 7.0f);

    // The raw high edge, even below 1.08 x low where the processing moves it.
    const auto low = rawValue ("low");
    const auto high = rawValue ("high");
    const auto lowX = frequencyToX (low);
    const auto highX = frequencyToX (high);

    g.setColour (deEssAccentColour.withAlpha (0.12f));
    g.fillRoundedRectangle (juce::Rectangle<float> (lowX, 372.0f, highX - lowX, 48.0f), 4.0f);

    g.setColour (deEssAccentColour);
    for (const auto x : {lowX, highX})
        g.drawLine (x, 372.0f, x, 420.0f, 2.0f);
    // Drawn after both lines so the handles lie on top. Each circle is centred on its edge at y =
    // 396, halfway along the line.
    for (const auto x : {lowX, highX})
        g.fillEllipse (x - 7.0f, 389.0f, 14.0f, 14.0f);

    g.setColour (paletteText);
    g.setFont (editorFont (10.0f, true));
    const auto label = [&g] (float x, float frequency)
    {
        const auto left = static_cast<float> (static_cast<int> (x) - 42);
        g.drawText (frequencyLabel (frequency), juce::Rectangle<float> (left, 407.0f, 84.0f, 15.0f), juce::Justification::centred, true);
    };
    label (lowX, low);
    label (highX, high);
}

void QuiroDeEssEditor::drawMeter (juce::Graphics& g, float x, float levelDb, const juce::String& caption, juce::Colour colour)
{
    VeskarLevelMeter::paint (g, {x, meterTop, meterWidth, meterBottom - meterTop}, levelDb, paletteControl.brighter (0.06f), colour, 4.0f);

    g.setColour (paletteDimText);
    // The caption box is 55 wide and starts 20 to the left, which centres it on the 15 pixel bar.
    g.drawText (caption, juce::Rectangle<float> (static_cast<float> (static_cast<int> (x) - 20), 344.0f, 55.0f, 14.0f), juce::Justification::centred, true);
}

void QuiroDeEssEditor::paintGainReductionMeter (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    // Loaded once so that the bar and the number below it show the same value.
    const auto reduction = processorRef.display.gainReductionDb.load();

    g.setColour (paletteDimText);
    g.drawText ("GR", juce::Rectangle<float> (w - 112.0f, 120.0f, 32.0f, 15.0f), juce::Justification::centred, true);

    g.setColour (paletteRed);
    g.fillRoundedRectangle (QuiroDeEssDisplay::gainReductionBar (getWidth(), reduction), 3.0f);

    g.setColour (paletteText);
    g.drawText (QuiroDeEssDisplay::gainReductionText (reduction), juce::Rectangle<float> (w - 128.0f, 337.0f, 60.0f, 16.0f), juce::Justification::centred, true);
}
