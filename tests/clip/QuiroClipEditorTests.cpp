/*
 * Checks the QuiroClip editor against a live processor, and separately the formulas behind its
 * displays. The ClipEditor tests open the editor through the fixture, then drive the controls, the
 * parameters or the current program and look at the other side, or compare pixels of a snapshot.
 * The QuiroClipDisplayFormulas tests need no window and compare against worked numbers. The pixel
 * test relies on the same geometry, so a change of layout touches both groups.
 */
#include "ClipTestHelpers.h"
#include "EditorTestSupport.h"
#include "QuiroClipEditor.h"
#include "QuiroClipProcessor.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <limits>
#include <thread>

using namespace editortest;

namespace
{
juce::ComboBox& presetBoxOf (juce::Component& editor)
{
    const auto boxes = childrenOfType<juce::ComboBox> (editor);
    // The function returns a reference, so ASSERT_EQ, which needs a void function, cannot be used
    // here. The exception fails the test instead of letting it go on with the wrong box.
    if (boxes.size() != 1)
        throw std::runtime_error ("expected one combo box");
    return *boxes.front();
}

// A click at a component's centre with the given modifiers and click count.
juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    return mouseEvent (component, component.getLocalBounds().getCentre().toFloat(), mods, clicks, 1.0f);
}

using ClipEditor = EditorTest<QuiroClipProcessor, QuiroClipEditor>;
} // namespace

//==============================================================================
TEST_F (ClipEditor, IsWhatTheProcessorCreatesAtItsFixedSize)
{
    // createEditor hands ownership to the caller, hence the unique_ptr; clipEditor merely points
    // into it.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* clipEditor = dynamic_cast<QuiroClipEditor*> (created.get());
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE (clipEditor, nullptr);

    expectFixedSizeInTheSeriesLook (*clipEditor, 650, 420);

    auto* lookAndFeel = dynamic_cast<VeskarControlLookAndFeel*> (&clipEditor->getLookAndFeel());
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_EQ (lookAndFeel->getAccentColour(), juce::Colour (0xffff6b6b));
}

TEST_F (ClipEditor, MonitorRingRunsOnlyWhileAnEditorIsOpen)
{
    processor.prepareToPlay (48000.0, 480);
    // 4800 samples, processed as ten blocks of 480 in each of the runs below.
    const auto loud = clipTest::makeSine (48000.0, 300.0, 0.9f, 4800);

    EXPECT_FALSE (processor.monitorActive.load());
    clipTest::process (processor, loud, {480});
    // With no editor open the signal is processed but the ring is left alone.
    EXPECT_EQ (processor.monitor.writeCount.load(), 0);

    openEditor();
    EXPECT_TRUE (processor.monitorActive.load());
    clipTest::process (processor, loud, {480});
    // One entry stands for 12 samples at 48 kHz, which is 4000 entries a second, so 4800 samples
    // add 400.
    EXPECT_EQ (processor.monitor.writeCount.load(), 4800 / 12);

    editor.reset();
    EXPECT_FALSE (processor.monitorActive.load());
    clipTest::process (processor, loud, {480});
    // The count stays at 400 after a further run, so closing the editor really stops the writing
    // and does not merely clear the flag.
    EXPECT_EQ (processor.monitor.writeCount.load(), 4800 / 12);

    // A new window starts from what the ring held.
    openEditor();
    EXPECT_TRUE (processor.monitorActive.load());
    EXPECT_EQ (processor.monitor.writeCount.load(), 4800 / 12);
}

TEST_F (ClipEditor, ControlsSitWhereTheLayoutPutsThem)
{
    openEditor();

    // In each entry the second rectangle lies under the first. In the upper pair they touch (104 +
    // 22 = 126); in the lower row the second is inset by 4, as in 80 + 4 = 84, 163 - 8 = 155 and
    // 295 + 20 + 4 = 319.
    const KnobPlace knobs[] = {
        {"DRIVE", {35, 104, 120, 22}, {35, 126, 120, 168}},
        {"CEILING", {495, 104, 120, 22}, {495, 126, 120, 168}},
        {"CHARACTER", {80, 295, 163, 20}, {84, 319, 155, 77}},
        {"MIX", {243, 295, 163, 20}, {247, 319, 155, 77}},
        {"OUTPUT", {406, 295, 163, 20}, {410, 319, 155, 77}},
    };

    // The exact counts catch a slider or label added without an entry in the table above.
    EXPECT_EQ (childrenOfType<juce::Slider> (*editor).size(), 5u);
    EXPECT_EQ (childrenOfType<juce::Label> (*editor).size(), 5u);

    expectKnobsSitAt (*editor, knobs);

    EXPECT_EQ (presetBoxOf (*editor).getBounds(), juce::Rectangle<int> (425, 30, 190, 28));
}

TEST_F (ClipEditor, KnobsAreBoundToTheirParameters)
{
    openEditor();

    // Each value lies inside its range and away from both ends, so a knob that clamps or ignores
    // it cannot pass by accident.
    const struct
    {
        const char* caption;
        const char* parameterId;
        juce::Colour fill;
        double minimum, maximum;
        double value;
        const char* text; // the parameter's own value text, without unit
    } cases[] = {
        {"DRIVE", "clip", juce::Colour (0xffff6b6b), 0.0, 24.0, 6.0, "6.0"},
        {"CEILING", "ceiling", juce::Colour (0xff66c7e8), -12.0, 0.0, -0.4, "-0.4"},
        {"CHARACTER", "shape", juce::Colour (0xff66c7e8), 0.0, 1.0, 0.35, "0.35"},
        {"MIX", "mix", juce::Colour (0xff66c7e8), 0.0, 1.0, 0.85, "0.85"},
        {"OUTPUT", "output", juce::Colour (0xff66c7e8), -18.0, 6.0, -1.0, "-1.0"},
    };

    for (const auto& c : cases)
    {
        auto& slider = knobOf (*editor, c.caption);
        auto& label = labelWithText (*editor, c.caption);
        SCOPED_TRACE (c.caption);

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 82);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), c.fill);
        // Alpha 0 means that the value box is drawn without a visible outline.
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId).getAlpha(), 0);
        EXPECT_NEAR (slider.getMinimum(), c.minimum, 1.0e-6);
        EXPECT_NEAR (slider.getMaximum(), c.maximum, 1.0e-6);

        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xff89949d));
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10.0f);
        EXPECT_TRUE (label.getFont().isBold());

        // The knob moves the parameter, host automation moves the knob.
        slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_NEAR (clipTest::rawValue (processor, c.parameterId), c.value, 1.0e-4);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), juce::String (c.text));

        auto* parameter = processor.parameters.getParameter (c.parameterId);
        // setValueNotifyingHost takes a proportion from 0 to 1, while the slider works in the
        // parameter's units. The expected value comes from the parameter itself, so the check also
        // holds for a range that is not linear.
        parameter->setValueNotifyingHost (0.5f);
        EXPECT_NEAR (slider.getValue(), parameter->convertFrom0to1 (0.5f), 1.0e-3);
    }
}

TEST_F (ClipEditor, DoubleClickOrAltClickReturnsAKnobToItsDefault)
{
    openEditor();

    // Each elsewhere value differs from its default, since a reset could not be seen from the
    // default itself. The defaults are not all 0: CEILING returns to -0.3 and MIX to 1.
    const struct
    {
        const char* caption;
        const char* parameterId;
        float elsewhere, defaultValue;
    } cases[] = {
        {"DRIVE", "clip", 12.0f, 0.0f},
        {"CEILING", "ceiling", -6.0f, -0.3f},
        {"CHARACTER", "shape", 0.7f, 0.0f},
        {"MIX", "mix", 0.25f, 1.0f},
        {"OUTPUT", "output", 3.0f, 0.0f},
    };

    const juce::ModifierKeys plainClick (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys altClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    for (const auto& c : cases)
    {
        auto& slider = knobOf (*editor, c.caption);
        SCOPED_TRACE (c.caption);

        clipTest::setParameter (processor, c.parameterId, c.elsewhere);
        // If the slider had not followed the parameter, the gestures below would start from the
        // wrong place and prove nothing.
        ASSERT_NEAR (slider.getValue(), c.elsewhere, 1.0e-4);
        slider.mouseDoubleClick (clickOn (slider, plainClick, 2));
        EXPECT_NEAR (clipTest::rawValue (processor, c.parameterId), c.defaultValue, 1.0e-4);

        // The parameter is moved away again, otherwise the alt-click would find it already at its
        // default and pass without doing anything.
        clipTest::setParameter (processor, c.parameterId, c.elsewhere);
        slider.mouseDown (clickOn (slider, altClick, 1));
        // Each press is paired with its release, so the slider's drag state is closed before the
        // next gesture begins.
        slider.mouseUp (clickOn (slider, altClick, 1));
        EXPECT_NEAR (clipTest::rawValue (processor, c.parameterId), c.defaultValue, 1.0e-4);

        // A plain click moves nothing.
        clipTest::setParameter (processor, c.parameterId, c.elsewhere);
        slider.mouseDown (clickOn (slider, plainClick, 1));
        slider.mouseUp (clickOn (slider, plainClick, 1));
        EXPECT_NEAR (clipTest::rawValue (processor, c.parameterId), c.elsewhere, 1.0e-4);
    }
}

//==============================================================================
TEST_F (ClipEditor, PresetBoxShowsTheCurrentProgramWithoutApplyingIt)
{
    // A drive of 10 dB serves as a marker: had the editor applied the selected preset on opening,
    // this value would be at risk. The listener is created after the set-up, so it counts what
    // happens from the opening onwards.
    clipTest::setParameter (processor, "clip", 10.0f);
    processor.setCurrentProgram (4);
    HostNotifications host (processor);

    openEditor();
    auto& box = presetBoxOf (*editor);

    const char* names[] = {"Transparent Peak Control", "Drum Bus", "Kick Control", "Snare Punch", "Bass Control", "Mix Bus Gentle", "Mastering Light", "Warm Clip", "Dense Clip"};
    ASSERT_EQ (box.getNumItems(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (box.getItemText (i), juce::String (names[i]));
        // Item ids start at 1 because a ComboBox reserves 0 for having nothing selected; index and
        // id therefore differ by one.
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    EXPECT_EQ (box.getSelectedItemIndex(), 4);
    EXPECT_EQ (host.changes, 0);
    EXPECT_NEAR (clipTest::rawValue (processor, "clip"), 10.0f, 1.0e-4f) << "opening applies nothing";
}

TEST_F (ClipEditor, ChoosingAPresetAppliesItWithHostNotificationAndRecordsTheProgram)
{
    openEditor();
    auto& box = presetBoxOf (*editor);
    HostNotifications host (processor);

    box.setSelectedItemIndex (8, juce::sendNotificationSync); // "Dense Clip"

    // One change for each of the five parameters in the table below. More would point to a value
    // being set twice, fewer to one the host never hears of.
    EXPECT_EQ (host.changes, 5);
    EXPECT_EQ (processor.getCurrentProgram(), 8);

    const struct
    {
        const char* caption;
        const char* parameterId;
        float value;
    } expected[] = {
        {"DRIVE", "clip", 7.0f},
        {"CEILING", "ceiling", -1.0f},
        {"CHARACTER", "shape", 0.35f},
        {"MIX", "mix", 0.85f},
        {"OUTPUT", "output", -1.0f},
    };

    for (const auto& e : expected)
    {
        EXPECT_NEAR (clipTest::rawValue (processor, e.parameterId), e.value, 1.0e-4f) << e.parameterId;
        // Reading the knobs as well shows that the preset reaches the controls and not just the
        // parameters.
        EXPECT_NEAR (knobOf (*editor, e.caption).getValue(), e.value, 1.0e-4) << e.caption;
    }

    // Moving a knob by hand leaves the box on the chosen preset.
    knobOf (*editor, "DRIVE").setValue (3.0, juce::sendNotificationSync);
    // At 50 ms a tick, 120 ms leave room for two timer runs, so a timer that wrongly reset the box
    // would have had its chance.
    kittest::pumpMessages (120);
    EXPECT_EQ (box.getSelectedItemIndex(), 8);
}

TEST_F (ClipEditor, HostProgramChangeMovesTheBoxWithinATimerTickWithoutApplyingIt)
{
    openEditor();
    auto& box = presetBoxOf (*editor);
    HostNotifications host (processor);

    // The change is made on the processor and not through the box, as when the host picks a
    // program.
    processor.setCurrentProgram (6);
    const auto elapsed = millisecondsUntilSelected (box, 6, 600);

    EXPECT_EQ (box.getSelectedItemIndex(), 6);
    // One 50 ms tick moves it; the bound leaves room for a loaded machine but
    // still fails if the box waited for anything slower than the timer.
    EXPECT_LT (elapsed, 300.0);
    EXPECT_EQ (host.changes, 0) << "following the program applies nothing";
    // The fixture starts with the drive at its default of 0, so any other value would mean that
    // the preset had been applied.
    EXPECT_NEAR (clipTest::rawValue (processor, "clip"), 0.0f, 1.0e-4f);

    // Another preset chosen in the box is applied.
    box.setSelectedItemIndex (1, juce::sendNotificationSync); // "Drum Bus"
    // Following the host must not leave the box mute: a later choice by the user still sets all
    // five parameters.
    EXPECT_EQ (host.changes, 5);
    EXPECT_NEAR (clipTest::rawValue (processor, "clip"), 5.0f, 1.0e-4f);
}

TEST_F (ClipEditor, TimerLeavesTheBoxAloneWhileItsPopupIsOpen)
{
    openEditor();
    expectTheBoxWaitsForItsMenuToClose (presetBoxOf (*editor), 7, 200, "QuiroClipPresetMenu.png");
    EXPECT_NEAR (clipTest::rawValue (processor, "clip"), 0.0f, 1.0e-4f) << "following the program applies nothing";
}

//==============================================================================
TEST_F (ClipEditor, ParentGetsTheLookAndFeelUntilTheEditorCloses)
{
    expectParentBorrowsTheLookAndFeelUntilTheEditorCloses();
    // Closing must end the monitoring as well as the loan of the look-and-feel.
    EXPECT_FALSE (processor.monitorActive.load());
}

TEST_F (ClipEditor, OpeningPaintingAndClosingWhileTheAudioThreadRuns)
{
    // The audio thread writes the ring, the meters and the clip amount and the
    // host automates, while windows open, paint and close. Run under the
    // sanitizers too: a slot read outside the ring, an attachment outliving its
    // control or a racy member shows up there.
    processor.prepareToPlay (48000.0, 256);
    clipTest::setParameter (processor, "clip", 12.0f);
    const auto loud = clipTest::makeSine (48000.0, 220.0, 0.9f, 256);

    // Atomic because this thread clears it while the audio thread reads it.
    std::atomic<bool> running{true};
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; running; ++i)
        {
            // processBlock overwrites the block with its output, so the input has to be copied in
            // afresh every time. The true argument avoids reallocating the block's memory.
            block.makeCopyOf (loud, true);
            processor.processBlock (block, midi);
            // Parameters move on every eighth block, so painting meets both steady and changing
            // values.
            if (i % 8 == 0)
                automateEveryParameter (processor, i);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    // Far on, so that the counter passes the largest int during the run.
    processor.monitor.writeCount = std::numeric_limits<int>::max() - 2000;

    openPaintAndCloseRepeatedly (20, 60, 5);

    running = false;
    // The thread uses running, loud and the processor by reference, so it must end before they go.
    // Clearing the flag has to come first, or join would wait for ever.
    audio.join();

    EXPECT_FALSE (processor.monitorActive.load());
    // Lets messages still queued run after the last window has gone, so that one reaching for a
    // deleted editor shows up within this test.
    kittest::pumpMessages (50);
}

//==============================================================================
TEST (QuiroClipDisplayFormulas, MonitorValuesMapOntoTheTrace)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Values from -1.35 to 1.35 cover y 222 to 130, with zero in the middle at 176. Finite values
    // beyond that stop at the edge, but infinity is treated like NaN and goes to the zero line,
    // not to the top.
    const struct
    {
        float value, y;
    } cases[] = {
        {1.35f, 130.0f},
        {0.0f, 176.0f},
        {-1.35f, 222.0f},
        {1.0f, 222.0f - 2.35f * 92.0f / 2.7f},  // about 141.9
        {-1.0f, 222.0f - 0.35f * 92.0f / 2.7f}, // about 210.1
        {3.0f, 130.0f},
        {-3.0f, 222.0f},
        {nan, 176.0f},
        {inf, 176.0f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (QuiroClipDisplay::monitorValueToY (c.value), c.y, 1.0e-3f) << c.value;

    // The 256 points have 255 gaps across 204 px, so a gap is 0.8 px and point 85 lies at 223 + 85
    // * 0.8 = 291.
    EXPECT_EQ (QuiroClipDisplay::traceWidth (650), 204);
    EXPECT_FLOAT_EQ (QuiroClipDisplay::traceX (0, 204), 223.0f);
    EXPECT_FLOAT_EQ (QuiroClipDisplay::traceX (255, 204), 427.0f);
    EXPECT_FLOAT_EQ (QuiroClipDisplay::traceX (85, 204), 291.0f);
}

TEST (QuiroClipDisplayFormulas, ThresholdLinesMarkWhereTheDriveStartsToClip)
{
    // y = (+-th + 1.35) x -92 / 2.7 + 222 with th = 10^(-clip / 20), truncated.
    const struct
    {
        float clipDb;
        float threshold;
        int upper, lower;
    } cases[] = {
        {0.0f, 1.0f, 141, 210},
        {6.0f, 0.501187f, 158, 193},
        {12.0f, 0.251189f, 167, 184},
        {24.0f, 0.0630957f, 173, 178},
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (QuiroClipDisplay::clipThreshold (c.clipDb), c.threshold, 1.0e-5f) << c.clipDb;
        EXPECT_EQ (QuiroClipDisplay::upperThresholdY (c.clipDb), c.upper) << c.clipDb;
        EXPECT_EQ (QuiroClipDisplay::lowerThresholdY (c.clipDb), c.lower) << c.clipDb;
    }

    // Outside the drive's range: never beyond 1, never below 0.06.
    EXPECT_FLOAT_EQ (QuiroClipDisplay::clipThreshold (-6.0f), 1.0f);
    EXPECT_FLOAT_EQ (QuiroClipDisplay::clipThreshold (30.0f), 0.06f);
    EXPECT_FLOAT_EQ (QuiroClipDisplay::clipThreshold (100.0f), 0.06f);
    EXPECT_FLOAT_EQ (QuiroClipDisplay::clipThreshold (std::numeric_limits<float>::quiet_NaN()), 0.06f);
}

TEST (QuiroClipDisplayFormulas, TraceRunsOldestFirstForAnyWriteCounter)
{
    // The slot is the sum of counter and point modulo 256, as in 1000 - 3 * 256 = 232. It has to
    // be formed without signed overflow, and a plain % would turn a negative sum into a negative
    // slot: -5 + 4 = -1 must give 255.
    const struct
    {
        int writeCount, point, slot;
    } cases[] = {
        {0, 0, 0},
        {0, 255, 255},
        {5, 0, 5},
        {5, 255, 4}, // the newest entry, written at 4
        {256, 0, 0},
        {1000, 0, 232},
        {INT_MAX, 0, 255}, // 0x7fffffff: the next entry goes to slot 255
        {INT_MAX, 1, 0},   // ... and the one after it, once the counter wraps, to 0
        {INT_MIN, 0, 0},   // the counter just past the wrap
        {INT_MIN + 3, 255, 2},
        {-1, 0, 255},
        {-5, 4, 255},
        {-5, 5, 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuiroClipDisplay::traceSlot (c.writeCount, c.point), c.slot) << c.writeCount << " " << c.point;
}

TEST (QuiroClipDisplayFormulas, TraceShowsWhatTheProcessorWroteAcrossTheCounterWrap)
{
    // At 4 kHz every sample is one entry. With the ceiling at 0 dB and no drive
    // an entry is the sample itself, and it is flagged beyond +-1.
    QuiroClipProcessor processor;
    clipTest::setParameter (processor, "ceiling", 0.0f);
    processor.prepareToPlay (4000.0, 256);
    // No editor is open to switch the ring on, so the test does it by hand.
    processor.monitorActive = true;

    // The ramp runs from -1.28 at 0 to 1.27 at 255 in steps of 0.01, so each point has a value of
    // its own and a shift by one slot is noticed. Both ends pass +-1, which exercises the flags as
    // well.
    const auto entry = [] (int i)
    { return (float) (i - 128) / 100.0f; };
    const auto ramp = clipTest::makeSignal (256, [&] (int, int i)
                                            { return entry (i); });

    // From 0 the ring fills plainly, from INT_MAX - 100 the counter wraps part of the way through,
    // and from -7 it passes zero.
    for (const int start : {0, INT_MAX - 100, -7})
    {
        processor.monitor.writeCount = start;
        clipTest::process (processor, ramp, {256});
        const auto after = processor.monitor.writeCount.load();
        // Unsigned subtraction is defined modulo 2^32, so the difference is 256 even across the
        // wrap, where the signed one would overflow.
        EXPECT_EQ ((unsigned) after - (unsigned) start, 256u) << start;

        // The 256 new entries fill the ring exactly once. The oldest slot is therefore the one the
        // next write would take, and point i must be sample i of the ramp.
        const auto snapshot = QuiroClipDisplay::readMonitor (processor.monitor, after);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_FLOAT_EQ (snapshot.values[(size_t) i], entry (i)) << start << " point " << i;
            ASSERT_EQ (snapshot.clipped[(size_t) i], std::abs (entry (i)) > 1.0f) << start << " point " << i;
        }

        // The path runs through those points, left to right.
        const auto trace = QuiroClipDisplay::makeTrace (snapshot, 204);
        juce::Path::Iterator it (trace);
        // The first element of the path is its starting point; without this step x1 and y1 would
        // hold nothing to compare.
        ASSERT_TRUE (it.next());
        EXPECT_FLOAT_EQ (it.x1, 223.0f);
        EXPECT_NEAR (it.y1, QuiroClipDisplay::monitorValueToY (-1.28f), 1.0e-4f);
        // The current position is where the path ends, the last of the 256 points: 223 + 204 =
        // 427.
        EXPECT_FLOAT_EQ (trace.getCurrentPosition().x, 427.0f);
        EXPECT_NEAR (trace.getCurrentPosition().y, QuiroClipDisplay::monitorValueToY (1.27f), 1.0e-4f);
    }
}

TEST (QuiroClipDisplayFormulas, MarkerStemRunsFromTheZeroLineToThePoint)
{
    // The stem is 2 px wide and centred on x. A point at y 140 gives a stem from 140 down to 176;
    // one at 210 lies below the zero line, so the stem starts at 176 and is 34 high. A point on
    // the line gives no height at all.
    EXPECT_EQ (QuiroClipDisplay::markerStem (300.0f, 140.0f), juce::Rectangle<float> (299.0f, 140.0f, 2.0f, 36.0f));
    EXPECT_EQ (QuiroClipDisplay::markerStem (250.5f, 210.0f), juce::Rectangle<float> (249.5f, 176.0f, 2.0f, 34.0f));
    EXPECT_TRUE (QuiroClipDisplay::markerStem (223.0f, 176.0f).isEmpty());
}

TEST (QuiroClipDisplayFormulas, PeakHoldReadsTheHeldAmountWithinItsRange)
{
    const auto red = juce::Colour (0xffff6b6b);
    const auto dim = juce::Colour (0xff89949d);

    // The colour agrees with the printed figure: 0.04 reads 0.0 and stays dim, while 0.06 reads
    // 0.1 and turns red. Amounts are held between 0 and 24 dB, and NaN counts as 0.
    const struct
    {
        float amountDb;
        const char* text;
        juce::Colour colour;
    } cases[] = {
        {0.0f, "PEAK HOLD  0.0 dB", dim},
        {0.04f, "PEAK HOLD  0.0 dB", dim},
        {0.06f, "PEAK HOLD  0.1 dB", red},
        {2.5f, "PEAK HOLD  2.5 dB", red},
        {3.0f, "PEAK HOLD  3.0 dB", red},
        {30.0f, "PEAK HOLD  24.0 dB", red},
        {-2.0f, "PEAK HOLD  0.0 dB", dim},
        {std::numeric_limits<float>::quiet_NaN(), "PEAK HOLD  0.0 dB", dim},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (QuiroClipDisplay::peakHoldText (c.amountDb), juce::String (c.text)) << c.amountDb;
        EXPECT_EQ (QuiroClipDisplay::peakHoldColour (c.amountDb), c.colour) << c.amountDb;
    }
}

TEST (QuiroClipDisplayFormulas, MetersFillFromTheBottomAndTurnRedNearFullScale)
{
    const auto red = juce::Colour (0xffff6b6b);
    const auto blue = juce::Colour (0xff66c7e8);

    // The bar's top is 262 - 150 * (level + 60) / 60, so -30 dB gives 187, and levels outside -60
    // to 0 dB stop at 262 or 112. The change to red lies above -1 dB and no higher than -0.5 dB.
    const struct
    {
        float levelDb;
        float top;
        juce::Colour colour;
    } cases[] = {
        {-60.0f, 262.0f, blue},
        {-75.0f, 262.0f, blue},
        {-30.0f, 187.0f, blue},
        {-1.0f, 262.0f - 150.0f * 59.0f / 60.0f, blue},
        {-0.5f, 262.0f - 150.0f * 59.5f / 60.0f, red},
        {0.0f, 112.0f, red},
        {4.0f, 112.0f, red},
        {std::numeric_limits<float>::quiet_NaN(), 262.0f, blue},
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (QuiroClipDisplay::meterBarTop (c.levelDb), c.top, 1.0e-3f) << c.levelDb;
        EXPECT_EQ (QuiroClipDisplay::meterColour (c.levelDb), c.colour) << c.levelDb;
    }
}

//==============================================================================
namespace
{
// Counting suits text and round dots, whose smoothed edges make a single pixel unreliable. The
// right and bottom edges of the area are excluded.
int countInArea (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isNear (image.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}
} // namespace

TEST_F (ClipEditor, DisplaysLandWhereTheFormulasPutThemAndRenderToPng)
{
    // Drive 6 dB: threshold lines at rows 158 and 193. The ring holds -0.7
    // (the trace at y 199.85) but for a burst of twenty flagged peaks at 1.2
    // shown at points 100 to 119 (x 303 to 318.2); the counter has wrapped
    // (-5), so point i shows slot (i - 5) & 255 and the burst sits in slots
    // 95 to 114. The trace is stroked over the markers, so only a burst
    // wider than the line shows its stems.
    clipTest::setParameter (processor, "clip", 6.0f);
    for (int slot = 0; slot < 256; ++slot)
        processor.monitor.peaks[(size_t) slot] = -0.7f;
    for (int slot = 95; slot < 115; ++slot)
    {
        processor.monitor.peaks[(size_t) slot] = 1.2f;
        processor.monitor.clipFlags[(size_t) slot] = true;
    }
    // The test writes the processor's display values itself and runs no audio, so nothing replaces
    // them before the snapshot.
    processor.monitor.writeCount = -5;
    processor.inputLevelDb = -30.0f;
    processor.outputLevelDb = -0.5f;
    processor.clipAmountDb = 3.0f;

    openEditor();
    const auto image = snapshot();
    EXPECT_TRUE (writePng (image, "QuiroClipEditor.png"));

    const auto red = juce::Colour (0xffff6b6b);
    const auto blue = juce::Colour (0xff66c7e8);
    const auto well = juce::Colour (0xff222932);

    // Background, panel and monitor panel.
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colour (0xff121416));
    EXPECT_EQ (image.getPixelAt (190, 100), juce::Colour (0xff1b2025));
    EXPECT_EQ (image.getPixelAt (212, 150), well);

    // Zero line and threshold lines, tinted over the well, across the trace's width only.
    EXPECT_TRUE (isNear (image.getPixelAt (260, 176), well.overlaidWith (juce::Colour (0xffeef2f3).withAlpha ((juce::uint8) 26)), 2));
    for (int row : {158, 193})
    {
        EXPECT_TRUE (isNear (image.getPixelAt (260, row), well.overlaidWith (red.withAlpha ((juce::uint8) 71)), 2)) << row;
        // Two rows above the line the bare well must show, which pins the line to its row.
        EXPECT_TRUE (isNear (image.getPixelAt (260, row - 2), well, 1)) << row;
        // The trace spans x 223 to 427, so 220 and 430 lie just outside it on either side.
        EXPECT_TRUE (isNear (image.getPixelAt (220, row), well, 1)) << row;
        EXPECT_TRUE (isNear (image.getPixelAt (430, row), well, 1)) << row;
    }

    // The trace: blue at -0.7 (mostly in row 199) away from the burst.
    EXPECT_TRUE (isNear (image.getPixelAt (260, 199), blue, 40));
    EXPECT_TRUE (isNear (image.getPixelAt (400, 199), blue, 40));

    // The burst: red stems from the zero line up to y(1.2) = 135.1 under the
    // trace's plateau, with dots on top; nothing red beside it.
    const auto peakY = 222.0f - (1.2f + 1.35f) * 92.0f / 2.7f;
    EXPECT_TRUE (isNear (image.getPixelAt (310, 160), red, 40));
    EXPECT_TRUE (isNear (image.getPixelAt (310, 172), red, 40));
    // peakY is 135.1, so the area covers rows 132 and 133, above the trace's own line, where the
    // red can come from the dots.
    EXPECT_GT (countInArea (image, {303, (int) peakY - 3, 16, 2}, red, 50), 10);
    // The threshold line crosses both areas at row 158, but its faint tint over the well brings
    // the red channel to about 96, far from 255, and is not counted.
    EXPECT_EQ (countInArea (image, {240, 130, 40, 40}, red, 50), 0);
    EXPECT_EQ (countInArea (image, {330, 130, 40, 40}, red, 50), 0);

    // Meters: IN at -30 dB half full in blue, OUT at -0.5 dB nearly full in red.
    EXPECT_TRUE (isNear (image.getPixelAt (174, 230), blue));
    EXPECT_TRUE (isNear (image.getPixelAt (174, 190), blue));
    EXPECT_TRUE (isNear (image.getPixelAt (174, 183), well));
    EXPECT_TRUE (isNear (image.getPixelAt (476, 250), red));
    EXPECT_TRUE (isNear (image.getPixelAt (476, 120), red));

    // Peak hold at 3 dB: red text in its box.
    EXPECT_GT (countInArea (image, {319, 228, 114, 24}, red, 60), 20);
}

TEST_F (ClipEditor, NonFiniteDisplayValuesDrawAsSilence)
{
    openEditor();
    // The reference is taken from the untouched processor through the same open editor, so the two
    // images can differ by nothing but the values written below.
    const auto quiet = snapshot();

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (auto& peak : processor.monitor.peaks)
        peak = nan;
    processor.inputLevelDb = nan;
    processor.outputLevelDb = std::numeric_limits<float>::infinity() * -1.0f;
    processor.clipAmountDb = nan;
    // Storing into the raw atomic bypasses the parameter's own range handling, which is how NaN
    // gets as far as the drawing code.
    processor.parameters.getRawParameterValue ("clip")->store (nan); // read as its default, 0 dB

    EXPECT_TRUE (kittest::imagesEqual (snapshot(), quiet));
}
