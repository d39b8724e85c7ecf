/*
 * Drives a real equaliser processor and its editor through the calls a host and a mouse would
 * make, then reads back parameters, control state, geometry and painted pixels. Helpers find child
 * controls by item count, caption prefix or label, and the fixture writes and reads band
 * parameters by zero-based band and channel. A listener records what a host would hear, so tests
 * can check that loading a value writes nothing and that an edit reaches both channels. The graph
 * mapping is worked out here separately from the editor; mouse positions and expected pixel rows
 * come from it. Spectrum tests feed audio blocks to the processor and then step the analyzer by
 * hand, so the order of feeding and updating decides which frame is seen.
 */
#include "EditorTestSupport.h"
#include "QuiroEQEditor.h"
#include "QuiroEQProcessor.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace editortest;

namespace
{
// Every parameter write and gesture the host would hear of, in order.
struct HostRecorder : juce::AudioProcessorListener
{
    // The new value is not kept, since the tests compare order and parameter here and read values
    // from the processor.
    struct Event
    {
        char kind; // 'b' gesture begin, 'v' value, 'e' gesture end
        juce::String id;
    };

    // Recording starts at construction, so a test creates the recorder after its setup writes;
    // otherwise those would be counted too.
    explicit HostRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    // Unregisters while the processor is still alive. The tests hold the recorder as a local,
    // which ends before the fixture that owns the processor.
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({'v', idOf (index)}); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({'b', idOf (index)}); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({'e', idOf (index)}); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Turns the listener's parameter index into its string ID. A parameter that carries no ID
    // gives an empty string, which then shows up in the sequence as a kind with nothing after the
    // colon.
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return {};
    }

    // "b:id v:id e:id ..." for a compact comparison.
    juce::String sequence() const
    {
        juce::StringArray parts;
        for (const auto& e : events)
            parts.add (juce::String::charToString (e.kind) + ":" + e.id);
        return parts.joinIntoString (" ");
    }

    // Gesture begins and ends are not counted, so zero means no parameter was written even if a
    // gesture was opened.
    int valueChanges() const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == 'v' ? 1 : 0;
        return n;
    }

    // Held by reference, so the recorder must not outlive the processor.
    juce::AudioProcessor& processor;
    std::vector<Event> events;
};

// The combo boxes are told apart by their number of items alone: 15, 3, 4 and 7. Adding or
// removing a choice in one of them breaks its lookup, and two boxes with equal counts could no
// longer be told apart.
juce::ComboBox& presetBoxOf (juce::Component& e)
{
    return comboWithItems (e, 15);
}
juce::ComboBox& bandCountBoxOf (juce::Component& e)
{
    return comboWithItems (e, 3);
}
juce::ComboBox& analyzerBoxOf (juce::Component& e)
{
    return comboWithItems (e, 4);
}
juce::ComboBox& bandTypeBoxOf (juce::Component& e)
{
    return comboWithItems (e, 7);
}

// Matches by prefix because the caption changes at run time, from "SOLO" to "SOLO B3" for example.
juce::ToggleButton& soloButtonOf (juce::Component& e)
{
    return toggleStartingWith (e, "SOLO");
}
juce::ToggleButton& bypassButtonOf (juce::Component& e)
{
    return toggleStartingWith (e, "BYPASS");
}

// The namespace is spelled out so that the call reaches the shared template and not this wrapper
// of the same name.
QuiroEQEditor::ResetSlider& knobOf (juce::Component& editor, const juce::String& caption)
{
    return editortest::knobOf<QuiroEQEditor::ResetSlider> (editor, caption);
}

// One plain vertical wheel notch for deltaY 1. The reversed, smooth and inertial flags are set to
// false so that the tests do not depend on the system's scroll settings.
juce::MouseWheelDetails wheelBy (float deltaY)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

// The graph at 980 x 620: left 42, top 112, right 938, bottom 422.
constexpr float graphBottom = 422.0f;

// Logarithmic from 16 Hz at x 42 to 22000 Hz at x 938: 1375 is 22000 / 16 and 896 is the width.
// For 1000 Hz, log 62.5 / log 1375 is about 0.5722, which gives 512.73 + 42 = 554.73.
double expectedX (double frequency)
{
    return std::log (frequency / 16.0) / std::log (1375.0) * 896.0 + 42.0;
}

// Linear over 36 dB, with y growing downwards. For +6 dB, 310 * 24 / 36 is 206.67, so the row is
// 422 - 206.67 = 215.33.
double expectedY (double gain)
{
    return 422.0 - 310.0 * (gain + 18.0) / 36.0;
}

// Adds parameter access and painting to the shared editor fixture, which supplies the processor,
// the editor pointer and openEditor. A test can therefore set parameters before the editor exists
// and check what it shows on opening.
struct QuiroEQEditorTest : EditorTest<QuiroEQProcessor, QuiroEQEditor>
{
    // Reads the plain value, such as Hz or dB, and not the 0 to 1 position. The ID must exist,
    // because the returned pointer is used without a check.
    float raw (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Takes a plain value and converts it to the 0 to 1 range that the parameter expects.
    // Listeners are notified, so an active HostRecorder logs this as a value event, but no gesture
    // is opened around it.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // A band's value on both channels, as a host would automate it.
    void setBand (int band, const char* suffix, float plainValue)
    {
        // Bands and channels count from zero here while the IDs count bands from one: band 2 with
        // suffix "gain" writes "b3lgain" and then "b3rgain".
        for (int channel = 0; channel < 2; ++channel)
            set (QuiroEQProcessor::bandParameterID (band, channel, suffix), plainValue);
    }

    float bandValue (int band, int channel, const char* suffix)
    {
        return raw (QuiroEQProcessor::bandParameterID (band, channel, suffix));
    }

    // Uses the left channel's values as they are now, so the point moves when the band is written.
    // Call it again after each change instead of keeping an old result.
    juce::Point<float> nodeOf (int band)
    {
        return {(float) expectedX (bandValue (band, 0, "freq")), (float) expectedY (bandValue (band, 0, "gain"))};
    }

    // Paints the editor and its children straight into an image, so parameters set just before the
    // call can be checked without waiting for a repaint message.
    juce::Image paintEditor()
    {
        return kittest::render (editor->getWidth(), editor->getHeight(), [&] (juce::Graphics& g)
                                { editor->paintEntireComponent (g, false); });
    }
};
} // namespace

//==============================================================================
TEST_F (QuiroEQEditorTest, IsWhatTheProcessorCreatesAndFlagsItselfOpen)
{
    // The flag must be down before the editor exists, or the check after creation would prove
    // nothing.
    EXPECT_FALSE (processor.editorOpen.load());

    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* eqEditor = dynamic_cast<QuiroEQEditor*> (created.get());
    ASSERT_NE (eqEditor, nullptr);
    EXPECT_TRUE (processor.editorOpen.load());

    // The checks from here describe the state before any input: band 1 selected, no hover
    // frequency, and the spectrum at its floor.
    expectFixedSizeInTheSeriesLook (*eqEditor, 980, 620);
    EXPECT_EQ (eqEditor->getSelectedBand(), 0);
    EXPECT_EQ (eqEditor->getHoverFrequency(), 0.0f);
    for (auto level : eqEditor->getDisplaySpectrum())
        ASSERT_EQ (level, -78.0f);

    // Destroying the editor is what clears the flag, so the check must follow the reset.
    created.reset();
    EXPECT_FALSE (processor.editorOpen.load());
}

TEST_F (QuiroEQEditorTest, ParentGetsTheLookAndFeelUntilTheEditorCloses)
{
    expectParentBorrowsTheLookAndFeelUntilTheEditorCloses();
}

TEST_F (QuiroEQEditorTest, ControlsSitWhereTheLayoutPutsThem)
{
    openEditor();

    // Bounds are exact integers at the fixed 980 x 620 size. Other tests use raw coordinates on
    // the same layout, so moving a control here can mean changing them as well.
    EXPECT_EQ (presetBoxOf (*editor).getBounds(), juce::Rectangle<int> (590, 22, 195, 27));
    EXPECT_EQ (bandCountBoxOf (*editor).getBounds(), juce::Rectangle<int> (465, 22, 110, 27));
    EXPECT_EQ (analyzerBoxOf (*editor).getBounds(), juce::Rectangle<int> (305, 23, 145, 25));
    EXPECT_EQ (labelWithText (*editor, "BAND 1").getBounds(), juce::Rectangle<int> (85, 450, 85, 24));
    EXPECT_EQ (bandTypeBoxOf (*editor).getBounds(), juce::Rectangle<int> (175, 450, 130, 28));
    EXPECT_EQ (soloButtonOf (*editor).getBounds(), juce::Rectangle<int> (800, 476, 75, 25));
    EXPECT_EQ (bypassButtonOf (*editor).getBounds(), juce::Rectangle<int> (800, 508, 88, 25));

    const char* captions[] = {"FREQ", "GAIN", "Q", "OUTPUT"};
    for (int i = 0; i < 4; ++i)
    {
        // Four columns 120 pixels apart and 105 wide, so GAIN (i = 1) starts at x 440. The caption
        // ends at y 468 while the knob begins at 465, an overlap of three pixels that belongs to
        // the expected layout.
        EXPECT_EQ (labelWithText (*editor, captions[i]).getBounds(), juce::Rectangle<int> (320 + 120 * i, 448, 105, 20)) << captions[i];
        EXPECT_EQ (knobOf (*editor, captions[i]).getBounds(), juce::Rectangle<int> (320 + 120 * i, 465, 105, 108)) << captions[i];
    }

    // Item texts tie indices to meanings. Elsewhere the parameters are set by index, so a
    // reordered list would change what those tests select.
    EXPECT_EQ (bandCountBoxOf (*editor).getItemText (0), "2 BANDS");
    EXPECT_EQ (analyzerBoxOf (*editor).getItemText (0), "ANALYZER OFF");
    EXPECT_EQ (bandTypeBoxOf (*editor).getItemText (6), "RES HIGH SHELF");
    EXPECT_EQ (presetBoxOf (*editor).getItemText (2), "Remove Mud");
}

//==============================================================================
TEST_F (QuiroEQEditorTest, SelectingABandLoadsItsValuesWithoutWritingAny)
{
    setBand (2, "freq", 777.0f);
    setBand (2, "gain", -4.5f);
    setBand (2, "q", 2.25f);
    setBand (2, "type", 4.0f);
    setBand (2, "on", 0.0f);
    // The right channel differs: the editor shows the left one.
    set ("b3rgain", 9.0f);

    openEditor();
    // Created after the editor has opened, so the check below covers the selection alone.
    HostRecorder host (processor);
    editor->selectBand (2);

    EXPECT_EQ (editor->getSelectedBand(), 2);
    EXPECT_NEAR (knobOf (*editor, "FREQ").getValue(), 777.0, 0.01);
    EXPECT_NEAR (knobOf (*editor, "GAIN").getValue(), -4.5, 0.01);
    EXPECT_NEAR (knobOf (*editor, "Q").getValue(), 2.25, 0.01);
    // Type is compared as an index, and the bypass button is the inverse of "on": the band was
    // switched off, so the button must be lit.
    EXPECT_EQ (bandTypeBoxOf (*editor).getSelectedItemIndex(), 4);
    EXPECT_TRUE (bypassButtonOf (*editor).getToggleState());
    auto& label = labelWithText (*editor, "BAND 3");
    // The label and the band knobs take the colour of the selected band, whereas OUTPUT belongs to
    // no band and keeps the accent colour.
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xff62c8e8));
    EXPECT_EQ (knobOf (*editor, "FREQ").findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff62c8e8));
    EXPECT_EQ (knobOf (*editor, "OUTPUT").findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffc6d85d));
    EXPECT_EQ (host.valueChanges(), 0) << host.sequence();

    // Pairs of requested and resulting band: out-of-range requests are clamped, so -3 gives 0 and
    // 9 gives 5. The last pair leaves band 6 selected, which the automation check below relies on.
    for (const auto& [asked, selected] : std::vector<std::pair<int, int>>{{-3, 0}, {9, 5}, {5, 5}})
    {
        editor->selectBand (asked);
        EXPECT_EQ (editor->getSelectedBand(), selected) << asked;
    }

    // Host automation reaches the knobs only with the next load.
    set ("b6lgain", 7.0f);
    // The parameter already holds 7 dB, but the knob still shows the value from the last load,
    // until updateBandControls runs.
    EXPECT_NEAR (knobOf (*editor, "GAIN").getValue(), 0.0, 1.0e-6);
    editor->updateBandControls();
    EXPECT_NEAR (knobOf (*editor, "GAIN").getValue(), 7.0, 0.01);
}

TEST_F (QuiroEQEditorTest, BandControlsWriteBothChannelsEachInItsOwnGesture)
{
    openEditor();
    editor->selectBand (1);
    HostRecorder host (processor);

    // Synchronous notification makes the control's callback run inside this call, so the events
    // are complete when the next line compares them.
    knobOf (*editor, "GAIN").setValue (5.0, juce::sendNotificationSync);
    // The left channel's gesture closes before the right one opens. A single gesture around both
    // writes, or interleaved ones, would fail here.
    EXPECT_EQ (host.sequence(), "b:b2lgain v:b2lgain e:b2lgain b:b2rgain v:b2rgain e:b2rgain");

    knobOf (*editor, "Q").setValue (3.0, juce::sendNotificationSync);
    bandTypeBoxOf (*editor).setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (bandValue (1, 0, "q"), 3.0f);
    EXPECT_FLOAT_EQ (bandValue (1, 1, "q"), 3.0f);
    EXPECT_EQ (bandValue (1, 0, "type"), 5.0f);
    EXPECT_EQ (bandValue (1, 1, "type"), 5.0f);

    auto& bypass = bypassButtonOf (*editor);
    bypass.triggerClick();
    // triggerClick only posts a message, so the queue has to run before the parameter can have
    // changed.
    kittest::pumpMessages (20);
    EXPECT_EQ (bandValue (1, 0, "on"), 0.0f);
    EXPECT_EQ (bandValue (1, 1, "on"), 0.0f);
    bypass.triggerClick();
    kittest::pumpMessages (20);
    EXPECT_EQ (bandValue (1, 1, "on"), 1.0f);

    // The other bands are untouched.
    EXPECT_FLOAT_EQ (bandValue (0, 0, "gain"), 0.0f);
    // 0.8 is the Q default, so this shows the neighbour was not written.
    EXPECT_FLOAT_EQ (bandValue (2, 1, "q"), 0.8f);
}

// Count indices 0, 1 and 2 stand for 2, 4 and 6 bands. With band 6 selected (index 5), index 0
// must move the selection to 1 and index 1 must move it to 3, the last band still shown.
TEST_F (QuiroEQEditorTest, BandCountDropsTheSelectionToTheLastShownBand)
{
    struct Case
    {
        // Chooses the route: "box" goes through the editor's combo box, "host" writes the
        // parameter directly. Both must end in the same selection.
        const char* how;
        int countIndex;
        int expectedBand;
    };
    const Case cases[] = {{"box", 0, 1}, {"box", 1, 3}, {"host", 0, 1}, {"host", 1, 3}};

    for (const auto& c : cases)
    {
        // Six bands are needed at the start of each case so that band 6 can be the selected one
        // when the count drops.
        set ("bandcount", 2.0f);
        openEditor();
        editor->selectBand (5);

        if (juce::String (c.how) == "box")
            bandCountBoxOf (*editor).setSelectedItemIndex (c.countIndex, juce::sendNotificationSync);
        else
            set ("bandcount", (float) c.countIndex);

        // No messages are pumped before this check, so the selection must have followed within the
        // call itself, on both routes.
        EXPECT_EQ (editor->getSelectedBand(), c.expectedBand) << c.how << " " << c.countIndex;
        EXPECT_TRUE (labelWithText (*editor, "BAND " + juce::String (c.expectedBand + 1)).isVisible());

        // Raising the count keeps the selection.
        set ("bandcount", 2.0f);
        EXPECT_EQ (editor->getSelectedBand(), c.expectedBand);
        // Closes the editor so that the next case opens a fresh one.
        editor.reset();
    }
}

// The solo parameter holds 0 for off and otherwise the band number counted from one, so soloing
// selected band 2 writes 3.
TEST_F (QuiroEQEditorTest, SoloFollowsTheSelectedBand)
{
    openEditor();
    editor->selectBand (2);
    auto& solo = soloButtonOf (*editor);
    // Created after the selection, so the sequence below holds the click alone.
    HostRecorder host (processor);

    solo.triggerClick();
    kittest::pumpMessages (20);
    EXPECT_EQ (raw ("solo"), 3.0f);
    EXPECT_EQ (host.sequence(), "b:solo v:solo e:solo");

    // The button shows the parameter on the next tick.
    EXPECT_TRUE (waitUntil ([&]
                            { return solo.getButtonText() == "SOLO B3"; },
                            500));
    EXPECT_TRUE (solo.getToggleState());

    // While solo is on, a new selection takes the solo with it. The parameter and the caption are
    // both checked at once, without waiting for a tick.
    editor->selectBand (4);
    EXPECT_EQ (raw ("solo"), 5.0f);
    EXPECT_EQ (solo.getButtonText(), "SOLO B5");

    // Clicking again turns solo off, whichever band holds it.
    set ("solo", 2.0f);
    // Band 5 is selected while band 2 holds the solo. The click must clear the solo and not move
    // it to band 5, so the result is 0 and not 5.
    solo.triggerClick();
    kittest::pumpMessages (20);
    EXPECT_EQ (raw ("solo"), 0.0f);
    EXPECT_TRUE (waitUntil ([&]
                            { return solo.getButtonText() == "SOLO" && ! solo.getToggleState(); },
                            500));

    // With solo off, selecting a band leaves it off.
    editor->selectBand (1);
    // Selecting moves an active solo but must not start one.
    EXPECT_EQ (raw ("solo"), 0.0f);

    // Host automation of the solo shows within a tick.
    set ("solo", 6.0f);
    EXPECT_TRUE (waitUntil ([&]
                            { return solo.getButtonText() == "SOLO B6" && solo.getToggleState(); },
                            500));
}

//==============================================================================
TEST_F (QuiroEQEditorTest, KnobResetsWriteTheBandDefaultOnBothChannels)
{
    // The gestures under test are ctrl-click, alt-click and double-click; start is a value away
    // from the default, so that a reset is visible.
    struct Case
    {
        const char* caption;
        const char* suffix;
        const char* how;
        float start, reset;
    };
    const Case cases[] = {
        {"FREQ", "freq", "ctrl", 1234.0f, 650.0f},
        {"FREQ", "freq", "alt", 1234.0f, 650.0f},
        {"FREQ", "freq", "double", 1234.0f, 650.0f},
        {"GAIN", "gain", "double", 6.5f, 0.0f},
        {"Q", "q", "ctrl", 4.0f, 0.8f},
    };

    openEditor();
    editor->selectBand (2);

    for (const auto& c : cases)
    {
        setBand (2, c.suffix, c.start);
        // Host writes do not reach the knobs by themselves, so the start value has to be loaded
        // before the gesture.
        editor->updateBandControls();
        auto& knob = knobOf (*editor, c.caption);
        // A new recorder for each case, made after the start value was written, holds the events
        // of this reset only.
        HostRecorder host (processor);

        const auto position = knob.getLocalBounds().getCentre().toFloat();
        const juce::String how (c.how);
        // The handlers are called directly: the double-click path gets an event with click count
        // 2, the others a press with the modifier held.
        if (how == "double")
            knob.mouseDoubleClick (mouseEvent (knob, position, {}, 2));
        else
            knob.mouseDown (mouseEvent (knob, position, how == "ctrl" ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys::altModifier));

        EXPECT_NEAR (knob.getValue(), c.reset, 1.0e-6) << c.caption << " " << c.how;
        EXPECT_NEAR (bandValue (2, 0, c.suffix), c.reset, 1.0e-3) << c.caption << " " << c.how;
        EXPECT_NEAR (bandValue (2, 1, c.suffix), c.reset, 1.0e-3) << c.caption << " " << c.how;
        const auto l = "b3l" + juce::String (c.suffix), r = "b3r" + juce::String (c.suffix);
        // Comparing the whole string also rules out extra writes: a reset that notified twice
        // would give a longer sequence.
        EXPECT_EQ (host.sequence(), "b:" + l + " v:" + l + " e:" + l + " b:" + r + " v:" + r + " e:" + r) << c.caption << " " << c.how;
    }

    // Each band resets to its own frequency.
    const float defaults[] = {70.0f, 220.0f, 650.0f, 1800.0f, 5200.0f, 12000.0f};
    for (int band = 0; band < 6; ++band)
    {
        // 3000 Hz is none of the six defaults, so every band has to move for its check to pass.
        setBand (band, "freq", 3000.0f);
        editor->selectBand (band);
        auto& knob = knobOf (*editor, "FREQ");
        knob.mouseDoubleClick (mouseEvent (knob, {50.0f, 50.0f}, {}, 2));
        // Reads the right channel, which the knob does not display, to show that the reset reached
        // it too.
        EXPECT_NEAR (bandValue (band, 1, "freq"), defaults[band], 1.0e-3) << band;
    }

    // A plain click leaves the value alone.
    setBand (2, "freq", 1234.0f);
    editor->selectBand (2);
    auto& freq = knobOf (*editor, "FREQ");
    // Press and release at one spot without a modifier: only the reset gestures may change the
    // value, not a click as such.
    freq.mouseDown (mouseEvent (freq, {52.0f, 40.0f}));
    freq.mouseUp (mouseEvent (freq, {52.0f, 40.0f}));
    EXPECT_NEAR (bandValue (2, 0, "freq"), 1234.0f, 1.0e-3);

    // OUTPUT resets through its attachment.
    set ("output", 9.0f);
    auto& output = knobOf (*editor, "OUTPUT");
    output.mouseDoubleClick (mouseEvent (output, {50.0f, 50.0f}, {}, 2));
    // 0 is OUTPUT's default. It is one parameter and has no left and right pair.
    EXPECT_NEAR (raw ("output"), 0.0f, 1.0e-4);
}

TEST_F (QuiroEQEditorTest, WheelOverAKnobStepsAShareOfItsTravel)
{
    openEditor();
    auto& gain = knobOf (*editor, "GAIN");
    auto& freq = knobOf (*editor, "FREQ");
    const auto centre = juce::Point<float> (50.0f, 50.0f);

    // GAIN is linear over 36 dB: 1.8 % is 0.648 dB, 0.3 % is 0.108 dB (then the 0.01 grid).
    gain.mouseWheelMove (mouseEvent (gain, centre), wheelBy (1.0f));
    // The notch moves GAIN from 0 to 0.648 dB, which the grid rounds to 0.65.
    EXPECT_NEAR (gain.getValue(), 0.65, 1.0e-6);
    EXPECT_NEAR (bandValue (0, 1, "gain"), 0.65f, 1.0e-4);
    gain.mouseWheelMove (mouseEvent (gain, centre, juce::ModifierKeys::shiftModifier), wheelBy (-1.0f));
    // The shift step starts from the rounded value: 0.65 - 0.108 = 0.542, which becomes 0.54.
    EXPECT_NEAR (gain.getValue(), 0.54, 1.0e-6);

    // FREQ moves along its skewed travel: proportion ((f - 16) / 21984)^skew, skew from the 1 kHz mid-point.
    const auto skew = std::log (0.5) / std::log ((1000.0 - 16.0) / 21984.0);
    // Forward and inverse of the skewed travel. The skew comes out near 0.223, so that 1000 Hz
    // sits at proportion 0.5.
    const auto proportionOf = [&] (double f)
    { return std::pow ((f - 16.0) / 21984.0, skew); };
    const auto valueAt = [&] (double p)
    { return 16.0 + 21984.0 * std::pow (p, 1.0 / skew); };

    freq.setValue (1000.0, juce::dontSendNotification);
    freq.mouseWheelMove (mouseEvent (freq, centre), wheelBy (1.0f));
    // One notch moves the proportion from 0.5 to 0.518, which is about 1169 Hz. The tolerance is
    // just over half of a 0.01 step, enough for rounding to hundredths.
    EXPECT_NEAR (freq.getValue(), valueAt (0.5 + 0.018), 0.006);

    // Never beyond the ends, and the enabled state is not consulted.
    gain.setEnabled (false);
    // A delta of 40 asks for 72 % of the travel. From just above the middle the first turn already
    // passes the end, and the later ones show that the value stays there.
    for (int i = 0; i < 3; ++i)
        gain.mouseWheelMove (mouseEvent (gain, centre), wheelBy (40.0f));
    EXPECT_EQ (gain.getValue(), 18.0);
    // A delta of -100 asks for 180 % of the travel, more than the whole range, so the value must
    // stop exactly at the lower end.
    gain.mouseWheelMove (mouseEvent (gain, centre), wheelBy (-100.0f));
    EXPECT_EQ (gain.getValue(), -18.0);
    EXPECT_FLOAT_EQ (bandValue (0, 0, "gain"), -18.0f);

    freq.setValue (21000.0, juce::dontSendNotification);
    freq.mouseWheelMove (mouseEvent (freq, centre), wheelBy (3.0f));
    EXPECT_EQ (freq.getValue(), 22000.0);
    // Checks the test's own premise: 21000 Hz lies less than three notches from the end, so the
    // step above really had to be limited.
    EXPECT_GT (proportionOf (21000.0), 1.0 - 3.0 * 0.018);
}

//==============================================================================
TEST_F (QuiroEQEditorTest, GraphMappingsAtTheLayoutNumbers)
{
    openEditor();

    // Given as x, y, width and height, so the right edge is 42 + 896 = 938 and the bottom 112 +
    // 310 = 422.
    EXPECT_EQ (editor->getGraphArea(), juce::Rectangle<float> (42.0f, 112.0f, 896.0f, 310.0f));

    const struct
    {
        double frequency;
        double x;
    } frequencies[] = {{16.0, 42.0}, {22000.0, 938.0}, {1000.0, 554.732}, {100.0, 269.227}, {10000.0, 840.237}};
    for (const auto& f : frequencies)
    {
        EXPECT_NEAR (editor->frequencyToX (f.frequency), f.x, 0.01) << f.frequency;
        // The tolerance is relative because the axis is logarithmic: the same error in x shifts a
        // high frequency by more Hz than a low one.
        EXPECT_NEAR (editor->xToFrequency ((float) f.x), f.frequency, f.frequency * 2.0e-5) << f.frequency;
    }

    // Beyond the graph the frequency stops at its ends.
    EXPECT_FLOAT_EQ (editor->xToFrequency (0.0f), 16.0f);
    EXPECT_NEAR (editor->xToFrequency (975.0f), 22000.0f, 0.01f);
    // x 490 is halfway between 42 and 938. On a logarithmic axis that is the geometric mean of the
    // ends, 16 * sqrt (1375), about 593.3 Hz, and not their average.
    EXPECT_NEAR (editor->xToFrequency (490.0f), 16.0 * std::pow (1375.0, 0.5), 0.01);

    const struct
    {
        float gain, y;
    } gains[] = {{18.0f, 112.0f}, {-18.0f, 422.0f}, {0.0f, 267.0f}, {6.0f, 215.3333f}, {-12.0f, 370.3333f}};
    // Checks both directions on the same pairs, so the two mappings must be inverses of each
    // other.
    for (const auto& g : gains)
    {
        EXPECT_NEAR (editor->gainToY (g.gain), g.y, 1.0e-3) << g.gain;
        EXPECT_NEAR (editor->yToGain (g.y), g.gain, 1.0e-4) << g.gain;
    }

    // The spectrum has its own scale on the same graph: 72 dB from -78 at the bottom to -6 at the
    // top, so -42 lands in the middle at 267. Levels outside are pinned to the edges.
    EXPECT_FLOAT_EQ (editor->spectrumLevelToY (-78.0f), 422.0f);
    EXPECT_FLOAT_EQ (editor->spectrumLevelToY (-6.0f), 112.0f);
    EXPECT_FLOAT_EQ (editor->spectrumLevelToY (-42.0f), 267.0f);
    EXPECT_FLOAT_EQ (editor->spectrumLevelToY (12.0f), 112.0f);
    EXPECT_FLOAT_EQ (editor->spectrumLevelToY (-200.0f), 422.0f);
}

TEST_F (QuiroEQEditorTest, DraggingANodeMovesItsBandAndPinsAtTheEdges)
{
    openEditor();
    HostRecorder host (processor);

    // The press is about 7.8 pixels off the node's centre, near enough to grab it.
    editor->mouseDown (mouseEvent (*editor, nodeOf (3) + juce::Point<float> (6.0f, -5.0f)));
    EXPECT_EQ (editor->getSelectedBand(), 3);

    const struct
    {
        // The first two targets lie outside the graph, past the top left and the bottom right
        // corner, and must give the limits of both axes. The last two lie inside and must follow
        // the pointer.
        juce::Point<float> to;
        float frequency, gain;
    } drags[] = {
        {{-50.0f, -40.0f}, 16.0f, 18.0f},
        {{1200.0f, 900.0f}, 22000.0f, -18.0f},
        {{554.732f, 267.0f}, 1000.0f, 0.0f},
        {{(float) expectedX (250.0), (float) expectedY (-7.5)}, 250.0f, -7.5f},
    };
    for (const auto& d : drags)
    {
        // The band goes to the pointer's own position. The offset of the first press is not
        // carried along, otherwise the expected values would be shifted by it.
        editor->mouseDrag (mouseEvent (*editor, d.to));
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (bandValue (3, channel, "freq"), d.frequency, d.frequency * 1.0e-4 + 0.01) << d.to.toString();
            EXPECT_NEAR (bandValue (3, channel, "gain"), d.gain, 0.011) << d.to.toString();
        }
        // The hover readout and the knobs follow during the drag, not only after the release.
        EXPECT_NEAR (editor->getHoverFrequency(), d.frequency, d.frequency * 1.0e-4 + 0.01);
        EXPECT_NEAR (knobOf (*editor, "GAIN").getValue(), d.gain, 0.011);
    }

    // Only band 4 was written.
    for (const auto& e : host.events)
        ASSERT_TRUE (e.id.startsWith ("b4") || e.id == "solo") << e.id;

    // The release ends the drag, so the drag event after it must leave band 4 at 250 Hz.
    editor->mouseUp (mouseEvent (*editor, {300.0f, 300.0f}));
    editor->mouseDrag (mouseEvent (*editor, {100.0f, 150.0f}));
    EXPECT_NEAR (bandValue (3, 0, "freq"), 250.0f, 0.05f);

    // A press away from every node drags nothing.
    editor->mouseDown (mouseEvent (*editor, {900.0f, 130.0f}));
    editor->mouseDrag (mouseEvent (*editor, {100.0f, 150.0f}));
    EXPECT_NEAR (bandValue (3, 0, "freq"), 250.0f, 0.05f);
    // A press on empty graph also keeps the selection, so the band controls stay on band 4.
    EXPECT_EQ (editor->getSelectedBand(), 3);
}

TEST_F (QuiroEQEditorTest, DisabledNodesAreHitButBandsBeyondTheCountAreNot)
{
    // Index 1 shows four bands, so band 5 (index 4) exists as a set of parameters but has no node
    // to hit.
    set ("bandcount", 1.0f);
    setBand (1, "on", 0.0f);
    setBand (4, "freq", 2000.0f);
    setBand (3, "freq", 2000.0f); // band 4 lies on top of band 5's spot

    openEditor();
    editor->mouseDown (mouseEvent (*editor, nodeOf (1)));
    EXPECT_EQ (editor->getSelectedBand(), 1);
    editor->mouseUp (mouseEvent (*editor, nodeOf (1)));

    // Bands 4 and 5 share 2000 Hz and 0 dB. The press must find band 4, since band 5 is beyond the
    // count.
    editor->mouseDown (mouseEvent (*editor, nodeOf (4)));
    EXPECT_EQ (editor->getSelectedBand(), 3);
    editor->mouseUp (mouseEvent (*editor, nodeOf (4)));

    // 14 pixels away still hits, 15 does not.
    editor->mouseDown (mouseEvent (*editor, nodeOf (0) + juce::Point<float> (0.0f, -14.0f)));
    EXPECT_EQ (editor->getSelectedBand(), 0);
    // Moves the selection off band 1 first, so that a wrong hit on it would be seen in the next
    // check.
    editor->selectBand (2);
    editor->mouseDown (mouseEvent (*editor, nodeOf (0) + juce::Point<float> (-15.0f, 0.0f)));
    EXPECT_EQ (editor->getSelectedBand(), 2);
}

// The expected values follow q * (1 + 0.3 * delta), with 0.06 in place of 0.3 under shift, limited
// to 0.15 up to 18. For example 15 * 1.3 = 19.5 gives 18, and 0.16 * (1 - 0.12) = 0.1408 gives
// 0.15.
TEST_F (QuiroEQEditorTest, WheelOverANodeScalesItsQWithinLimits)
{
    openEditor();

    struct Case
    {
        float q, deltaY;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, false, 1.3f},
        {1.0f, 1.0f, true, 1.06f},
        {1.0f, -1.0f, false, 0.7f},
        {15.0f, 1.0f, false, 18.0f},
        {0.2f, -1.0f, false, 0.15f},
        {0.16f, -2.0f, true, 0.15f},
    };
    for (const auto& c : cases)
    {
        setBand (4, "q", c.q);
        // Another band is selected before the wheel event, so the event itself must select the
        // node under the pointer.
        editor->selectBand (0);
        editor->mouseWheelMove (mouseEvent (*editor, nodeOf (4), c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys()), wheelBy (c.deltaY));
        EXPECT_EQ (editor->getSelectedBand(), 4);
        EXPECT_NEAR (bandValue (4, 0, "q"), c.expected, 0.006f) << c.q << " " << c.deltaY;
        EXPECT_NEAR (bandValue (4, 1, "q"), c.expected, 0.006f) << c.q << " " << c.deltaY;
        EXPECT_NEAR (knobOf (*editor, "Q").getValue(), c.expected, 0.006) << c.q;
    }

    // Repeated steps stop at the ends.
    for (int i = 0; i < 40; ++i)
        editor->mouseWheelMove (mouseEvent (*editor, nodeOf (4)), wheelBy (1.0f));
    EXPECT_FLOAT_EQ (bandValue (4, 0, "q"), 18.0f);
    for (int i = 0; i < 40; ++i)
        editor->mouseWheelMove (mouseEvent (*editor, nodeOf (4)), wheelBy (-1.0f));
    // The whole range is a factor of 120, which steps of 0.7 cover in about 14 turns and steps of
    // 1.3 in about 19. Forty turns therefore push well against each limit.
    EXPECT_FLOAT_EQ (bandValue (4, 0, "q"), 0.15f);

    // Off the nodes the wheel changes nothing.
    editor->selectBand (1);
    HostRecorder host (processor);
    editor->mouseWheelMove (mouseEvent (*editor, {900.0f, 400.0f}), wheelBy (1.0f));
    EXPECT_EQ (host.valueChanges(), 0);
    EXPECT_EQ (editor->getSelectedBand(), 1);
}

TEST_F (QuiroEQEditorTest, DoubleClicksSwitchNodesAndAddBandsOnEmptyGraph)
{
    // Bands 3 and 4 start switched off. Type and Q of band 3 are set to values of their own, so
    // that a later reset of either would be noticed.
    setBand (2, "on", 0.0f);
    setBand (2, "type", 1.0f);
    setBand (2, "q", 2.5f);
    setBand (3, "on", 0.0f);

    openEditor();

    // On a disabled node: enables it on both channels and selects it.
    editor->mouseDoubleClick (mouseEvent (*editor, nodeOf (2), {}, 2));
    EXPECT_EQ (editor->getSelectedBand(), 2);
    EXPECT_EQ (bandValue (2, 0, "on"), 1.0f);
    EXPECT_EQ (bandValue (2, 1, "on"), 1.0f);
    EXPECT_FALSE (bypassButtonOf (*editor).getToggleState());

    // And again: disables it.
    editor->mouseDoubleClick (mouseEvent (*editor, nodeOf (2), {}, 2));
    // The first double-click switched the band on and the second switches it off again, so band 3
    // is once more the first disabled band for the next step.
    EXPECT_EQ (bandValue (2, 1, "on"), 0.0f);
    EXPECT_TRUE (bypassButtonOf (*editor).getToggleState());

    // On empty graph: the first disabled band comes on where the click is,
    // keeping its type and Q.
    const juce::Point<float> spot ((float) expectedX (3000.0), (float) expectedY (-6.0));
    editor->mouseDoubleClick (mouseEvent (*editor, spot, {}, 2));
    // Band 4 is off as well; the lowest disabled index wins.
    EXPECT_EQ (editor->getSelectedBand(), 2);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (bandValue (2, channel, "on"), 1.0f);
        // The limit of 0.5 Hz leaves room for the rounding of the pixel position and of the
        // parameter.
        EXPECT_NEAR (bandValue (2, channel, "freq"), 3000.0f, 0.5f);
        EXPECT_NEAR (bandValue (2, channel, "gain"), -6.0f, 0.011f);
        EXPECT_EQ (bandValue (2, channel, "type"), 1.0f);
        EXPECT_FLOAT_EQ (bandValue (2, channel, "q"), 2.5f);
    }

    // Next one: band 4.
    editor->mouseDoubleClick (mouseEvent (*editor, {(float) expectedX (8000.0), 200.0f}, {}, 2));
    EXPECT_EQ (editor->getSelectedBand(), 3);
    EXPECT_EQ (bandValue (3, 1, "on"), 1.0f);

    // Outside the graph: nothing.
    HostRecorder host (processor);
    // One point lies below the graph's bottom edge at 422, the other to the left of its edge at
    // 42.
    editor->mouseDoubleClick (mouseEvent (*editor, {500.0f, 440.0f}, {}, 2));
    editor->mouseDoubleClick (mouseEvent (*editor, {20.0f, 200.0f}, {}, 2));
    EXPECT_EQ (host.valueChanges(), 0);
}

TEST_F (QuiroEQEditorTest, DoubleClickOnEmptyGraphWithEveryShownBandOnChangesNothing)
{
    // Index 0 shows two bands, and both are on, so no shown band is free to be placed at the
    // click.
    set ("bandcount", 0.0f);
    setBand (4, "on", 0.0f); // beyond the count: not a candidate

    openEditor();
    editor->selectBand (1);
    HostRecorder host (processor);

    editor->mouseDoubleClick (mouseEvent (*editor, {(float) expectedX (5000.0), 300.0f}, {}, 2));

    EXPECT_EQ (host.valueChanges(), 0) << host.sequence();
    EXPECT_EQ (editor->getSelectedBand(), 1);
    EXPECT_EQ (bandValue (4, 0, "on"), 0.0f);
}

TEST_F (QuiroEQEditorTest, HoverReadoutFollowsTheMouseInsideTheGraph)
{
    openEditor();

    // x 554.732 is where 1000 Hz lies on the graph.
    editor->mouseMove (mouseEvent (*editor, {554.732f, 300.0f}));
    EXPECT_NEAR (editor->getHoverFrequency(), 1000.0f, 0.05f);

    // Outside the graph the readout stays at the last frequency.
    editor->mouseMove (mouseEvent (*editor, {554.732f, 500.0f}));
    // x 938 is the graph's right edge, and the rectangle does not include it, so this point
    // already counts as outside.
    editor->mouseMove (mouseEvent (*editor, {938.0f, 300.0f}));
    EXPECT_NEAR (editor->getHoverFrequency(), 1000.0f, 0.05f);

    // Leaving the editor clears the readout to 0, whereas moving outside the graph but still
    // inside the editor does not.
    editor->mouseExit (mouseEvent (*editor, {990.0f, 300.0f}));
    EXPECT_EQ (editor->getHoverFrequency(), 0.0f);

    // While a node is dragged, leaving the editor keeps the readout.
    editor->mouseDown (mouseEvent (*editor, nodeOf (0)));
    editor->mouseDrag (mouseEvent (*editor, {(float) expectedX (90.0), 200.0f}));
    // The pointer may leave the editor in the middle of a drag. Clearing here would blank the
    // readout although the band is still being moved.
    editor->mouseExit (mouseEvent (*editor, {-5.0f, 200.0f}));
    EXPECT_NEAR (editor->getHoverFrequency(), 90.0f, 0.01f);
    // After the release the next exit clears the readout as usual.
    editor->mouseUp (mouseEvent (*editor, {-5.0f, 200.0f}));
    editor->mouseExit (mouseEvent (*editor, {-5.0f, 200.0f}));
    EXPECT_EQ (editor->getHoverFrequency(), 0.0f);
}

// From 1000 Hz up the text is in kHz with two decimals. Below that it has at most six significant
// digits and no trailing zeros: 123.4567 becomes 123.457 and 999 stays 999.
TEST_F (QuiroEQEditorTest, FrequencyReadoutText)
{
    const struct
    {
        float frequency;
        const char* text;
    } cases[] = {{999.0f, "999 Hz"}, {1000.0f, "1.00 kHz"}, {1250.0f, "1.25 kHz"}, {523.7f, "523.7 Hz"}, {16.0f, "16 Hz"}, {22000.0f, "22.00 kHz"}, {87.6543f, "87.6543 Hz"}, {123.4567f, "123.457 Hz"}};

    const auto checkAll = [&]
    {
        for (const auto& c : cases)
            EXPECT_EQ (QuiroEQEditor::frequencyReadoutText (c.frequency), c.text) << c.frequency;
    };
    checkAll();

    // A host may run with a C locale that writes a decimal comma; the readout keeps its point.
    const std::string previousLocale = std::setlocale (LC_NUMERIC, nullptr);
    // A null result means the locale is not installed. Nothing has changed then, and the second
    // round is left out.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr)
    {
        checkAll();
        // The old name was copied into a string because a later setlocale call may overwrite the
        // buffer it came from. Restoring it keeps the comma locale from reaching the tests that
        // follow.
        std::setlocale (LC_NUMERIC, previousLocale.c_str());
    }
}

//==============================================================================
TEST_F (QuiroEQEditorTest, PresetChoiceLoadsTheSelectedBandAndANoChoiceWritesNothing)
{
    openEditor();
    editor->selectBand (0);
    auto& presets = presetBoxOf (*editor);

    presets.setSelectedItemIndex (2, juce::sendNotificationSync); // "Remove Mud": band 1 off
    EXPECT_EQ (processor.currentProgram.load(), 2);
    EXPECT_EQ (bandValue (0, 1, "on"), 0.0f);
    EXPECT_TRUE (bypassButtonOf (*editor).getToggleState());
    // The knob must show what the preset wrote, so the expected value is read from the parameter
    // and not written out here.
    EXPECT_NEAR (knobOf (*editor, "FREQ").getValue(), bandValue (0, 0, "freq"), 0.01);

    // A host change the knobs have not seen yet, then no choice at all: the
    // knobs are refreshed and no parameter is written.
    setBand (0, "gain", -9.0f);
    HostRecorder host (processor);
    // Index -1 means that nothing is selected. The callback still runs, so it has to handle an
    // index that names no preset.
    presets.setSelectedItemIndex (-1, juce::sendNotificationSync);
    EXPECT_EQ (host.valueChanges(), 0);
    EXPECT_NEAR (knobOf (*editor, "GAIN").getValue(), -9.0, 0.01);
    // The current program must stay at 2 and not become -1.
    EXPECT_EQ (processor.currentProgram.load(), 2);
}

TEST_F (QuiroEQEditorTest, PresetBoxFollowsHostProgramsExceptWhileItsPopupIsOpen)
{
    // Set before the editor exists, so the box has to pick up the program on opening.
    processor.setCurrentProgram (4);
    openEditor();
    auto& box = presetBoxOf (*editor);
    EXPECT_EQ (box.getSelectedItemIndex(), 4);

    processor.setCurrentProgram (7);
    // A later change by the host reaches the box without any call from it, so the test waits up to
    // 500 ms for the selection to follow.
    EXPECT_TRUE (waitUntilSelected (box, 7, 500));

    expectTheBoxWaitsForItsMenuToClose (box, 11, 200);
    // Following the host applied nothing.
    EXPECT_FLOAT_EQ (bandValue (0, 0, "freq"), 70.0f);
}

//==============================================================================
namespace
{
// A stereo sine of the given amplitude, continuous across calls.
struct SineFeed
{
    double frequency, sampleRate;
    float amplitude;
    double phase = 0.0;

    void feed (QuiroEQProcessor& p, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Feeds blocks of at most 512 samples. The last one is shorter when the total is not a
        // multiple, so exactly numSamples reach the processor.
        for (int done = 0; done < numSamples; done += 512)
        {
            const auto n = juce::jmin (512, numSamples - done);
            // The buffer is refilled below, so old contents need not be kept, and a shorter last
            // block reuses the memory.
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto s = amplitude * (float) std::sin (phase);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
                phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
            }
            p.processBlock (buffer, midi);
        }
    }
};

// Spreads 512 display points logarithmically over 16 to 22000 Hz and truncates each to a bin of a
// 2048-point frame. At 48 kHz the last point reads bin 938; at 8 kHz it would be 5632 and is
// limited to 1023.
int binOf (int point, double sampleRate)
{
    const auto f = 16.0f * std::pow (1375.0f, (float) point / 511.0f);
    return juce::jlimit (0, 1023, (int) (f / (float) sampleRate * 2048.0f));
}

// The display tilt in dB: 1.5 dB per octave around 1 kHz, limited to between -1 and 6. So 2 kHz
// gets 1.5, 16 kHz gets the full 6, and 500 Hz would get -1.5 but is held at -1.
double tiltAt (int point)
{
    const auto f = 16.0 * std::pow (1375.0, point / 511.0);
    return juce::jlimit (-1.0, 6.0, 1.5 * std::log2 (std::max (f, 80.0) / 1000.0));
}
} // namespace

TEST_F (QuiroEQEditorTest, SpectrumOfABinCentredSineRisesByHalvesAndFallsSlowly)
{
    constexpr double rate = 48000.0;
    processor.prepareToPlay (rate, 512);
    openEditor();

    // Bin 43 of 2048 at 48 kHz: a full-scale sine there peaks at 1024 after the window.
    SineFeed sine{43.0 * rate / 2048.0, rate, 1.0f};

    // Half a frame changes nothing.
    sine.feed (processor, 1024);
    // A frame needs 2048 samples. With 1024 the update has nothing complete to show, and the floor
    // must remain.
    editor->updateAnalyzer();
    for (auto level : editor->getDisplaySpectrum())
        ASSERT_EQ (level, -78.0f);

    std::vector<int> nearPoints, farPoints;
    // Points within four bins of the sine are expected to read its full peak. Those five to forty
    // bins away go into neither list, because the window spreads some of the sine into them.
    for (int j = 0; j < 512; ++j)
    {
        const auto bin = binOf (j, rate);
        if (std::abs (bin - 43) <= 4)
            nearPoints.push_back (j);
        else if (std::abs (bin - 43) > 40)
            farPoints.push_back (j);
    }
    // With an empty list the loops below would pass without checking anything.
    ASSERT_FALSE (nearPoints.empty());

    // Each full frame takes 55 % of the remaining rise towards +8 dB plus the tilt.
    std::vector<double> expected (512, -78.0);
    sine.feed (processor, 1024);
    // With no tilt the first frame would go from -78 to -78 + 0.55 * 86 = -30.7, and the second to
    // about -9.4. The expected values are carried forward in the same way, so an error in one
    // frame shows in the later ones too.
    for (int frame = 1; frame <= 4; ++frame)
    {
        editor->updateAnalyzer();

        for (int j : nearPoints)
        {
            auto& e = expected[(size_t) j];
            e += 0.55 * (8.0 + tiltAt (j) - e);
            ASSERT_NEAR (editor->getDisplaySpectrum()[(size_t) j], e, 0.05) << "point " << j << " frame " << frame;
        }

        // The next frame arrives in two reads of 1024.
        if (frame < 4)
        {
            sine.feed (processor, 2048);
            // Takes the first 1024 samples only. The update at the top of the loop reads the rest
            // and completes the frame, so each round advances the display once.
            editor->updateAnalyzer();
        }
    }

    // Far from the sine the level stays far below it.
    for (int j : farPoints)
        EXPECT_LT (editor->getDisplaySpectrum()[(size_t) j], -30.0f) << j;

    // Silence: every point falls by 0.35 dB per frame, no faster.
    auto before = editor->getDisplaySpectrum();
    SineFeed silence{1000.0, rate, 0.0f};
    for (int frame = 1; frame <= 3; ++frame)
    {
        // 2048 samples of silence need two updates to be read, which together make one frame and
        // one step of the fall.
        silence.feed (processor, 2048);
        editor->updateAnalyzer();
        editor->updateAnalyzer();
        for (int j : nearPoints)
            ASSERT_NEAR (editor->getDisplaySpectrum()[(size_t) j], before[(size_t) j] - 0.35f * (float) frame, 1.0e-4) << j;
    }

    // Without new samples the display keeps its state.
    before = editor->getDisplaySpectrum();
    editor->updateAnalyzer();
    // An exact comparison: without a complete new frame neither the rise nor the fall may be
    // applied again.
    EXPECT_EQ (editor->getDisplaySpectrum(), before);
}

TEST_F (QuiroEQEditorTest, SpectrumReadsNothingWhileNoEditorIsOpen)
{
    processor.prepareToPlay (48000.0, 512);
    SineFeed sine{1000.0, 48000.0, 1.0f};
    // Enough for four whole frames. If the processor stored samples without an open editor, the
    // two updates below would complete a frame and lift the spectrum off its floor.
    sine.feed (processor, 8192);

    openEditor();
    editor->updateAnalyzer();
    editor->updateAnalyzer();
    for (auto level : editor->getDisplaySpectrum())
        ASSERT_EQ (level, -78.0f);
}

// Calls the spectrum functions directly with made-up bin magnitudes, so no processor, editor or
// audio is needed.
TEST (QuiroEQSpectrumTargets, MapPointsToClampedBinsWithTheirTilt)
{
    std::array<float, 2048> bins{};
    std::array<float, 512> targets{};

    // Digital silence: the floor everywhere.
    QuiroEQSpectrum::computeTargets (bins.data(), 48000.0f, targets);
    // The target floor of -84 lies below the -78 at which the display starts and where the graph
    // ends.
    for (auto t : targets)
        ASSERT_EQ (t, -84.0f);

    // One loud bin at the top of the range at 8 kHz: every point above 4 kHz
    // reads the clamped top bin; points far below it see silence.
    bins[1023] = 1024.0f;
    // At 8 kHz, 4000 Hz corresponds to 4000 / 8000 * 2048 = 1024, one past the last bin, so points
    // from there on are limited to 1023.
    QuiroEQSpectrum::computeTargets (bins.data(), 8000.0f, targets);
    for (int j = 0; j < 512; ++j)
    {
        const auto f = 16.0 * std::pow (1375.0, j / 511.0);
        if (f >= 4000.0)
        {
            EXPECT_NEAR (targets[(size_t) j], 8.0 + tiltAt (j), 1.0e-3) << j;
        }
        else if (binOf (j, 8000.0) < 1019)
        {
            // Points are checked for silence only up to bin 1018, because a point also picks up
            // bins close to its own. Those at bins 1019 to 1023 below 4 kHz are left unchecked.
            EXPECT_EQ (targets[(size_t) j], -84.0f) << j;
        }
    }

    // A quiet bin 50 dB below the peak gets a partial tilt, 60 dB below none.
    bins = {};
    // The loudest bin is the reference for the two quiet ones. All three lie far enough apart not
    // to fall within each other's reach.
    bins[10] = 1024.0f;
    bins[600] = 1024.0f * std::pow (10.0f, -50.0f / 20.0f);
    bins[900] = 1024.0f * std::pow (10.0f, -60.0f / 20.0f);
    QuiroEQSpectrum::computeTargets (bins.data(), 48000.0f, targets);
    for (int j = 0; j < 512; ++j)
    {
        const auto bin = binOf (j, 48000.0);
        if (bin == 600)
        {
            // At 50 dB down the tilt counts with a weight of 8/18. Bin 600 is near 14 kHz with a
            // tilt of about 5.7 dB, so the target is roughly -42 + 2.5 = -39.5.
            EXPECT_NEAR (targets[(size_t) j], -50.0 + 8.0 + tiltAt (j) * 8.0 / 18.0, 1.0e-3) << j;
        }
        if (bin == 900)
        {
            EXPECT_NEAR (targets[(size_t) j], -60.0 + 8.0, 1.0e-3) << j;
        }
    }

    // Smoothing: 55 % of a rise, at most 0.35 dB of a fall.
    EXPECT_FLOAT_EQ (QuiroEQSpectrum::smoothTowards (-78.0f, 8.0f), -78.0f + 0.55f * 86.0f);
    // The target is 74 dB lower, yet one step falls by 0.35 dB only.
    EXPECT_FLOAT_EQ (QuiroEQSpectrum::smoothTowards (-10.0f, -84.0f), -10.35f);
    // The remaining fall of 0.2 dB is smaller than the limit, so the target is reached exactly and
    // not overshot.
    EXPECT_FLOAT_EQ (QuiroEQSpectrum::smoothTowards (-10.0f, -10.2f), -10.2f);
}

//==============================================================================
TEST_F (QuiroEQEditorTest, MetersShowLevelAndTurnRedNearFullScale)
{
    openEditor();

    const juce::Colour red (0xffff6b6b), accent (0xffc6d85d), empty (0xff222932);
    // Each level is checked at two heights to show how far the bar is filled: -20 dB passes both,
    // -40 dB only the lower one, -70 dB neither. Exactly -1 dB is not yet red, and a NaN level
    // must paint an empty bar.
    const struct
    {
        float levelDb;
        juce::Colour low, middle; // at y 540 and y 495 of bars spanning 443..559
    } cases[] = {
        {-0.5f, red, red},
        {-1.0f, accent, accent},
        {-20.0f, accent, accent},
        {-40.0f, accent, empty},
        {-70.0f, empty, empty},
        {std::numeric_limits<float>::quiet_NaN(), empty, empty},
    };

    for (const auto& c : cases)
    {
        // One input channel and the opposite output channel are written, so a swap of sides or of
        // the two meters would show up as a wrong colour.
        processor.inputLevelDb[0].store (c.levelDb);
        processor.outputLevelDb[1].store (c.levelDb);
        // The levels are read while painting; no message runs between the store and this call.
        const auto image = paintEditor();

        // The left bar of IN and the right bar of OUT.
        for (int x : {36, 943})
        {
            EXPECT_LE (kittest::channelDistance (image.getPixelAt (x, 540), c.low), 2) << c.levelDb << " at x " << x;
            EXPECT_LE (kittest::channelDistance (image.getPixelAt (x, 495), c.middle), 2) << c.levelDb << " at x " << x;
        }
    }
}

// The brightest pixel of a graph column: where the total curve crosses it.
int brightestRowInGraph (const juce::Image& image, int x)
{
    auto best = 112;
    for (int y = 112; y < 422; ++y)
        if (image.getPixelAt (x, y).getPerceivedBrightness() > image.getPixelAt (x, best).getPerceivedBrightness())
            best = y;
    return best;
}

TEST_F (QuiroEQEditorTest, CurvesAndPostSpectrumFollowTheBandsFromOnePaintToTheNext)
{
    // The band responses depend on the sample rate, so it has to be set before magnitudes are read
    // or curves painted.
    processor.prepareToPlay (48000.0, 512);
    for (int band = 0; band < 6; ++band)
        setBand (band, "on", 0.0f);
    setBand (0, "type", 0.0f);
    setBand (0, "freq", 1000.0f);
    setBand (0, "q", 1.0f);
    set ("analyzermode", 2.0f);
    openEditor();

    const auto column = [] (double frequency)
    { return juce::roundToInt (expectedX (frequency)); };
    // Takes the expected response from the processor itself, so this test checks the drawing and
    // not the filter calculation.
    const auto levelOf = [&] (int band, double frequency)
    { return 20.0 * std::log10 (processor.getBandMagnitude (band, 0, frequency)); };

    // No band on: the total curve lies at 0 dB.
    EXPECT_NEAR (brightestRowInGraph (paintEditor(), column (2500.0)), expectedY (0.0), 1.5);

    // The curves are redrawn from the band's new settings on the next paint.
    setBand (0, "on", 1.0f);
    for (auto gain : {12.0f, -12.0f})
    {
        setBand (0, "gain", gain);
        // Read again after each gain change, since the magnitude follows the current parameters.
        const auto y = expectedY (levelOf (0, 2500.0));
        EXPECT_NEAR (brightestRowInGraph (paintEditor(), column (2500.0)), y, 1.5) << gain;
    }

    // Band 6 beyond a count of 2: no part in the total curve, yet the post
    // spectrum (at its -78 floor, so drawn at -78 plus the response) carries it.
    setBand (0, "on", 0.0f);
    setBand (5, "on", 1.0f);
    setBand (5, "type", 2.0f);
    setBand (5, "freq", 1000.0f);
    setBand (5, "gain", 18.0f);
    // Index 0 shows two bands, which puts band 6 beyond the count although it is on.
    set ("bandcount", 0.0f);

    // The spectrum scale has 310 pixels for 72 dB, starting from -78 at y 422. A response of 18 dB
    // would lift the line by 77.5 pixels to 344.5, which is row 344.
    const auto postY = (int) (422.0 - 310.0 * levelOf (5, 7000.0) / 72.0); // the row holding the line's centre
    const auto background = juce::Colour (0xff222932);
    const auto withBand = paintEditor();
    EXPECT_NEAR (brightestRowInGraph (withBand, column (7000.0)), expectedY (0.0), 1.5);
    // Something clearly different from the background must be painted in that row, which is the
    // lifted post spectrum.
    EXPECT_GT (kittest::channelDistance (withBand.getPixelAt (column (7000.0), postY), background), 25);

    // With the band off the line drops back to the floor, so the same pixel must show the
    // background again. This rules out that something else was drawn there.
    setBand (5, "on", 0.0f);
    EXPECT_LE (kittest::channelDistance (paintEditor().getPixelAt (column (7000.0), postY), background), 4);
}

TEST_F (QuiroEQEditorTest, NodesShowFadedWhenOffAndOnlyWithinTheCount)
{
    set ("bandcount", 1.0f);
    setBand (1, "on", 0.0f);
    // Moves band 6 off the 0 dB line, so that its missing node cannot be confused with the total
    // curve.
    setBand (5, "gain", 12.0f);
    openEditor();

    const auto image = paintEditor();
    // Samples a point about 8.5 pixels diagonally from the centre, which is still inside the
    // node's disc but clear of its middle.
    const auto pixelBeside = [&] (int band)
    {
        const auto n = nodeOf (band);
        return image.getPixelAt (juce::roundToInt (n.x) + 6, juce::roundToInt (n.y) + 6);
    };

    EXPECT_LE (kittest::channelDistance (pixelBeside (0), QuiroEQEditor::getBandColour (0)), 3);
    // Alpha 56 of 255 is about 22 %, so the expected pixel is the band colour laid thinly over the
    // graph background.
    const auto faded = QuiroEQEditor::getBandColour (1).withAlpha ((juce::uint8) 56);
    EXPECT_LE (kittest::channelDistance (pixelBeside (1), juce::Colour (0xff222932).overlaidWith (faded)), 6);
    // Band 6 lies beyond the count of 4: no node where it would be.
    EXPECT_GT (kittest::channelDistance (pixelBeside (5), QuiroEQEditor::getBandColour (5)), 60);
}

TEST_F (QuiroEQEditorTest, SoloShadingSpansTheSoloedBandsRangeEvenPastTheGraph)
{
    // Bands and analyzer are switched off so that the row under test shows only background and
    // shading.
    for (int band = 0; band < 6; ++band)
        setBand (band, "on", 0.0f);
    set ("analyzermode", 0.0f);
    openEditor();

    const juce::Colour graph (0xff222932), panel (0xff1b2025);
    // Row 340 corresponds to about -8.5 dB.
    constexpr int row = 340; // clear of the nodes, the total curve and the gain grid

    const struct
    {
        // The shading reaches from frequency / r to frequency * r. For Q 1, r is 2 and 700 Hz
        // spans 350 to 1400 Hz. For Q 0.15, 1 / q would be 6.67 but is limited to 2.5, so r is
        // 5.657 and 20 Hz spans about 3.5 to 113 Hz.
        int band;
        float frequency, q;
        double low, high;  // the shaded range in Hz, frequency / r to frequency * r
        int pastLeftEdgeX; // a column left of the graph that the shading covers, or 0
    } cases[] = {
        {2, 700.0f, 1.0f, 350.0, 1400.0, 0},                // r = 2^(1 / q)
        {0, 20.0f, 0.15f, 20.0 / 5.656854, 113.137085, 30}, // 1 / q limited to 2.5
    };

    for (const auto& c : cases)
    {
        setBand (c.band, "freq", c.frequency);
        setBand (c.band, "q", c.q);
        // The solo parameter counts bands from one, hence the added 1.
        set ("solo", (float) (c.band + 1));
        const auto image = paintEditor();

        const auto shadedOver = [&] (juce::Colour under)
        { return under.overlaidWith (QuiroEQEditor::getBandColour (c.band).withAlpha (0.09f)); };
        // Compares one pixel of the test row with an expected colour, allowing a small difference
        // for the rounding in blending.
        const auto near = [&] (int x, juce::Colour expected)
        { return kittest::channelDistance (image.getPixelAt (x, row), expected) <= 3; };

        const auto left = juce::roundToInt (expectedX (c.low));
        const auto right = juce::roundToInt (expectedX (c.high));
        // In the second case the lower end of 3.5 Hz falls far left of the image, so there is no
        // left edge to look at.
        if (left > 45)
        {
            EXPECT_TRUE (near (left + 3, shadedOver (graph))) << c.band;
            EXPECT_TRUE (near (left - 3, graph)) << c.band;
        }
        // Three pixels to each side of the edge keep the samples clear of its soft border.
        EXPECT_TRUE (near (right - 3, shadedOver (graph))) << c.band;
        EXPECT_TRUE (near (right + 3, graph)) << c.band;
        if (c.pastLeftEdgeX > 0)
        {
            // The shading is not cut off at the graph's left edge: at x 30 it must lie over the
            // panel colour.
            EXPECT_TRUE (near (c.pastLeftEdgeX, shadedOver (panel))) << c.band;
        }
    }

    set ("solo", 0.0f);
    const auto unsoloed = paintEditor();
    // Both columns were shaded in the last case, so plain colours here show that switching solo
    // off removes the shading.
    EXPECT_LE (kittest::channelDistance (unsoloed.getPixelAt (100, row), graph), 3);
    EXPECT_LE (kittest::channelDistance (unsoloed.getPixelAt (30, row), panel), 3);
}

TEST_F (QuiroEQEditorTest, WritesItsPicture)
{
    processor.prepareToPlay (48000.0, 512);

    const struct
    {
        int type;
        float frequency, gain, q;
    } bands[] = {{4, 40.0f, 0.0f, 0.7f}, {1, 120.0f, 3.0f, 0.7f}, {0, 400.0f, -4.0f, 1.2f}, {0, 1800.0f, 3.5f, 0.9f}, {0, 5200.0f, -2.5f, 2.0f}, {2, 11000.0f, 4.0f, 0.7f}};
    for (int b = 0; b < 6; ++b)
    {
        setBand (b, "type", (float) bands[b].type);
        setBand (b, "freq", bands[b].frequency);
        setBand (b, "gain", bands[b].gain);
        setBand (b, "q", bands[b].q);
    }
    set ("analyzermode", 3.0f);
    // Band 4 is soloed by number and selected below as index 3. They are the same band, so the
    // selection leaves the solo value as it is.
    set ("solo", 4.0f);

    openEditor();
    editor->selectBand (3);

    // A few harmonics with a little noise, enough frames for the rise.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // Each round feeds 4 * 512 = 2048 samples, one whole frame. After ten frames less than 0.1 %
    // of the rise is left, so the picture shows a settled spectrum.
    for (int frame = 0; frame < 10; ++frame)
    {
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 512; ++i)
            {
                auto s = 0.0f;
                // Eight harmonics of 110 Hz, each weaker in proportion to its number. All of them
                // derive from one running phase, so they stay locked together across blocks.
                for (int h = 1; h <= 8; ++h)
                    s += 0.02f / (float) h * (float) std::sin (phase * h);
                s += 0.004f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
                phase += juce::MathConstants<double>::twoPi * 110.0 / 48000.0;
            }
            processor.processBlock (buffer, midi);
        }
        // Two updates read the 2048 samples in halves of 1024, and the second one moves the
        // display.
        editor->updateAnalyzer();
        editor->updateAnalyzer();
    }

    // Places the hover at 523.7 Hz, so that the picture includes a frequency readout.
    editor->mouseMove (mouseEvent (*editor, {(float) expectedX (523.7), 200.0f}));
    const auto image = snapshot();
    writePng (image, "QuiroEQEditor.png");

    EXPECT_TRUE (juce::File::getCurrentWorkingDirectory().getChildFile ("QuiroEQEditor.png").existsAsFile());
    // The header and the graph are where they belong.
    EXPECT_LE (kittest::channelDistance (image.getPixelAt (5, 5), juce::Colour (0xff121416)), 1);
    // This pixel lies left of and above the graph, so it must show the panel colour.
    EXPECT_LE (kittest::channelDistance (image.getPixelAt (20, 100), juce::Colour (0xff1b2025)), 1);
}
