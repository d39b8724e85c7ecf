// The editor: layout, preset selector, band-panel drags, and what paint draws.
#include "DeEssTestSupport.h"
#include "EditorTestSupport.h"
#include "MusicSignal.h"
#include "QuiroDeEssEditor.h"
#include "VeskarPalette.h"

#include <cstdlib>

using namespace deesstest;
using namespace editortest;

namespace
{
QuiroDeEssPresetSelector& selectorOf (juce::Component& editor)
{
    return *childrenOfType<QuiroDeEssPresetSelector> (editor).at (0);
}

// The item count tells the mode box, with WIDE and SPLIT, from the preset selector with its ten
// entries. A third mode would break this lookup.
juce::ComboBox& modeBoxOf (juce::Component& editor)
{
    return comboWithItems (editor, 2);
}

juce::MouseEvent mouseAt (juce::Component& component, float x, float y)
{
    return mouseEvent (component, {x, y}, {}, 1, juce::MouseInputSource::defaultPressure);
}

// The base supplies the processor and the editor. Every test on this fixture calls openEditor()
// before it touches editor, and drag() relies on that as well.
struct DeEssEditorFixture : EditorTest<QuiroDeEssProcessor, QuiroDeEssEditor>
{
    // A press, one drag step and the release, in editor coordinates.
    void drag (float fromX, float toX, float y = 396.0f)
    {
        // The default y of 396 is the middle of the band panel, which runs from 365 to 427. What
        // gets dragged is decided at the press, so the order of the three calls matters, and the
        // release ends the drag before the same editor is used for the next row.
        editor->mouseDown (mouseAt (*editor, fromX, y));
        editor->mouseDrag (mouseAt (*editor, toX, y));
        editor->mouseUp (mouseAt (*editor, toX, y));
    }
};
} // namespace

//==============================================================================
TEST_F (DeEssEditorFixture, KeepsItsSizeAndPutsEveryControlInPlace)
{
    // This editor is only checked for its type and is destroyed before openEditor(), so two
    // editors don't exist on one processor at once.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<QuiroDeEssEditor*> (created.get()), nullptr);
    created.reset();

    openEditor();
    expectFixedSizeInTheSeriesLook (*editor, 880, 570);

    struct Row
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Row rows[] = {
        {&selectorOf (*editor), {645, 22, 205, 28}},
        {&toggleWithText (*editor, "BYPASS"), {545, 22, 90, 28}},
        {&labelWithText (*editor, "THRESHOLD"), {80, 438, 130, 20}},
        {&knobOf (*editor, "THRESHOLD"), {80, 456, 130, 105}},
        {&labelWithText (*editor, "RANGE"), {235, 438, 130, 20}},
        {&knobOf (*editor, "RANGE"), {235, 456, 130, 105}},
        {&modeBoxOf (*editor), {400, 468, 110, 28}},
        {&toggleWithText (*editor, "AUDITION"), {525, 462, 100, 26}},
        {&toggleWithText (*editor, "LOOKAHEAD"), {525, 493, 110, 26}},
        {&labelWithText (*editor, "OUTPUT"), {690, 438, 125, 20}},
        {&knobOf (*editor, "OUTPUT"), {690, 456, 125, 105}},
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.component->getBounds(), row.bounds) << row.component->getName();

    // Knobs return to their defaults; the mode box and toggles are bound.
    for (const auto& [caption, id, defaultValue] : {std::tuple{"THRESHOLD", "threshold", -12.0f}, std::tuple{"RANGE", "range", 6.0f}, std::tuple{"OUTPUT", "output", 0.0f}})
    {
        auto& knob = knobOf (*editor, caption);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_FLOAT_EQ ((float) knob.getDoubleClickReturnValue(), defaultValue);
        // The synchronous notification makes the knob write its parameter before the next line
        // reads it. Each minimum differs from the default, for instance -30 against -12 for the
        // threshold, so a knob without a binding would fail here.
        knob.setValue (knob.getMinimum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (parameterValue (processor, id), (float) knob.getMinimum());
    }
    // Combo box IDs start at 1 while the choice parameter counts from 0, so ID 1 is WIDE and reads
    // back as 0. The default is SPLIT, value 1, so the 0 shows that the box wrote it.
    modeBoxOf (*editor).setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "mode"), 0.0f);
    toggleWithText (*editor, "LOOKAHEAD").setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "lookahead"), 1.0f);
}

TEST_F (DeEssEditorFixture, SelectorFollowsTheHostAndReappliesAChoice)
{
    openEditor();
    auto& selector = selectorOf (*editor);
    ASSERT_EQ (selector.getNumItems(), 10);
    EXPECT_EQ (selector.getItemText (7), "Podcast Voice");
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);

    // The host's program change shows within a tick and applies nothing.
    processor.setCurrentProgram (3);
    EXPECT_TRUE (waitUntil ([&]
                            { return selector.getSelectedItemIndex() == 3; },
                            500));
    // Program 3 has its low edge at 6000 Hz; the default of 4500 still standing shows that
    // following the host moved the display alone.
    EXPECT_FLOAT_EQ (parameterValue (processor, "low"), 4500.0f);

    // Choosing the shown preset in the popup applies it again.
    setParameter (processor, "low", 9000.0f);
    // popupResult takes the menu's result, which is the program index plus one: 4 means program 3,
    // and 0 is left for a menu closed without a choice.
    selector.popupResult (4);
    EXPECT_FLOAT_EQ (parameterValue (processor, "low"), 6000.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    // "Podcast Voice": WIDE through the attachment, edges moved, the rest kept.
    setParameter (processor, "output", 3.0f);
    selector.popupResult (8);
    kittest::pumpMessages (50);
    EXPECT_EQ (modeBoxOf (*editor).getSelectedId(), 1);
    EXPECT_FLOAT_EQ (parameterValue (processor, "high"), 9000.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "output"), 3.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 7);

    // A dismissal changes nothing; while the popup is open the timer waits.
    selector.popupResult (0);
    EXPECT_EQ (selector.getSelectedItemIndex(), 7);
    // The flag is set by hand to imitate an open menu; OpenPopupPausesTheSelectorUntilItCloses
    // checks the same rule with a real one.
    selector.popupOpen = true;
    processor.setCurrentProgram (2);
    kittest::pumpMessages (150);
    EXPECT_EQ (selector.getSelectedItemIndex(), 7);
    selector.popupOpen = false;
    EXPECT_TRUE (waitUntil ([&]
                            { return selector.getSelectedItemIndex() == 2; },
                            500));

    // A selection the user moved away from the synced program isn't overwritten.
    selector.setSelectedItemIndex (5, juce::dontSendNotification);
    processor.setCurrentProgram (9);
    kittest::pumpMessages (150);
    EXPECT_EQ (selector.getSelectedItemIndex(), 5);
}

TEST_F (DeEssEditorFixture, BandPanelDragsMoveTheEdgesWithinTheirLimits)
{
    openEditor();
    // The axis is logarithmic, with 2 kHz at x = 98 and 20 kHz at x = 732, so a decade takes 634
    // pixels. For 4500 Hz, log10 (4500 / 2000) = 0.352, times 634 is 223.3, plus 98 gives 321.3.
    EXPECT_NEAR (editor->frequencyToX (4500.0f), 321.3f, 0.1f);
    EXPECT_NEAR (editor->frequencyToX (11000.0f), 567.4f, 0.1f);
    // The panel spans x = 80 to 750 and so reaches 18 pixels beyond the axis on both sides. That
    // is why 90 and 745 in the rows below are inside the panel and yet off the axis.
    EXPECT_EQ (editor->getBandArea(), juce::Rectangle<float> (80.0f, 365.0f, 670.0f, 62.0f));

    struct Row
    {
        const char* name;
        float low, high, fromX, toX;
        float expectedLow, expectedHigh;
    };
    const auto x = [this] (float f)
    { return editor->frequencyToX (f); };
    // The edges keep a ratio of at least 1.08: below high = 11000 the low edge stops at 10185.2.
    // Dragging the whole band keeps its ratio, not its width in hertz, so 4000 to 8000 pushed to
    // the top becomes 10000 to 20000. In the row with both edges in reach, the press is 10 pixels
    // from the low edge and about 4 from the high one, and the low edge still wins.
    const Row rows[] = {
        {"low edge to the right stops at high / 1.08", 4500.0f, 11000.0f, x (4500.0f), 700.0f, 11000.0f / 1.08f, 11000.0f},
        {"low edge left of the axis", 4500.0f, 11000.0f, x (4500.0f), 90.0f, 2000.0f, 11000.0f},
        {"high edge to the left stops at low x 1.08", 4500.0f, 11000.0f, x (11000.0f), 150.0f, 4500.0f, 4860.0f},
        {"high edge right of the axis", 4500.0f, 11000.0f, x (11000.0f), 745.0f, 4500.0f, 20000.0f},
        {"band one octave up", 4000.0f, 8000.0f, x (6000.0f), x (12000.0f), 8000.0f, 16000.0f},
        {"band far right stops at 20 kHz", 4000.0f, 8000.0f, x (6000.0f), 745.0f, 10000.0f, 20000.0f},
        {"band far left stops at 2 kHz", 4000.0f, 8000.0f, x (6000.0f), 82.0f, 2000.0f, 4000.0f},
        {"edge within reach of both: the low one", 4500.0f, 4600.0f, x (4500.0f) + 10.0f, 90.0f, 2000.0f, 4600.0f},
        {"press outside the band starts nothing", 4500.0f, 11000.0f, 700.0f, 300.0f, 4500.0f, 11000.0f},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        setParameter (processor, "low", row.low);
        setParameter (processor, "high", row.high);
        drag (row.fromX, row.toX);
        // Half a hertz of slack covers the trip from frequency to pixel position and back, and the
        // parameters' step of 0.1 Hz.
        EXPECT_NEAR (parameterValue (processor, "low"), row.expectedLow, 0.5f);
        EXPECT_NEAR (parameterValue (processor, "high"), row.expectedHigh, 0.5f);
    }

    // A press above the band area, or a drag after the release, does nothing.
    setParameter (processor, "low", 4500.0f);
    // 360 is five pixels above the panel's top. The second drag comes down to 396, inside the
    // panel, and is still ignored because the press took hold of nothing.
    editor->mouseDown (mouseAt (*editor, x (4500.0f), 360.0f));
    editor->mouseDrag (mouseAt (*editor, 200.0f, 360.0f));
    editor->mouseDrag (mouseAt (*editor, 200.0f, 396.0f));
    EXPECT_FLOAT_EQ (parameterValue (processor, "low"), 4500.0f);
}

TEST (QuiroDeEssDisplayFormulas, HistoryMeterAndBarGeometry)
{
    using namespace QuiroDeEssDisplay;
    EXPECT_FLOAT_EQ (historyPointX (880, 0), 63.0f);
    EXPECT_FLOAT_EQ (historyPointX (880, 359), 782.0f);
    EXPECT_FLOAT_EQ (activityBottom (0.0f) - activityTop (0.0f), 28.0f);
    EXPECT_FLOAT_EQ (activityBottom (1.0f) - activityTop (1.0f), 138.0f);
    // The line rests at y = 328 without reduction and rises 88 pixels per unit, so 0.18 gives 328
    // - 15.84 = 312.16.
    EXPECT_NEAR (reductionY (0.18f), 312.16f, 0.01f);
    EXPECT_FLOAT_EQ (xToFrequency (880, 98.0f), 2000.0f);
    EXPECT_NEAR (xToFrequency (880, 732.0f), 20000.0f, 0.01f);
    EXPECT_FLOAT_EQ (xToFrequency (880, 10.0f), 2000.0f);
    EXPECT_NEAR (xToFrequency (880, frequencyToX (880, 7123.0f)), 7123.0f, 0.05f);

    // The meter covers -60 to 0 dB with 220 pixels from y = 340 up to 120, and levels outside are
    // clamped to an empty or a full bar. At -30 dB half of it is lit, so the top is at 120 + 110 =
    // 230.
    EXPECT_EQ (meterBar (805.0f, -60.0f).getHeight(), 0.0f);
    EXPECT_EQ (meterBar (805.0f, -90.0f).getHeight(), 0.0f);
    EXPECT_EQ (meterBar (805.0f, 3.0f), juce::Rectangle<float> (805.0f, 120.0f, 15.0f, 220.0f));
    EXPECT_EQ (meterBar (805.0f, -30.0f).getY(), 230.0f);
    EXPECT_EQ (gainReductionBar (880, 0.0f).getHeight(), 0.0f);
    EXPECT_EQ (gainReductionBar (880, 24.0f), juce::Rectangle<float> (777.0f, 142.0f, 10.0f, 190.0f));
    EXPECT_EQ (gainReductionText (0.0f), "-0.0 dB");
    EXPECT_EQ (gainReductionText (24.0f), "-24.0 dB");
    EXPECT_EQ (gainReductionText (4.3f), "-4.3 dB");
    EXPECT_EQ (frequencyLabel (4500.0f), "4.50 kHz");
    EXPECT_EQ (frequencyLabel (11000.0f), "11.00 kHz");
}

TEST (QuiroDeEssEditorPicture, DemonstrationDataRendersToPng)
{
    // The demonstration data is filled in while the processor is constructed, so the variable is
    // needed for that line alone. Clearing it at once keeps it away from processors that later
    // tests create in the same process.
    setenv ("QUIRO_SCREENSHOT_DIR", "demo", 1);
    QuiroDeEssProcessor processor;
    unsetenv ("QUIRO_SCREENSHOT_DIR");
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // A scale of 1.0 makes one image pixel one editor unit, so the display formulas can serve as
    // pixel coordinates below.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    ASSERT_TRUE (writePng (image, "QuiroDeEssEditor.png"));

    using namespace QuiroDeEssDisplay;
    EXPECT_EQ (image.getPixelAt (3, 3), paletteBackground);

    // A sibilance stroke over the first burst, none before it.
    const auto strokeY = [] (int k)
    { return juce::roundToInt (activityTop (0.16f + 0.12f * std::sin (0.075f * (float) k)) - 2.0f); };
    EXPECT_TRUE (isNear (image.getPixelAt (juce::roundToInt (historyPointX (880, 85)), strokeY (85)), deEssAccentColour, 40));
    EXPECT_FALSE (isNear (image.getPixelAt (juce::roundToInt (historyPointX (880, 40)), strokeY (40)), deEssAccentColour, 60));

    // The reduction line: a plateau at y = 312 during a burst, 328 outside.
    const auto reddestRow = [&image] (int point)
    {
        const auto x = juce::roundToInt (historyPointX (880, point));
        int best = 0, bestRow = -1;
        for (int y = 290; y < 336; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (const auto redness = (int) c.getRed() - (int) c.getGreen(); redness > best)
                best = redness, bestRow = y;
        }
        return bestRow;
    };
    EXPECT_NEAR (reddestRow (190), 312, 1);
    EXPECT_NEAR (reddestRow (140), 328, 1);

    // GR bar: 4.3 dB of 24 is 34 pixels down from 142.
    EXPECT_TRUE (isNear (image.getPixelAt (782, 160), paletteRed, 12));
    EXPECT_FALSE (isNear (image.getPixelAt (782, 185), paletteRed, 40));

    // Meters: IN at -8.2 dB lit at y = 150, OUT at -10.1 dB dark at y = 150.
    EXPECT_TRUE (isNear (image.getPixelAt (812, 152), paletteBlue, 12));
    EXPECT_TRUE (isNear (image.getPixelAt (834, 170), deEssAccentColour, 12));
    EXPECT_TRUE (isNear (image.getPixelAt (834, 150), juce::Colour (0xff2e353d), 12));

    // The band between its edges, tinted; handles in the accent.
    EXPECT_TRUE (isNear (image.getPixelAt (440, 380), paletteControl.overlaidWith (deEssAccentColour.withAlpha (0.12f)), 4));
    EXPECT_TRUE (isNear (image.getPixelAt (juce::roundToInt (frequencyToX (880, 4500.0f)), 396), deEssAccentColour, 12));
}

TEST_F (DeEssEditorFixture, OpenPopupPausesTheSelectorUntilItCloses)
{
    openEditor();
    showOnDesktop (*editor);

    auto& selector = selectorOf (*editor);
    openPopup (selector);
    ASSERT_TRUE (selector.popupOpen);
    ASSERT_GE (juce::Desktop::getInstance().getNumComponents(), 2) << "the menu window is showing";

    processor.setCurrentProgram (6);
    kittest::pumpMessages (150);
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);

    // Dismissed: nothing applied, and the selector follows the program again.
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu reports its dismissal through the message loop, so popupOpen falls some time after
    // the call and has to be waited for.
    EXPECT_TRUE (waitUntil ([&]
                            { return ! selector.popupOpen; },
                            500));
    EXPECT_TRUE (waitUntil ([&]
                            { return selector.getSelectedItemIndex() == 6; },
                            500));
    EXPECT_FLOAT_EQ (parameterValue (processor, "low"), 4500.0f);

    editor->removeFromDesktop();
}

TEST (QuiroDeEssEditorPicture, ShowsWhatTheAudioThreadPublished)
{
    // Twelve seconds of music with sibilant bursts fill the history.
    QuiroDeEssProcessor processor;
    setParameter (processor, "threshold", -30.0f);
    setParameter (processor, "range", 12.0f);
    processor.prepareToPlay (48000.0, 512);
    const auto music = makeMusicSignal (48000.0, 48000 * 12);
    process (processor, music, 512);
    // Twelve seconds at 30 points a second fill the 360 slots exactly once, so the oldest point is
    // in slot 0 and drawn point j is slot j. The lookups by k below are wrong for a count that
    // isn't a multiple of 360.
    ASSERT_EQ (processor.display.writeCount.load(), 360);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writePng (image, "QuiroDeEssEditorMusic.png"));

    // Every point the history shows, counted from the pixels: strokes where
    // the published sibilance passes 0.42, a reduction line above 328 where
    // the published reduction does.
    using namespace QuiroDeEssDisplay;
    const auto& d = processor.display;
    int strokePoints = 0, strokesSeen = 0, raisedPoints = 0, raisedSeen = 0;
    for (int j = 2; j < 358; j += 3)
    {
        const auto k = (std::size_t) j; // writeCount is a multiple of 360
        const auto x = juce::roundToInt (historyPointX (880, j));
        const auto activityEdge = activityTop (d.activityHistory[k].load());

        // Asking for 0.5 on the point and both neighbours leaves out the ends of a stroke, where
        // the sampled pixel may be only partly covered.
        if (d.sibilanceHistory[k].load() > 0.5f && d.sibilanceHistory[k - 1].load() > 0.5f && d.sibilanceHistory[k + 1].load() > 0.5f)
        {
            ++strokePoints;
            strokesSeen += isNear (image.getPixelAt (x, juce::roundToInt (activityEdge - 2.0f)), deEssAccentColour, 80);
        }

        if (d.reductionHistory[k].load() > 0.1f)
        {
            ++raisedPoints;
            const auto c = image.getPixelAt (x, juce::roundToInt (reductionY (d.reductionHistory[k].load())));
            raisedSeen += (int) c.getRed() - (int) c.getGreen() > 40;
        }
    }

    // Without a minimum number of points the ratio checks would pass on an empty picture, since 0
    // >= 0.
    EXPECT_GT (strokePoints, 5);
    EXPECT_GE (strokesSeen, strokePoints * 9 / 10);
    EXPECT_GT (raisedPoints, 5);
    EXPECT_GE (raisedSeen, raisedPoints * 9 / 10);
}
