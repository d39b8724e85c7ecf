/*
 * Checks the compressor's editor against its processor: control layout, two-way parameter binding,
 * preset selection, look-and-feel lifetime and drawn pixels. The fixture tests open an editor on
 * the fixture's processor, act on one side and read the result on the other. The plain tests call
 * the display formulas with hand-worked numbers and need no editor. The snapshot tests then use
 * those formulas to predict where pixels land, so an error in a formula should show in the plain
 * tests first. Controls are looked up by caption, text or item count, so changing one of these
 * breaks the lookup too.
 */
#include "EditorTestSupport.h"
#include "ProcessorRunning.h"
#include "QuiroCompEditor.h"
#include "QuiroCompProcessor.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace editortest;

namespace
{
// The two combo boxes are told apart by their number of items, so adding a preset or a mode means
// changing the count passed here or below.
juce::ComboBox& presetBoxOf (juce::Component& editor)
{
    return comboWithItems (editor, 10);
}
juce::ComboBox& modeBoxOf (juce::Component& editor)
{
    return comboWithItems (editor, 2);
}

using processortest::parameterValue;

using EditorFixture = EditorTest<QuiroCompProcessor, QuiroCompEditor>;
} // namespace

//==============================================================================
TEST_F (EditorFixture, IsTheEditorTheProcessorCreates)
{
    // createEditor() hands over a raw pointer that the caller owns. The unique_ptr deletes the
    // editor at the end of the test body, while the fixture's processor still exists.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    // dynamic_cast turns a null pointer into null, so this one check covers both a missing editor
    // and one of another type.
    EXPECT_NE (dynamic_cast<QuiroCompEditor*> (created.get()), nullptr);
}

TEST_F (EditorFixture, FixedSizeWithoutResizer)
{
    openEditor();

    expectFixedSizeInTheSeriesLook (*editor, 900, 570);
}

TEST_F (EditorFixture, ControlsSitWhereTheLayoutPutsThem)
{
    openEditor();

    // The lower row steps by 118 px: RATIO starts at x = 35 and TRIM, six places on, at 35 + 6 *
    // 118 = 743. In that row the second rectangle starts 4 px further in than the first and is 8
    // px narrower (118 - 8 = 110).
    const KnobPlace knobs[] = {
        {"THRESHOLD", {28, 112, 100, 20}, {31, 135, 94, 204}},
        {"MAKEUP", {768, 112, 100, 20}, {771, 135, 94, 204}},
        {"RATIO", {35, 390, 118, 20}, {39, 414, 110, 88}},
        {"ATTACK", {153, 390, 118, 20}, {157, 414, 110, 88}},
        {"RELEASE", {271, 390, 118, 20}, {275, 414, 110, 88}},
        {"CHARACTER", {389, 390, 118, 20}, {393, 414, 110, 88}},
        {"SC HPF", {507, 390, 118, 20}, {511, 414, 110, 88}},
        {"MIX", {625, 390, 118, 20}, {629, 414, 110, 88}},
        {"TRIM", {743, 390, 118, 20}, {747, 414, 110, 88}},
    };

    // The table has nine rows. A knob added to the editor without a row here would pass the
    // position checks, but it fails this count.
    EXPECT_EQ (childrenOfType<juce::Slider> (*editor).size(), 9u);

    expectKnobsSitAt (*editor, knobs);

    EXPECT_EQ (presetBoxOf (*editor).getBounds(), juce::Rectangle<int> (655, 28, 205, 30));
    // The three controls of the bottom row touch: 150 + 150 = 300 and 300 + 150 = 450.
    EXPECT_EQ (modeBoxOf (*editor).getBounds(), juce::Rectangle<int> (150, 515, 150, 30));
    EXPECT_EQ (toggleWithText (*editor, "AUTO RELEASE").getBounds(), juce::Rectangle<int> (300, 515, 150, 30));
    EXPECT_EQ (toggleWithText (*editor, "PEAK LIMIT").getBounds(), juce::Rectangle<int> (450, 515, 150, 30));
}

TEST_F (EditorFixture, KnobsAreBoundToTheirParametersAndReturnToTheirDefaults)
{
    openEditor();

    // Defaults and limits are in the parameters' own units (dB, ms, Hz), not in the normalised 0
    // to 1 that setValueNotifyingHost() takes.
    const struct
    {
        const char* caption;
        const char* parameterId;
        double defaultValue;
        double minimum, maximum;
    } cases[] = {
        {"THRESHOLD", "threshold", -18.0, -60.0, 0.0},
        {"RATIO", "ratio", 2.0, 0.5, 20.0},
        {"ATTACK", "attack", 12.0, 0.1, 200.0},
        {"RELEASE", "release", 220.0, 20.0, 2000.0},
        {"MAKEUP", "makeup", 0.0, 0.0, 18.0},
        {"MIX", "mix", 1.0, 0.0, 1.0},
        {"TRIM", "trim", 0.0, -18.0, 18.0},
        {"CHARACTER", "character", 0.0, 0.0, 1.0},
        {"SC HPF", "schpf", 0.0, 0.0, 500.0},
    };

    for (const auto& c : cases)
    {
        auto& slider = knobOf (*editor, c.caption);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << c.caption;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << c.caption;
        EXPECT_TRUE (slider.isTextBoxEditable()) << c.caption;
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled()) << c.caption;
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), c.defaultValue, 1.0e-4) << c.caption;
        // The parameter ranges are floats and the slider works in doubles. ATTACK's 0.1f widens to
        // about 0.1000000015, so the limits are compared with a tolerance.
        EXPECT_NEAR (slider.getMinimum(), c.minimum, 1.0e-6) << c.caption;
        EXPECT_NEAR (slider.getMaximum(), c.maximum, 1.0e-6) << c.caption;

        // Host automation moves the knob, and the knob moves the parameter.
        auto* parameter = processor.parameters.getParameter (c.parameterId);
        // Half of the normalised range is -30 dB for the threshold, but not the midpoint for a
        // skewed range such as the ratio, so the parameter itself converts the expected value. No
        // messages are pumped before the slider is read, so the update has to arrive within this
        // call.
        parameter->setValueNotifyingHost (0.5f);
        EXPECT_NEAR (slider.getValue(), parameter->convertFrom0to1 (0.5f), 1.0e-3) << c.caption;

        // The synchronous notification runs the listeners before setValue() returns; an
        // asynchronous one would leave the parameter unchanged when the next line reads it.
        slider.setValue (c.defaultValue, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (processor, c.parameterId), c.defaultValue, 1.0e-3) << c.caption;
    }
}

TEST_F (EditorFixture, ModeBoxAndTogglesFollowTheirParametersBothWays)
{
    openEditor();
    auto& mode = modeBoxOf (*editor);
    auto& autoRelease = toggleWithText (*editor, "AUTO RELEASE");
    auto& peakLimit = toggleWithText (*editor, "PEAK LIMIT");

    EXPECT_EQ (mode.getItemText (0), "ELECTRO");
    EXPECT_EQ (mode.getItemText (1), "OPTO");
    // JUCE keeps combo box id 0 for "nothing selected", so ids are one more than the choice index:
    // id 1 is index 0, and choosing id 2 below has to leave the parameter at 1.
    EXPECT_EQ (mode.getSelectedId(), 1);

    mode.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "mode"), 1.0f);

    // With two choices, the normalised values 0 and 1 are also the indices 0 and 1, so no
    // conversion is needed.
    processor.parameters.getParameter ("mode")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (mode.getSelectedId(), 1);

    // AUTO RELEASE is driven from its button and PEAK LIMIT from its parameter, so between them
    // the toggles cover both directions.
    autoRelease.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "auto"), 1.0f);

    processor.parameters.getParameter ("limit")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (peakLimit.getToggleState());
}

//==============================================================================
TEST_F (EditorFixture, PresetBoxListsThePresetsAndShowsTheCurrentProgram)
{
    // The program is set before the editor exists. The box therefore has to start from the stored
    // program, since no change happens while it is open.
    processor.setCurrentProgram (3);
    openEditor();
    auto& box = presetBoxOf (*editor);

    expectListsThePrograms (box, processor, 10);

    EXPECT_EQ (box.getSelectedItemIndex(), 3);
}

TEST_F (EditorFixture, ChoosingAPresetAppliesItWithHostNotificationAndRecordsTheProgram)
{
    openEditor();
    auto& box = presetBoxOf (*editor);
    // Counting starts after the editor has opened, so notifications from opening it can't add to
    // the ten expected below.
    HostNotifications host (processor);

    box.setSelectedItemIndex (5, juce::sendNotificationSync); // "Parallel Crush"

    // A preset holds ten of the thirteen parameters and sends one notification for each.
    // Character, peak limit and the sidechain filter stay out of it.
    EXPECT_EQ (host.changes, 10);
    EXPECT_EQ (processor.currentProgram.load(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_NEAR (parameterValue (processor, "threshold"), -28.0f, 1.0e-4f);
    EXPECT_NEAR (parameterValue (processor, "ratio"), 8.0f, 1.0e-3f);
    EXPECT_NEAR (parameterValue (processor, "makeup"), 5.0f, 1.0e-4f);
    EXPECT_EQ (parameterValue (processor, "warm"), 1.0f) << "warm has no control but is part of the preset";
    // This preset has mode 0, which the box shows as id 1.
    EXPECT_EQ (modeBoxOf (*editor).getSelectedId(), 1);

    // Choosing what the box already shows sends nothing.
    host.changes = 0;
    box.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (host.changes, 0);
}

TEST_F (EditorFixture, HostProgramChangeMovesTheBoxWithinATimerTickWithoutApplyingIt)
{
    openEditor();
    auto& box = presetBoxOf (*editor);
    HostNotifications host (processor);

    processor.setCurrentProgram (7);
    const auto elapsed = millisecondsUntilSelected (box, 7, 500);

    EXPECT_EQ (box.getSelectedItemIndex(), 7);
    // One 33 ms tick moves it; the bound leaves room for a loaded CI machine
    // but still fails if the box waited for anything slower than the timer.
    EXPECT_LT (elapsed, 250.0);
    EXPECT_EQ (host.changes, 0) << "following the program applies nothing";
    // Preset 7 would have set -8 dB. The default of -18 dB shows that only the program index
    // moved.
    EXPECT_NEAR (parameterValue (processor, "threshold"), -18.0f, 1.0e-4f);

    // The name now shown can't be applied by choosing it again; another one can.
    box.setSelectedItemIndex (7, juce::sendNotificationSync);
    EXPECT_EQ (host.changes, 0);
    box.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (host.changes, 10);
    // -16 dB is the threshold of preset 2, so the box applied the preset chosen last and not the
    // program it had been following.
    EXPECT_NEAR (parameterValue (processor, "threshold"), -16.0f, 1.0e-4f);

    // A program outside the table shows no selection.
    processor.currentProgram = 12;
    // The 12 was stored straight into the atomic because setCurrentProgram() ignores an index
    // outside 0 to 9. The editor has to notice it by itself, hence the wait; -1 is JUCE's item
    // index for no selection.
    waitUntilSelected (box, -1, 500);
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
}

TEST_F (EditorFixture, TimerLeavesTheBoxAloneWhileItsPopupIsOpen)
{
    openEditor();
    expectTheBoxWaitsForItsMenuToClose (presetBoxOf (*editor), 8, 150, "QuiroCompPresetMenu.png");
    // The threshold still has its default, so opening and closing the menu wrote no new value to
    // it.
    EXPECT_NEAR (parameterValue (processor, "threshold"), -18.0f, 1.0e-4f);
}

//==============================================================================
TEST_F (EditorFixture, ParentGetsTheLookAndFeelUntilTheEditorCloses)
{
    expectParentBorrowsTheLookAndFeelUntilTheEditorCloses();
}

TEST_F (EditorFixture, OpeningAndClosingWhileAutomatedLeavesNoDanglingListener)
{
    // Run under AddressSanitizer too: an attachment outliving its control, or a
    // control outliving the look-and-feel, shows up here as a use after free.
    std::atomic<bool> running{true};
    // The lambda borrows running and, through this, the processor, so the thread must be joined
    // before the test body ends. Destroying a std::thread that is still joinable also ends the
    // program through std::terminate().
    std::thread automation ([&]
                            {
        for (int i = 0; running; ++i)
        {
            automateEveryParameter (processor, i);
            // The value cycles through 0 to 19 dB and so goes past the 18 dB at which the
            // reduction bar is full.
            processor.gainReductionDb = (float) (i % 20);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        } });

    // This runs on the test's own thread while the other one keeps writing, so parameter changes
    // can arrive at any stage of an editor's life.
    openPaintAndCloseRepeatedly (30, 40, 3);

    // The flag has to be cleared before join(): the loop has no other way out, and join() would
    // wait for ever.
    running = false;
    automation.join();

    // Whatever the automation left queued is delivered to nobody.
    kittest::pumpMessages (50);
    // The editors are closed by now. An attachment that had stayed registered with a parameter
    // would be called here after its control was destroyed.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (0.25f);
    kittest::pumpMessages (20);
    SUCCEED();
}

//==============================================================================
TEST (QuiroCompDisplayFormulas, TransferCurveOutputLevels)
{
    // Ratios above 1 divide the excess over the threshold: -30 + 20 / 4 = -25. Ratios below 1 lift
    // levels under the threshold by (T - in) * (1 / R - 1) * 0.35. In the capped row that is 50 *
    // 1 * 0.35 = 17.5 dB, cut to 12, so -60 becomes -48. In the last row it is about 4.08 dB,
    // giving -55.92.
    const struct
    {
        float in, threshold, ratio, out;
    } cases[] = {
        {-10.0f, -30.0f, 4.0f, -25.0f}, // above the threshold: (in - T) / R
        {-30.0f, -30.0f, 4.0f, -30.0f}, // at it: unchanged (hard knee)
        {-40.0f, -30.0f, 4.0f, -40.0f}, // below it: unchanged
        {0.0f, 0.0f, 2.0f, 0.0f},       // T = 0: the diagonal
        {-20.0f, -30.0f, 1.0f, -20.0f}, // ratio 1: the diagonal
        {-50.0f, -30.0f, 0.5f, -43.0f}, // upward: 20 dB below lifts 20 x 1 x 0.35
        {-60.0f, -10.0f, 0.5f, -48.0f}, // lift capped at 12 dB
        {-5.0f, -30.0f, 0.5f, -5.0f},   // upward leaves levels above the threshold
        {-60.0f, -30.0f, 0.72f, -60.0f + 30.0f * (1.0f / 0.72f - 1.0f) * 0.35f},
    };

    // The drawn curve has a hard knee and the processor a soft one. At 10 dB over and ratio 4 the
    // drawing shows 7.5 dB of reduction, while computeTargetChangeDb() gives 5.25 dB, so expected
    // values can't be copied from one table to the other.
    for (const auto& c : cases)
        EXPECT_NEAR (QuiroCompDisplay::transferCurveOutputDb (c.in, c.threshold, c.ratio), c.out, 1.0e-4f)
            << c.in << " " << c.threshold << " " << c.ratio;
}

TEST (QuiroCompDisplayFormulas, CurveAndScalesSpanTheGraph)
{
    using namespace QuiroCompDisplay;
    // The graph is centred in the 900 px: 205 px stay free on the left and 900 - 695 = 205 on the
    // right.
    const auto graph = graphArea (900);
    EXPECT_EQ (graph, juce::Rectangle<float> (205.0f, 108.0f, 490.0f, 238.0f));

    // Both scales spread -60 to 0 dB evenly over the graph: x = 205 + (level + 60) / 60 * 490, so
    // -30 dB lands on 450 and +6 dB on 744, beyond the right edge. y grows downwards, so -60 dB is
    // the bottom edge, 108 + 238 = 346.
    EXPECT_FLOAT_EQ (levelToX (graph, -60.0f), 205.0f);
    EXPECT_FLOAT_EQ (levelToX (graph, 0.0f), 695.0f);
    EXPECT_FLOAT_EQ (levelToX (graph, -30.0f), 450.0f);
    EXPECT_FLOAT_EQ (levelToY (graph, -60.0f), 346.0f);
    EXPECT_FLOAT_EQ (levelToY (graph, 0.0f), 108.0f);
    EXPECT_FLOAT_EQ (levelToX (graph, 6.0f), 744.0f) << "not clamped";

    // With T = 0 the curve is the diagonal from bottom-left to top-right.
    const auto diagonal = makeTransferCurve (graph, 0.0f, 4.0f);
    EXPECT_NEAR (diagonal.getBounds().getX(), 205.0f, 1.0e-3f);
    EXPECT_NEAR (diagonal.getBounds().getRight(), 695.0f, 1.0e-3f);
    EXPECT_NEAR (diagonal.getBounds().getY(), 108.0f, 1.0e-3f);
    EXPECT_NEAR (diagonal.getBounds().getBottom(), 346.0f, 1.0e-3f);
    // The bounds above would also fit a bent curve. On a straight diagonal, half of the path's
    // length lies at half height, 108 + 238 / 2 = 227.
    EXPECT_NEAR (diagonal.getPointAlongPath (diagonal.getLength() * 0.5f).y, 227.0f, 0.5f);

    // Compression flattens the top: at 0 dB in, -30 + 30 / 4 = -22.5 dB out.
    const auto compressed = makeTransferCurve (graph, -30.0f, 4.0f);
    // getCurrentPosition() is the path's last point, so these two checks need the curve to be
    // built from left to right and left open.
    EXPECT_NEAR (compressed.getCurrentPosition().x, 695.0f, 1.0e-3f);
    EXPECT_NEAR (compressed.getCurrentPosition().y, levelToY (graph, -22.5f), 1.0e-3f);

    // Upward compression lifts the bottom, by at most 12 dB.
    const auto upward = makeTransferCurve (graph, -10.0f, 0.5f);
    // The left end, -60 dB, lies 50 dB below the threshold and is lifted by the full 12 dB to -48,
    // which is y = 298.4. The top stays at 108 because 0 dB is above the threshold and isn't
    // lifted.
    EXPECT_NEAR (upward.getBounds().getBottom(), levelToY (graph, -48.0f), 1.0e-3f);
    EXPECT_NEAR (upward.getBounds().getY(), 108.0f, 1.0e-3f);
}

TEST (QuiroCompDisplayFormulas, GainReductionReadoutAndBar)
{
    using namespace QuiroCompDisplay;
    // The track lies inside the graph, 18 px in from either side: 205 + 18 = 223 and 490 - 36 =
    // 454.
    const auto track = gainReductionBarTrack (graphArea (900));
    EXPECT_EQ (track, juce::Rectangle<float> (223.0f, 312.0f, 454.0f, 10.0f));

    // The bar grows leftwards from x = 677 and is full at 18 dB. For 9 dB the width is 454 * 9 /
    // 18 = 227 and the left end 677 - 227 = 450. The text puts a minus sign before the amount,
    // even at zero.
    const struct
    {
        float reductionDb;
        float fillX, fillWidth;
        const char* text;
    } cases[] = {
        {0.0f, 677.0f, 0.0f, "-0.0 dB"},
        {9.0f, 450.0f, 227.0f, "-9.0 dB"},
        {18.0f, 223.0f, 454.0f, "-18.0 dB"},
        {30.0f, 223.0f, 454.0f, "-30.0 dB"}, // the bar is full, the text tells the truth
        {12.34f, 677.0f - 454.0f * 12.34f / 18.0f, 454.0f * 12.34f / 18.0f, "-12.3 dB"},
    };

    for (const auto& c : cases)
    {
        const auto fill = gainReductionBarFill (track, c.reductionDb);
        EXPECT_NEAR (fill.getX(), c.fillX, 1.0e-3f) << c.reductionDb;
        EXPECT_NEAR (fill.getWidth(), c.fillWidth, 1.0e-3f) << c.reductionDb;
        EXPECT_FLOAT_EQ (fill.getRight(), 677.0f) << c.reductionDb;
        EXPECT_EQ (gainReductionText (c.reductionDb), juce::String (c.text)) << c.reductionDb;
    }
}

TEST (QuiroCompDisplayFormulas, SuggestedClipGainTextAndColour)
{
    using namespace QuiroCompDisplay;
    const auto green = juce::Colour (0xff63d69b);
    const auto red = juce::Colour (0xffff626a);

    // Green covers -0.75 to 0.75 dB with both ends included; red lies above and blue below. 0.75
    // and 0.76 both read "+0.8 dB" but differ in colour, so the colour must come from the value
    // and not from the rounded text.
    const struct
    {
        float gainDb;
        juce::Colour colour;
        const char* text;
    } cases[] = {
        {0.0f, green, "0.0 dB"},
        {0.75f, green, "+0.8 dB"},
        {-0.75f, green, "-0.8 dB"},
        {0.76f, red, "+0.8 dB"},
        {-0.76f, paletteBlue, "-0.8 dB"},
        {0.06f, green, "+0.1 dB"},
        {3.0f, red, "+3.0 dB"},
        {-18.0f, paletteBlue, "-18.0 dB"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (suggestedClipGainColour (c.gainDb), c.colour) << c.gainDb;
        EXPECT_EQ (suggestedClipGainText (c.gainDb), juce::String (c.text)) << c.gainDb;
    }

    // The plus sign starts above 0.05 dB: 0.06 has one in the table, 0.05 has none. The digits
    // aren't checked, as 0.05 lies on the edge between 0.0 and 0.1.
    EXPECT_FALSE (suggestedClipGainText (0.05f).startsWithChar ('+'));
}

TEST (QuiroCompDisplayFormulas, MetersAndThresholdMark)
{
    using namespace QuiroCompDisplay;
    const juce::Rectangle<float> meter (150.0f, 108.0f, 20.0f, 238.0f);

    // The fill's top is 346 - 238 * (level + 60) / 60, so -30 dB gives 227. Unlike levelToX(), it
    // is clamped at both ends: -80 dB is drawn as -60 and +6 dB as 0. The accent colour starts
    // above -3 dB, with -3 itself still blue.
    const struct
    {
        float levelDb;
        float top;
        juce::Colour colour;
    } cases[] = {
        {-60.0f, 346.0f, paletteBlue},
        {-80.0f, 346.0f, paletteBlue},
        {-30.0f, 227.0f, paletteBlue},
        {-3.0f, 346.0f - 238.0f * 57.0f / 60.0f, paletteBlue},
        {-2.9f, 346.0f - 238.0f * 57.1f / 60.0f, compAccentColour},
        {0.0f, 108.0f, compAccentColour},
        {6.0f, 108.0f, compAccentColour}, // above 0 dB the meter is simply full
    };

    for (const auto& c : cases)
    {
        const auto fill = meterFill (meter, c.levelDb);
        EXPECT_NEAR (fill.getY(), c.top, 1.0e-3f) << c.levelDb;
        EXPECT_FLOAT_EQ (fill.getBottom(), 346.0f) << c.levelDb;
        EXPECT_EQ (meterColour (c.levelDb), c.colour) << c.levelDb;
    }

    const auto graph = graphArea (900);
    // The mark is 2 px high and centred on the level, so at -60 dB it spans 345 to 347 around 346.
    // With x from 145 to 175 it sticks out 5 px on either side of the 20 px meter at 150.
    EXPECT_EQ (thresholdMark (graph, -60.0f), juce::Rectangle<float> (145.0f, 345.0f, 30.0f, 2.0f));
    EXPECT_EQ (thresholdMark (graph, 0.0f), juce::Rectangle<float> (145.0f, 107.0f, 30.0f, 2.0f));
    EXPECT_NEAR (thresholdMark (graph, -30.0f).getCentreY(), 227.0f, 1.0e-3f);
}

//==============================================================================
namespace
{
// Any pixel within the radius close to the colour.
bool colourNear (const juce::Image& image, juce::Point<float> centre, juce::Colour colour, int radius = 2)
{
    // The centre is rounded to a whole pixel first, so radius 2 searches 5 x 5 pixels. That
    // absorbs the fractional position and the soft edges of an antialiased line.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (isNear (image.getPixelAt (juce::roundToInt (centre.x) + dx, juce::roundToInt (centre.y) + dy), colour, 24))
                return true;
    return false;
}
} // namespace

TEST_F (EditorFixture, DisplaysLandWhereTheFormulasPutThemAndRenderToPng)
{
    using namespace QuiroCompDisplay;

    // setValueNotifyingHost() takes 0 to 1, so the value in dB is converted first: -25 dB is 35 /
    // 60 = 0.583 of the range. Parameters and meters are set before openEditor(), so the editor
    // starts from them.
    processor.parameters.getParameter ("threshold")->setValueNotifyingHost (processor.parameters.getParameter ("threshold")->convertTo0to1 (-25.0f));
    processor.parameters.getParameter ("ratio")->setValueNotifyingHost (processor.parameters.getParameter ("ratio")->convertTo0to1 (4.0f));
    processor.gainReductionDb = 9.0f;
    processor.inputLevelDb = -30.0f;
    processor.outputLevelDb = -2.0f;
    processor.suggestedClipGainDb = 3.0f;
    const auto threshold = parameterValue (processor, "threshold");
    const auto ratio = parameterValue (processor, "ratio");
    // This is an ASSERT because the pixel positions below are worked out for a threshold of -25
    // dB.
    ASSERT_NEAR (threshold, -25.0f, 1.0e-4f);

    openEditor();
    const auto image = snapshot();
    const auto graph = graphArea (900);

    // The image is written before the pixel checks, so it is there to look at when one of them
    // fails.
    ASSERT_TRUE (writePng (image, "QuiroCompEditor.png"));

    const auto track = paletteControl.overlaidWith (paletteBackground.withAlpha (0.85f));

    // Bar: 9 of 18 dB fills the right half of the track.
    EXPECT_TRUE (isNear (image.getPixelAt (460, 317), compAccentColour));
    EXPECT_TRUE (isNear (image.getPixelAt (600, 317), compAccentColour));
    EXPECT_TRUE (isNear (image.getPixelAt (440, 317), track));
    EXPECT_TRUE (isNear (image.getPixelAt (300, 317), track));

    // Curve: above the threshold the ratio line, below it the diagonal.
    for (float in : {-5.0f, -15.0f, -45.0f, -55.0f})
        EXPECT_TRUE (colourNear (image, {levelToX (graph, in), levelToY (graph, transferCurveOutputDb (in, threshold, ratio))}, compAccentColour))
            << in;
    // -5 dB in comes out at -25 + 20 / 4 = -20 dB. That is 15 dB or 59.5 px below the diagonal,
    // far outside the search radius of 2.
    EXPECT_FALSE (colourNear (image, {levelToX (graph, -5.0f), levelToY (graph, -5.0f)}, compAccentColour)) << "no diagonal above T";

    // Threshold line, tinted, at x = 490.
    const auto lineX = (int) levelToX (graph, threshold);
    // levelToX() gives 490.83 and the cast drops the fraction; rounding would give 491.
    EXPECT_EQ (lineX, 490);
    EXPECT_TRUE (isNear (image.getPixelAt (lineX, 280), paletteControl.overlaidWith (compAccentColour.withAlpha (0.35f)), 3));
    EXPECT_TRUE (isNear (image.getPixelAt (lineX + 2, 280), paletteControl, 3));

    // Meters: the input at -30 dB half full in blue, the output at -2 dB in the accent.
    EXPECT_TRUE (isNear (image.getPixelAt (160, 300), paletteBlue));
    EXPECT_TRUE (isNear (image.getPixelAt (160, 230), paletteBlue));
    EXPECT_TRUE (isNear (image.getPixelAt (160, 222), paletteControl));
    EXPECT_TRUE (isNear (image.getPixelAt (740, 300), compAccentColour));
    EXPECT_TRUE (isNear (image.getPixelAt (740, 120), compAccentColour));

    // Threshold mark beside the input meter at the threshold's height.
    const auto mark = thresholdMark (graph, threshold);
    // x = 146 lies on the mark (from 145) but left of the meter (from 150), so the meter's fill
    // can't be mistaken for the mark.
    EXPECT_TRUE (isNear (image.getPixelAt (146, (int) mark.getCentreY()), juce::Colour (0xffff5f65), 40));
    EXPECT_TRUE (isNear (image.getPixelAt (146, (int) mark.getCentreY() + 4), palettePanel));

    // Background and panel.
    EXPECT_EQ (image.getPixelAt (3, 3), paletteBackground);
    EXPECT_EQ (image.getPixelAt (100, 300), palettePanel);
}

TEST_F (EditorFixture, ShowsWhatTheAudioThreadPublished)
{
    using namespace QuiroCompDisplay;

    auto setParameter = [&] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setParameter ("threshold", -12.0f);
    setParameter ("ratio", 2.0f);

    // A second of a full-scale 1 kHz tone: about 4.5 dB of reduction.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // 100 blocks of 480 samples are 48000, one second. pos runs on across the blocks, so the tone
    // has no jump where they meet.
    for (int n = 0, pos = 0; n < 100; ++n)
    {
        // processBlock() works in place and leaves its output in the block, so the input has to be
        // written again each time.
        for (int i = 0; i < blockSize; ++i, ++pos)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * pos / rate));
        processor.processBlock (block, midi);
    }

    const auto reduction = processor.gainReductionDb.load();
    // Between 1 and 17 dB the bar's left end lies inside the track, clear of both ends, so the
    // scan has an edge to find. At 4.5 dB it would be 677 - 454 * 4.5 / 18 = 563.5.
    ASSERT_GT (reduction, 1.0f);
    ASSERT_LT (reduction, 17.0f);

    openEditor();
    const auto image = snapshot();
    const auto track = gainReductionBarTrack (graphArea (900));
    const auto expected = gainReductionBarFill (track, reduction);

    // The bar's left end, found along its middle row.
    int firstFilled = -1;
    // The scan stops at the first match. If nothing matches, firstFilled stays -1, which is far
    // from the expected position, and the check below fails.
    for (int x = (int) track.getX(); x < (int) track.getRight() && firstFilled < 0; ++x)
        if (isNear (image.getPixelAt (x, 317), compAccentColour, 40))
            firstFilled = x;

    EXPECT_NEAR ((float) firstFilled, expected.getX(), 2.0f);

    // The input meter's bar top at the published level.
    const juce::Rectangle<float> meter (150.0f, 108.0f, 20.0f, 238.0f);
    // No audio is processed any more, so both reads of inputLevelDb give the same level.
    const auto meterTop = meterFill (meter, processor.inputLevelDb.load()).getY();
    int firstLit = -1;
    for (int y = 108; y < 346 && firstLit < 0; ++y)
        if (isNear (image.getPixelAt (160, y), meterColour (processor.inputLevelDb.load()), 40))
            firstLit = y;

    EXPECT_NEAR ((float) firstLit, meterTop, 2.0f);
}
