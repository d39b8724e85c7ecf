/*
 * Opens the delay's editor on a live processor and checks its layout, its bindings and what it
 * paints. Changes are driven from both ends: parameters are set as a host would set them, and
 * controls are set with synchronous notifications as a user would move them. Parameter writes are
 * expected at once, while button texts, enablement and the preset box follow on a timer tick, so
 * those checks wait or pump messages first. The echo bars and readout texts are tested apart,
 * through static functions of QuiroDelayDisplay that need no editor.
 */
#include "DelayTestHelpers.h"
#include "EditorTestSupport.h"
#include "QuiroDelayEditor.h"
#include "VeskarPalette.h"

#include <gtest/gtest.h>

using namespace delaytest;
using namespace editortest;

namespace
{
// The two combo boxes are told apart by item count, 13 programs against 10 divisions, so adding a
// preset or a division means changing the number here.
juce::ComboBox& presetBoxOf (juce::Component& editor)
{
    return comboWithItems (editor, 13);
}
juce::ComboBox& divisionBoxOf (juce::Component& editor)
{
    return comboWithItems (editor, 10);
}

// The sync toggle is the first toggle whatever its text says.
juce::ToggleButton& toggleAt (juce::Component& editor, std::size_t index)
{
    // Index 0 is the sync toggle, 1 ping pong and 2 sidechain. Sync cannot be looked up by text
    // because its caption switches between SYNC and FREE.
    return *childrenOfType<juce::ToggleButton> (editor).at (index);
}

using EditorFixture = EditorTest<QuiroDelayProcessor, QuiroDelayEditor>;
} // namespace

//==============================================================================
TEST_F (EditorFixture, IsTheProcessorsFixedSizeEditorWithTheSeriesLook)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<QuiroDelayEditor*> (created.get()), nullptr);
    // Destroyed before openEditor(), so this editor and the fixture's own do not exist side by
    // side.
    created.reset();

    openEditor();
    expectFixedSizeInTheSeriesLook (*editor, 820, 500);

    expectParentBorrowsTheLookAndFeelUntilTheEditorCloses();
}

TEST_F (EditorFixture, ControlsSitWhereTheLayoutPutsThem)
{
    openEditor();
    const char* captions[] = {"FEEDBACK", "LOW CUT", "HIGH CUT", "CHARACTER", "SIDECHAIN AMOUNT", "MIX", "OUTPUT", "FREE TIME"};

    ASSERT_EQ (childrenOfType<juce::Slider> (*editor).size(), 8u);
    // Columns are 93 pixels wide from x = 35, and each 85 pixel knob is inset by 4 on both sides.
    // For the last column, i = 7, the label starts at 686 and the knob at 690.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (labelWithText (*editor, captions[i]).getBounds(), juce::Rectangle<int> (35 + i * 93, 335, 93, 20)) << captions[i];
        EXPECT_EQ (knobOf (*editor, captions[i]).getBounds(), juce::Rectangle<int> (39 + i * 93, 359, 85, 102)) << captions[i];
    }

    EXPECT_EQ (presetBoxOf (*editor).getBounds(), juce::Rectangle<int> (585, 32, 195, 28));
    EXPECT_EQ (divisionBoxOf (*editor).getBounds(), juce::Rectangle<int> (125, 275, 150, 32));
    EXPECT_EQ (toggleAt (*editor, 0).getBounds(), juce::Rectangle<int> (35, 275, 85, 32));
    EXPECT_EQ (toggleAt (*editor, 1).getBounds(), juce::Rectangle<int> (290, 275, 120, 32));
    EXPECT_EQ (toggleAt (*editor, 2).getBounds(), juce::Rectangle<int> (420, 275, 125, 32));
    EXPECT_EQ (toggleAt (*editor, 1).getButtonText(), "PING PONG");
    EXPECT_EQ (toggleAt (*editor, 2).getButtonText(), "SIDECHAIN");
}

TEST_F (EditorFixture, KnobsAreBoundToTheirParametersAndReturnToTheirDefaults)
{
    openEditor();
    const struct
    {
        const char* caption;
        const char* parameterId;
        double defaultValue;
    } knobs[] = {
        {"FEEDBACK", "feedback", 0.35},
        {"LOW CUT", "lowcut", 100.0},
        {"HIGH CUT", "highcut", 12000.0},
        {"CHARACTER", "character", 0.0},
        {"SIDECHAIN AMOUNT", "duck", 1.0},
        {"MIX", "mix", 0.25},
        {"OUTPUT", "output", 0.0},
        {"FREE TIME", "freetime", 500.0},
    };

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.caption);
        auto& slider = knobOf (*editor, k.caption);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), k.defaultValue, 1.0e-4);

        auto* parameter = processor.parameters.getParameter (k.parameterId);
        // Parameter to slider: 0.5 is a normalised value, so the expected reading goes through the
        // parameter's own range. For feedback, 0 to 0.95 without skew, that is 0.475.
        parameter->setValueNotifyingHost (0.5f);
        EXPECT_NEAR (slider.getValue(), parameter->convertFrom0to1 (0.5f), 1.0e-3);
        // Slider to parameter, in real units. The synchronous notification makes the attachment
        // write before the next line reads.
        slider.setValue (k.defaultValue, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (processor, k.parameterId), k.defaultValue, 1.0e-3);
    }

    // A typed value goes through the attachment too.
    auto& feedback = knobOf (*editor, "FEEDBACK");
    // The slider's text box is a child Label, and setting its text with a notification acts like
    // committing a typed value.
    childrenOfType<juce::Label> (feedback).at (0)->setText ("0.8", juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (processor, "feedback"), 0.8f, 1.0e-4f);
}

TEST_F (EditorFixture, SyncSwitchTradesTheDivisionBoxForTheFreeTimeKnob)
{
    openEditor();
    auto& sync = toggleAt (*editor, 0);
    auto& division = divisionBoxOf (*editor);
    auto& freeTime = knobOf (*editor, "FREE TIME");

    // Until the first tick both are enabled, whatever the mode.
    EXPECT_EQ (sync.getButtonText(), "SYNC");
    EXPECT_TRUE (division.isEnabled());
    EXPECT_TRUE (freeTime.isEnabled());

    // The first tick applies the mode. Sync is on by default, so the free time knob is the one
    // that goes grey.
    waitUntil ([&]
               { return ! freeTime.isEnabled(); },
               500);
    EXPECT_TRUE (division.isEnabled());
    EXPECT_FALSE (freeTime.isEnabled());
    EXPECT_EQ (division.getText(), "1/4");

    setParameter (processor, "syncmode", 0.0f); // as the host would
    const auto elapsed = millisecondsUntil ([&]
                                            { return sync.getButtonText() == "FREE"; },
                                            500);
    EXPECT_LT (elapsed, 250.0); // one 50 ms tick, with room for a busy machine
    EXPECT_FALSE (sync.getToggleState());
    EXPECT_FALSE (division.isEnabled());
    EXPECT_TRUE (freeTime.isEnabled());
    EXPECT_TRUE (labelWithText (*editor, "FREE TIME").isEnabled());

    // The parameter changes at once through the attachment, but the caption and the enabled states
    // only follow on a later tick, hence the wait before the division box is checked.
    sync.setToggleState (true, juce::sendNotificationSync); // as a click would
    EXPECT_EQ (parameterValue (processor, "syncmode"), 1.0f);
    waitUntil ([&]
               { return sync.getButtonText() == "SYNC"; },
               500);
    EXPECT_TRUE (division.isEnabled());

    // Item ids start at 1 and choice indices at 0, so id 10 is index 9, "1/1".
    division.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "division"), 9.0f);
}

//==============================================================================
TEST_F (EditorFixture, PresetBoxAppliesAChoiceAndFollowsTheHostsProgramWithoutApplyingIt)
{
    // Set before the editor exists, so the box has to pick up the current program when it opens.
    // This records the index only and leaves the parameters at their defaults.
    processor.setCurrentProgram (3);
    openEditor();
    auto& box = presetBoxOf (*editor);
    expectListsThePrograms (box, processor, 13);
    EXPECT_EQ (box.getSelectedItemIndex(), 3);

    HostNotifications host (processor);

    box.setSelectedItemIndex (12, juce::sendNotificationSync); // "Long Throw"
    // One change for each of the eleven values a preset holds. All eleven of Long Throw's differ
    // from the defaults, so the count does not depend on how unchanged values are reported.
    EXPECT_EQ (host.changes, 11);
    EXPECT_EQ (processor.getCurrentProgram(), 12);
    EXPECT_TRUE (toggleAt (*editor, 2).getToggleState());
    EXPECT_NEAR (knobOf (*editor, "SIDECHAIN AMOUNT").getValue(), 0.75, 1.0e-6);
    EXPECT_EQ (divisionBoxOf (*editor).getText(), "1/2");

    host.changes = 0;
    box.setSelectedItemIndex (12, juce::sendNotificationSync); // already shown
    EXPECT_EQ (host.changes, 0);

    // A host program change moves the index and the box but writes no parameter, so feedback keeps
    // 0.68 although preset 7 has 0.10.
    processor.setCurrentProgram (7);
    EXPECT_TRUE (waitUntilSelected (box, 7, 500));
    EXPECT_EQ (host.changes, 0);
    EXPECT_NEAR (parameterValue (processor, "feedback"), 0.68f, 1.0e-4f); // still Long Throw's

    // The box already shows 7, so selecting it again sends no change and the preset stays
    // unapplied. Going to 0 is a real change and applies it.
    box.setSelectedItemIndex (7, juce::sendNotificationSync);
    EXPECT_EQ (host.changes, 0);
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (host.changes, 11);
    EXPECT_NEAR (parameterValue (processor, "feedback"), 0.28f, 1.0e-4f);
}

TEST_F (EditorFixture, TimerLeavesThePresetBoxAloneWhileItsPopupIsOpen)
{
    openEditor();
    expectTheBoxWaitsForItsMenuToClose (presetBoxOf (*editor), 9, 150);
}

//==============================================================================
TEST (QuiroDelayEchoPicture, BarsFallWithTheFeedbackAndZigZagInPingPong)
{
    // Left edges are spaced 680 / 6 = 113.333 apart. The last bar ends at 746 + 8 = 754, which
    // leaves the same 66 pixel margin on the right of an 820 pixel width.
    const float xs[] = {66.0f, 179.333f, 292.667f, 406.0f, 519.333f, 632.667f, 746.0f};

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        // Height is feedback^i * 42 + 18. With no feedback the first bar still gets 0^0 = 1 and
        // stands 60 high, while the others drop to the minimum of 18.
        const auto none = QuiroDelayDisplay::echoBar (i, 0.0f, false, 820);
        EXPECT_FLOAT_EQ (none.bounds.getHeight(), i == 0 ? 60.0f : 18.0f);
        EXPECT_EQ (none.alpha, i == 0 ? 242 : 64);
        EXPECT_NEAR (none.bounds.getX(), xs[i], 1.0e-3f);
        EXPECT_FLOAT_EQ (none.bounds.getWidth(), 8.0f);
        EXPECT_FLOAT_EQ (none.bounds.getCentreY(), 177.5f);

        const auto bouncing = QuiroDelayDisplay::echoBar (i, 0.95f, true, 820);
        // Ping pong pushes odd bars down by 36 pixels, from 177.5 to 213.5; even bars keep the
        // centre line.
        EXPECT_FLOAT_EQ (bouncing.bounds.getCentreY(), i % 2 == 1 ? 213.5f : 177.5f);
        EXPECT_NEAR (bouncing.bounds.getHeight(), std::pow (0.95f, (float) i) * 42.0f + 18.0f, 1.0e-4f);
    }

    // 0.95^6 is about 0.735, giving 0.735 * 42 + 18 = 48.9. The alpha of 195 lies at the same
    // fraction between 64 and 242.
    EXPECT_NEAR (QuiroDelayDisplay::echoBar (6, 0.95f, false, 820).bounds.getHeight(), 49.0f, 0.5f);
    EXPECT_EQ (QuiroDelayDisplay::echoBar (6, 0.95f, false, 820).alpha, 195);
}

TEST (QuiroDelayReadouts, TempoTimeAndModeTexts)
{
    EXPECT_EQ (QuiroDelayDisplay::tempoText (120.0f), "HOST  120.0 BPM");
    EXPECT_EQ (QuiroDelayDisplay::tempoText (87.26f), "HOST  87.3 BPM");

    const struct
    {
        float ms;
        const char* text;
    } times[] = {{500.0f, "500 ms"}, {12000.0f, "12000 ms"}, {1000.0f / 6.0f, "166.667 ms"}, {1.0f, "1 ms"}};
    // At most three decimals are shown and trailing zeros are dropped: 1000 / 6 becomes 166.667,
    // while 500 stays a whole number.
    for (const auto& t : times)
        EXPECT_EQ (QuiroDelayDisplay::delayTimeText (t.ms), t.text);

    EXPECT_EQ (QuiroDelayDisplay::modeText (true, true), "SYNCED PING PONG");
    EXPECT_EQ (QuiroDelayDisplay::modeText (true, false), "SYNCED MONO");
    EXPECT_EQ (QuiroDelayDisplay::modeText (false, true), "FREE PING PONG");
    EXPECT_EQ (QuiroDelayDisplay::modeText (false, false), "FREE MONO");
}

TEST_F (EditorFixture, PaintsTheEchoesAndReadoutsTheProcessorPublishes)
{
    // At 20 BPM a beat lasts 3000 ms, so division 9 with its four beats gives the 12000 ms
    // expected below. The time is published while a block is processed, so process() has to run
    // before the check.
    TestPlayHead slow (20.0);
    processor.setPlayHead (&slow);
    setParameter (processor, "division", 9.0f);
    setParameter (processor, "feedback", 0.95f);
    setParameter (processor, "pingpong", 1.0f);
    processor.prepareToPlay (48000.0, 512);
    process (processor, silence (2, 512), 512);
    EXPECT_EQ (processor.delayTimeMs.load(), 12000.0f);

    openEditor();
    // Long enough for the 50 ms timer to tick before the snapshot is taken.
    kittest::pumpMessages (120);
    const auto image = snapshot();
    EXPECT_TRUE (writePng (image, "QuiroDelayEditor.png"));

    // The first bar in full accent over the display panel; the second one
    // hangs 36 pixels lower.
    EXPECT_GT (image.getPixelAt (70, 177).getGreen(), 190);
    // Bar 1 spans x 179 to 187 and is 57.9 high around 213.5, so it starts near y = 184: row 213
    // hits it and row 160 is bare panel. Bar 2 is centred on 177.5 and reaches up to about 149, so
    // row 160 hits that one.
    EXPECT_NE (image.getPixelAt (183, 213), paletteControl);
    EXPECT_EQ (image.getPixelAt (183, 160), paletteControl);
    EXPECT_NE (image.getPixelAt (296, 160), paletteControl); // even bars stay up
}
