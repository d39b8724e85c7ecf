// QuiroTamer's editor: layout and bindings, the preset box, and the display's
// geometry (spectrum paths, reduction curve, band dots, meter, readout),
// plus a picture of the whole editor for a reviewer.
#include "EditorTestSupport.h"
#include "MusicSignal.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"
#include "VindrelEditor.h"
#include "VindrelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace editortest;
using namespace vindreltest;

namespace
{
juce::ComboBox& presetBoxOf (juce::Component& editor)
{
    // at() throws when the editor has no such child, so the test fails with an exception instead
    // of reading past the end. The reference is to the control itself and outlives the temporary
    // list, but not the editor.
    return *childrenOfType<juce::ComboBox> (editor).at (0);
}

juce::ToggleButton& autoMakeupOf (juce::Component& editor)
{
    return *childrenOfType<juce::ToggleButton> (editor).at (0);
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    // Keeps the vertices only: closing a sub-path adds no point, and curve segments would be
    // skipped. The exact point counts expected below depend on this.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

// Spans x 225 to 785 and y 90 to 345. The expected coordinates below are worked out from these
// edges, and the first test ties them to plotArea for an 860 x 520 editor.
const juce::Rectangle<float> plot (225.0f, 90.0f, 560.0f, 255.0f);

using VindrelEditorFixture = EditorTest<VindrelProcessor, VindrelEditor>;
} // namespace

//==============================================================================
TEST_F (VindrelEditorFixture, IsTheProcessorsFixedSizeEditor)
{
    // createEditor hands over ownership, so the unique_ptr has to delete the editor before the
    // fixture's processor goes away.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    ASSERT_NE (dynamic_cast<VindrelEditor*> (created.get()), nullptr);
    expectFixedSizeInTheSeriesLook (*created, 860, 520);
    EXPECT_EQ (VindrelDisplay::plotArea (860, 520), plot);
}

TEST_F (VindrelEditorFixture, ControlsSitWhereTheLayoutPutsThemAndAreBound)
{
    openEditor();

    const struct
    {
        const char* caption;
        const char* parameterId;
        juce::Rectangle<int> label, slider;
        int decimals;
        double defaultValue;
    } knobs[] = {
        {"TAMER", "depth", {25, 100, 145, 18}, {30, 123, 135, 102}, 2, 0.45},
        {"SHARPNESS", "sharpness", {25, 230, 145, 18}, {30, 253, 135, 102}, 2, 0.55},
        {"SENSITIVITY", "selectivity", {25, 360, 145, 18}, {30, 383, 135, 102}, 2, 0.5},
        {"ATTACK", "attack", {190, 380, 106, 18}, {194, 402, 98, 94}, 2, 12.0},
        {"RELEASE", "release", {296, 380, 106, 18}, {300, 402, 98, 94}, 2, 220.0},
        {"LOW", "low", {402, 380, 106, 18}, {406, 402, 98, 94}, 0, 2000.0},
        {"HIGH", "high", {508, 380, 106, 18}, {512, 402, 98, 94}, 0, 20000.0},
        {"MIX", "mix", {614, 380, 106, 18}, {618, 402, 98, 94}, 2, 1.0},
        {"OUTPUT", "output", {720, 380, 106, 18}, {724, 402, 98, 94}, 2, 0.0},
    };

    // Together with the lookup by caption, the count shows that the editor has no slider besides
    // those in the table.
    EXPECT_EQ (childrenOfType<juce::Slider> (*editor).size(), 9u);
    for (const auto& k : knobs)
    {
        auto& slider = knobOf (*editor, k.caption);
        EXPECT_EQ (labelWithText (*editor, k.caption).getBounds(), k.label) << k.caption;
        EXPECT_EQ (slider.getBounds(), k.slider) << k.caption;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << k.caption;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << k.caption;
        EXPECT_EQ (slider.getTextBoxWidth(), 76) << k.caption;
        EXPECT_EQ (slider.getNumDecimalPlacesToDisplay(), k.decimals) << k.caption;
        // The tolerance grows with the default: 0.001 for MIX at 1.0, but 20 for HIGH at 20000,
        // where a fixed 0.001 would be finer than float conversion can promise.
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), k.defaultValue, 1.0e-3 * std::max (1.0, k.defaultValue)) << k.caption;

        // Host automation moves the knob, and the knob moves the parameter.
        auto* parameter = processor.parameters.getParameter (k.parameterId);
        // 0.25 is a normalised value, while the slider works in the parameter's own units, hence
        // convertFrom0to1 in the check. No messages are pumped in between, so the slider has to
        // follow within the call.
        parameter->setValueNotifyingHost (0.25f);
        EXPECT_NEAR (slider.getValue(), parameter->convertFrom0to1 (0.25f), 1.0e-3 * std::max (1.0, k.defaultValue)) << k.caption;
        // Tests the other direction and also puts the parameter back to its default before the
        // next row.
        slider.setValue (k.defaultValue, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (processor, k.parameterId), k.defaultValue, 1.0e-3 * std::max (1.0, k.defaultValue)) << k.caption;
    }

    EXPECT_EQ (presetBoxOf (*editor).getBounds(), juce::Rectangle<int> (630, 25, 200, 28));
    auto& toggle = autoMakeupOf (*editor);
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (625, 58, 205, 24));
    EXPECT_EQ (toggle.getButtonText(), "AUTO MAKEUP");
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (processor, "automakeup"), 1.0f);
}

// Every knob, the preset box and the toggle wear the display's colours.
TEST_F (VindrelEditorFixture, ControlsWearTheDisplayColours)
{
    openEditor();
    // Pins the two shared colours to literal values first. The checks below compare against the
    // same constants the editor can use, so they alone would not notice a changed constant.
    EXPECT_EQ (tamerBackgroundColour, juce::Colour (0xff202830));
    EXPECT_EQ (tamerReductionColour, juce::Colour (0xff2e6d77));

    auto& box = presetBoxOf (*editor);
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), tamerBackgroundColour);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), paletteText);
    // An alpha of 89 out of 255 is about 35 % opacity.
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), paletteDimText.withAlpha ((juce::uint8) 89));
    EXPECT_EQ (box.findColour (juce::PopupMenu::backgroundColourId), tamerBackgroundColour);
    EXPECT_EQ (box.findColour (juce::PopupMenu::textColourId), paletteText);

    auto& toggle = autoMakeupOf (*editor);
    EXPECT_EQ (toggle.findColour (juce::ToggleButton::textColourId), paletteText);
    EXPECT_EQ (toggle.findColour (juce::ToggleButton::tickColourId), paletteBlue);
    EXPECT_EQ (toggle.findColour (juce::ToggleButton::tickDisabledColourId), paletteDimText);

    for (const char* caption : {"TAMER", "SHARPNESS", "SENSITIVITY", "ATTACK", "RELEASE", "LOW", "HIGH", "MIX", "OUTPUT"})
    {
        auto& slider = knobOf (*editor, caption);
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), paletteBlue) << caption;
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderOutlineColourId), tamerBackgroundColour) << caption;
        EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), paletteText) << caption;
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxBackgroundColourId), tamerBackgroundColour) << caption;
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), paletteText) << caption;
        // Zero alpha, so no frame shows around the value box.
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000)) << caption;
        EXPECT_EQ (slider.getMouseDragSensitivity(), 180) << caption;
        EXPECT_EQ (slider.getTextBoxHeight(), 18) << caption;
        EXPECT_TRUE (slider.isTextBoxEditable()) << caption;

        const auto& label = labelWithText (*editor, caption);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), paletteText) << caption;
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred)) << caption;
    }
}

//==============================================================================
TEST_F (VindrelEditorFixture, PresetBoxAppliesAChoiceAndFollowsTheProgram)
{
    // Set before the editor exists, so the box has to pick up the program while it is being built,
    // not from a later change.
    processor.setCurrentProgram (2);
    openEditor();
    auto& box = presetBoxOf (*editor);
    expectListsThePrograms (box, processor, 10);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);

    HostNotifications host (processor);
    setParameter (processor, "automakeup", 1.0f);
    // Setting automakeup just above is itself a parameter change, so the count is cleared to hold
    // only what the preset causes.
    host.changes = 0;

    box.setSelectedItemIndex (3, juce::sendNotificationSync); // "Cymbal Control"
    // One change for each of nine parameters. Automakeup was switched on beforehand and must still
    // be on afterwards, so choosing a preset leaves the toggle as the user had it.
    EXPECT_EQ (host.changes, 9);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_NEAR (parameterValue (processor, "mix"), 0.9f, 1.0e-6f);
    EXPECT_EQ (parameterValue (processor, "automakeup"), 1.0f);
    // Gives the editor's own following of the program time to run. The selection must stay at 3
    // and not fall back to the earlier 2.
    kittest::pumpMessages (100);
    EXPECT_EQ (box.getSelectedItemIndex(), 3);

    // The host's program change applies the preset here, and the box follows.
    processor.setCurrentProgram (7);
    waitUntilSelected (box, 7, 500);
    EXPECT_EQ (box.getSelectedItemIndex(), 7);
    EXPECT_NEAR (parameterValue (processor, "mix"), 0.85f, 1.0e-6f);

    // Writes the field directly, past setCurrentProgram, to get an index outside the ten programs
    // 0 to 9. The box must then show no selection instead of keeping 7.
    processor.currentProgram = 12;
    waitUntilSelected (box, -1, 500);
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
}

TEST_F (VindrelEditorFixture, ParentGetsTheLookAndFeelUntilTheEditorCloses)
{
    expectParentBorrowsTheLookAndFeelUntilTheEditorCloses();
}

//==============================================================================
TEST (VindrelEditorDisplay, SpectrumPathRunsBetweenItsFloorAndTop)
{
    EXPECT_FLOAT_EQ (VindrelDisplay::frequencyToX (plot, 20.0f), 225.0f);
    EXPECT_FLOAT_EQ (VindrelDisplay::frequencyToX (plot, 20000.0f), 785.0f);
    // The axis is logarithmic: 632.456 is the geometric mean of 20 and 20000, so it lands in the
    // middle, at 225 + 280.
    EXPECT_NEAR (VindrelDisplay::frequencyToX (plot, 632.456f), 505.0f, 1.0e-3f);

    // A fresh processor's spectra are 0 dB: a flat line 12 pixels under the top.
    VindrelProcessor fresh;
    const auto flat = pointsOf (VindrelDisplay::makeSpectrumPath (plot, fresh.display.inputSpectrum, -72.0f));
    ASSERT_EQ (flat.size(), 128u);
    for (size_t i = 0; i < flat.size(); ++i)
    {
        // 128 points leave 127 equal gaps over 560 pixels, about 4.41 each, so the last point sits
        // exactly on the right edge.
        EXPECT_NEAR (flat[i].x, 225.0f + 560.0f * (float) i / 127.0f, 2.0e-3f) << i;
        EXPECT_FLOAT_EQ (flat[i].y, 102.0f) << i;
    }

    const struct
    {
        // From 0 dB to the -72 floor the line falls 240 pixels, from 102 to 342. Thus -36 gives
        // 102 + 0.5 * 240 = 222, while -100 and 5 are held at the two ends.
        float value, y;
    } cases[] = {
        {-72.0f, 342.0f}, // the floor, 3 pixels above the bottom
        {-100.0f, 342.0f},
        {-36.0f, 222.0f},
        {5.0f, 102.0f},
    };

    VindrelDisplay::Spectrum spectrum{};
    for (size_t i = 0; i < 4; ++i)
        spectrum[i].store (cases[i].value);
    const auto points = pointsOf (VindrelDisplay::makeSpectrumPath (plot, spectrum, -72.0f));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (points[i].y, cases[i].y) << cases[i].value;
}

TEST (VindrelEditorDisplay, ReductionCurveSumsTheBandsBetweenTheRangeEdges)
{
    // 18 dB fills the whole plot height, so 9 dB gives 90 + 0.5 * 255 = 217.5.
    const auto curveY = [] (float reductionDb)
    { return 90.0f + reductionDb / 18.0f * 255.0f; };

    // One band of 9 dB in the middle of 200..20000 Hz, two of 12 dB together
    // at 20 kHz clamped to 18 dB, nothing at the lower edge.
    VindrelDisplay::BandValues reductions{}, frequencies{};
    reductions[0].store (9.0f);
    frequencies[0].store (2000.0f);
    reductions[1].store (12.0f);
    reductions[2].store (12.0f);
    frequencies[1].store (20000.0f);
    frequencies[2].store (25000.0f); // limited to the top of the range
    reductions[3].store (5.0f);
    frequencies[3].store (0.0f); // limited to the bottom, far from any drawn point

    auto curve = VindrelDisplay::makeReductionCurve (plot, 200.0f, 20000.0f, 0.55f, reductions, frequencies);
    const auto outline = pointsOf (curve.outline);
    const auto fill = pointsOf (curve.fill);
    // The curve has 181 samples, numbered 0 to 180, and outline[2 + n] is sample n. The outline
    // adds two points on the top edge at each end, making 185. The fill has 183, as it begins at
    // lowX and not at the plot's left edge.
    ASSERT_EQ (outline.size(), 185u);
    ASSERT_EQ (fill.size(), 183u);

    EXPECT_EQ (outline.front(), juce::Point<float> (225.0f, 90.0f));
    EXPECT_EQ (outline[1], juce::Point<float> (curve.lowX, 90.0f));
    EXPECT_EQ (outline.back(), juce::Point<float> (785.0f, 90.0f));
    EXPECT_FLOAT_EQ (curve.lowX, VindrelDisplay::frequencyToX (plot, 200.0f));
    EXPECT_FLOAT_EQ (curve.highX, 785.0f);
    EXPECT_EQ (fill.front(), juce::Point<float> (curve.lowX, 90.0f));

    // Samples are spaced evenly in log frequency: number 90 of 180 is 200 * 100^0.5 = 2000 Hz,
    // right on band 0.
    EXPECT_NEAR (outline[2 + 90].x, VindrelDisplay::frequencyToX (plot, 2000.0f), 1.0e-3f);
    EXPECT_NEAR (outline[2 + 90].y, curveY (9.0f), 1.0e-2f);
    // Both 12 dB bands are centred here once 25 kHz is limited to 20 kHz. Their sum of 24 dB is
    // cut to 18, which is the plot's bottom edge, 345.
    EXPECT_NEAR (outline[2 + 180].y, curveY (18.0f), 1.0e-3f);
    EXPECT_NEAR (outline[2 + 45].y, 90.0f, 1.0e-3f); // 1.66 octaves from the nearest band
    // Sample 0 is the range's lower edge, 200 Hz, where band 3 contributes its full 5 dB: 90 + 5 /
    // 18 * 255, about 160.8.
    EXPECT_NEAR (outline[2].y, curveY (5.0f), 1.0e-3f);

    // A reversed range runs from low leftwards to high, band centres limited
    // to it: one at 6 kHz lands on 1 kHz, the curve's last point.
    VindrelDisplay::BandValues one{}, at{};
    one[0].store (6.0f);
    at[0].store (6000.0f);
    // Reuses the same variable, so lowX and highX below belong to the reversed range.
    curve = VindrelDisplay::makeReductionCurve (plot, 5000.0f, 1000.0f, 0.55f, one, at);
    const auto reversed = pointsOf (curve.outline);
    EXPECT_GT (curve.lowX, curve.highX);
    EXPECT_NEAR (reversed[2 + 180].x, VindrelDisplay::frequencyToX (plot, 1000.0f), 1.0e-3f);
    EXPECT_NEAR (reversed[2 + 180].y, curveY (6.0f), 1.0e-3f);
    // The first sample is now 5 kHz, about 2.3 octaves from the band held at 1 kHz, so nothing of
    // its 6 dB is left.
    EXPECT_NEAR (reversed[2].y, 90.0f, 1.0e-3f);
}

TEST (VindrelEditorDisplay, BandDotsMeterAndReadoutFollowTheirValues)
{
    // A band this quiet gets no dot at all, whereas 0.08 dB in the table below does, so the
    // threshold lies between the two.
    EXPECT_FALSE (VindrelDisplay::bandDot (plot, 0.07f, 1000.0f).has_value());

    const struct
    {
        // Opacity starts at 0.35 and reaches 1 at 8 dB: 4 dB gives 0.35 + 0.65 * 4 / 8 = 0.675.
        // The height uses the curve's scale of 18 dB, so 30 dB stops at the bottom edge, 345.
        float reduction, alpha, centreY;
    } dots[] = {
        {0.08f, 0.35f + 0.65f * 0.01f, 90.0f + 0.08f / 18.0f * 255.0f},
        {4.0f, 0.35f + 0.65f * 0.5f, 90.0f + 4.0f / 18.0f * 255.0f},
        {8.0f, 1.0f, 90.0f + 8.0f / 18.0f * 255.0f},
        {30.0f, 1.0f, 345.0f},
    };
    for (const auto& d : dots)
    {
        const auto dot = VindrelDisplay::bandDot (plot, d.reduction, 1000.0f);
        ASSERT_TRUE (dot.has_value()) << d.reduction;
        EXPECT_NEAR (dot->alpha, d.alpha, 1.0e-6f) << d.reduction;
        EXPECT_NEAR (dot->bounds.getCentreY(), d.centreY, 1.0e-3f) << d.reduction;
        EXPECT_NEAR (dot->bounds.getCentreX(), VindrelDisplay::frequencyToX (plot, 1000.0f), 1.0e-4f);
        EXPECT_EQ (dot->bounds.getWidth(), 7.0f);
    }

    const auto meter = VindrelDisplay::meterArea (plot);
    // The meter stands 18 pixels right of the plot, 785 + 18 = 803, and shares its top and height.
    EXPECT_EQ (meter, juce::Rectangle<float> (803.0f, 90.0f, 18.0f, 255.0f));
    const struct
    {
        // The fill grows from the bottom over a 60 dB range: -30 dB fills half of 255, which is
        // 127.5, and levels beyond -60 or 0 dB are held at empty or full. The colour changes just
        // above -3 dB, as -3.0 itself is still blue.
        float levelDb, fillHeight;
        juce::Colour colour;
    } levels[] = {
        {-2.5f, 2.5f / 60.0f * -255.0f + 255.0f, juce::Colour (0xffffa500)},
        {-3.0f, 255.0f * 57.0f / 60.0f, paletteBlue},
        {-30.0f, 127.5f, paletteBlue},
        {-75.0f, 0.0f, paletteBlue},
        {3.0f, 255.0f, juce::Colour (0xffffa500)},
    };
    for (const auto& l : levels)
    {
        const auto fill = VindrelDisplay::meterFill (meter, l.levelDb);
        EXPECT_NEAR (fill.getHeight(), l.fillHeight, 1.0e-3f) << l.levelDb;
        EXPECT_FLOAT_EQ (fill.getBottom(), 345.0f) << l.levelDb;
        EXPECT_EQ (VindrelDisplay::meterColour (l.levelDb), l.colour) << l.levelDb;
    }

    EXPECT_EQ (VindrelDisplay::levelMatchText (2.4f), "LEVEL MATCH  +2.4 dB");
    // Zero carries a plus sign too.
    EXPECT_EQ (VindrelDisplay::levelMatchText (0.0f), "LEVEL MATCH  +0.0 dB");
}

// The readout's strip changes only while the level match is on; the whole
// editor, fed by real processing, is written out for a reviewer.
TEST_F (VindrelEditorFixture, PaintsTheDisplayFromTheProcessor)
{
    setParameter (processor, "depth", 0.8f);
    setParameter (processor, "selectivity", 0.8f);
    // The same range is passed to bandCentre below. If the two differed, the added sine would no
    // longer sit at the centre of band 7.
    setParameter (processor, "low", 200.0f);
    setParameter (processor, "high", 16000.0f);
    processor.prepareToPlay (48000.0, 512);
    auto input = makeMusicSignal (48000.0, 96000);
    // The sine buffer has one channel, so it is added to left and right separately. It gives band
    // 7 a steady tone that stands out from the music.
    input.addFrom (0, 0, sine (1, 96000, 48000.0, bandCentre (7, 200.0, 16000.0), 0.2f), 0, 0, 96000);
    input.addFrom (1, 0, sine (1, 96000, 48000.0, bandCentre (7, 200.0, 16000.0), 0.2f), 0, 0, 96000);
    process (processor, input, 512);
    // Stops here when nothing was reduced, since the picture would then have no reduction to show.
    ASSERT_GT (processor.display.bandReductionDb[7].load(), 1.0f);

    openEditor();
    // This strip lies inside the plot, from y 98 to 112. The toggle ends at y 82, so its own
    // change of state cannot cause the difference found below.
    const juce::Rectangle<int> readout (635, 98, 140, 14);
    const auto withoutReadout = editor->createComponentSnapshot (readout, false);
    setParameter (processor, "automakeup", 1.0f);
    // A snapshot paints at once, without a message loop, so the new parameter value has to show in
    // the very next paint.
    const auto withReadout = editor->createComponentSnapshot (readout, false);
    EXPECT_FALSE (kittest::imagesEqual (withoutReadout, withReadout));

    const auto picture = snapshot();
    EXPECT_TRUE (writePng (picture, "QuiroTamerEditor.png"));

    EXPECT_EQ (picture.getPixelAt (5, 5), paletteBackground);
    EXPECT_EQ (picture.getPixelAt (18, 300), palettePanel);
    // x 812 is the middle of the meter and y 344 its lowest row, which is lit for nearly any level
    // above -60 dB. The expected colour comes from the level the processor reports, so the check
    // holds whether the meter is blue or orange.
    EXPECT_EQ (picture.getPixelAt (812, 344), VindrelDisplay::meterColour (processor.display.outputLevelDb.load()));
}
