/*
 * These tests render single look-and-feel drawing calls into transparent images and probe the
 * pixels for position, colour and alpha. The drawing methods are mostly called directly, with
 * sizes and states passed in, while the component argument supplies what remains, such as enabled
 * state, toggle state and colours. Since the images start transparent, an alpha of zero means that
 * nothing was drawn there. Many tests run a table of cases on both sides of a limit, so a changed
 * inset or threshold in the drawing code shows up as a failing row. Only the hover test needs a
 * real window.
 */
#include "KitTestSupport.h"
#include "VeskarControlLookAndFeel.h"
#include "VeskarPalette.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour accent (0xfff2aa55);
const juce::Colour green (0xff00ff00);

// Angles are in radians, clockwise from twelve o'clock, and span 135 degrees to either side. A
// position p lies at startAngle + p * (endAngle - startAngle), so 0.5 gives 0, straight up.
constexpr float startAngle = -2.35619449f; // 7:30
constexpr float endAngle = 2.35619449f;    // 4:30

struct KnobFixture : ::testing::Test
{
    VeskarControlLookAndFeel lookAndFeel{accent};
    juce::Slider slider;

    KnobFixture()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The fill colour is pure green because isGreenish can then pick out the value arc; the
        // orange accent does not pass that test.
        slider.setColour (juce::Slider::rotarySliderFillColourId, green);
    }

    // The position goes straight to the drawing call instead of being set on the slider, so a test
    // can ask for exact proportions such as 0.0001. The slider still matters for its colours,
    // enabled state and mouse state.
    juce::Image drawKnob (int width, int height, float position)
    {
        return kittest::render (width, height, [&] (juce::Graphics& g)
                                { lookAndFeel.drawRotarySlider (g, 0, 0, width, height, position, startAngle, endAngle, slider); });
    }
};
} // namespace

//==============================================================================
TEST (Palette, PaletteAndAccentColoursAreParsedFromTheirArgbStrings)
{
    const struct
    {
        const juce::Colour& colour;
        juce::uint32 argb;
    } cases[] = {
        {paletteBackground, 0xff121416},
        {palettePanel, 0xff1b2025},
        {paletteControl, 0xff222932},
        {paletteText, 0xffeef2f3},
        {paletteDimText, 0xff89949d},
        {paletteBlue, 0xff66c7e8},
        {paletteRed, 0xffff6b6b},
        {eqAccentColour, 0xffc6d85d},
        {deEssAccentColour, 0xffe4ca62},
        {compAccentColour, 0xfff2aa55},
        {delayAccentColour, 0xff78d6b1},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.colour.getARGB(), c.argb);
        EXPECT_TRUE (c.colour.isOpaque());
    }

    // The three channels of this colour differ, so a mix-up in their order would show here.
    EXPECT_EQ (paletteBackground.getRed(), 0x12);
    EXPECT_EQ (paletteBackground.getGreen(), 0x14);
    EXPECT_EQ (paletteBackground.getBlue(), 0x16);
}

TEST (LookAndFeel, KeepsItsAccentColour)
{
    VeskarControlLookAndFeel lf (accent);
    EXPECT_EQ (lf.getAccentColour(), accent);
}

//==============================================================================
TEST_F (KnobFixture, DrawsNothingWhenTheSmallerSideIs22PixelsOrLess)
{
    // The pairs 22 x 200 and 200 x 22 show that the smaller side decides, whichever it is; 22 and
    // 23 stand on the two sides of the limit.
    const struct
    {
        int width, height;
        bool drawsSomething;
    } cases[] = {
        {10, 10, false},
        {22, 22, false},
        {22, 200, false},
        {200, 22, false},
        {23, 23, true},
        {23, 200, true},
        {120, 120, true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (! kittest::isBlank (drawKnob (c.width, c.height, 0.5f)), c.drawsSomething)
            << c.width << " x " << c.height;
}

TEST_F (KnobFixture, ValueArcOnlyAboveTheMinimum)
{
    const struct
    {
        float position;
        bool arcExpected;
    } cases[] = {
        {0.0f, false},
        {0.0001f, false},
        {0.25f, true},
        {1.0f, true},
    };

    // A position of 0.0001 is above zero yet too small to count as a value, so the row guards
    // against a dot of colour at the start of the track.
    for (const auto& c : cases)
    {
        const auto image = drawKnob (120, 120, c.position);
        EXPECT_EQ (kittest::countPixels (image, kittest::isGreenish) > 20, c.arcExpected) << c.position;

        // Track, ticks and knob are drawn whatever the value.
        const auto radius = 60.0f - 7.0f;
        // A 120 pixel knob has its centre at 60 and a track radius of 53, so the track crosses
        // column 7 at nine o'clock. The middle tick is probed at row 60 - 53 - 4 = 3.
        EXPECT_GT (image.getPixelAt ((int) (60.0f - radius), 60).getAlpha(), 100) << "track";
        EXPECT_GT (image.getPixelAt (60, 60).getAlpha(), 250) << "knob";
        EXPECT_GT (image.getPixelAt (60, (int) (60.0f - radius - 4.0f)).getAlpha(), 60) << "middle tick";
    }
}

TEST_F (KnobFixture, ValueArcEndsAtTheValueAngle)
{
    // At half way the value angle points straight up: the arc covers the
    // left half of the track and leaves the right half alone.
    const auto image = drawKnob (120, 120, 0.5f);
    const auto radius = 53.0f;
    // Turns a track angle into a pixel, with y growing downwards. For -1.5 this gives x = 60 -
    // 52.9 and y = 60 - 3.7, so pixel (7, 56), just above nine o'clock.
    const auto onTrack = [&] (float angle)
    {
        return image.getPixelAt (juce::roundToInt (60.0f + radius * std::sin (angle)),
                                 juce::roundToInt (60.0f - radius * std::cos (angle)));
    };

    // The probes at -0.3 and 0.3 lie close to the arc's end at 0 but leave room for line width and
    // anti-aliasing.
    EXPECT_TRUE (kittest::isGreenish (onTrack (-1.5f)));
    EXPECT_TRUE (kittest::isGreenish (onTrack (-0.3f)));
    EXPECT_FALSE (kittest::isGreenish (onTrack (0.3f)));
    EXPECT_FALSE (kittest::isGreenish (onTrack (1.5f)));
}

TEST_F (KnobFixture, DisabledKnobDrawsEveryLayerAtReducedAlpha)
{
    // Position 0 leaves out the value arc, so the track probe at nine o'clock sees the track
    // alone.
    const auto enabled = drawKnob (120, 120, 0.0f);
    slider.setEnabled (false);
    const auto disabled = drawKnob (120, 120, 0.0f);

    // Probes where a single layer is drawn: the track at nine o'clock, the
    // middle tick, and the knob body's centre (opaque layers above each other).
    const juce::Point<int> singleLayer[] = {{7, 60}, {60, 3}};
    for (auto p : singleLayer)
    {
        const auto a = (float) enabled.getPixelAt (p.x, p.y).getAlpha();
        const auto b = (float) disabled.getPixelAt (p.x, p.y).getAlpha();
        // Makes sure the enabled knob drew something here; a zero alpha would make the ratio below
        // meaningless.
        ASSERT_GT (a, 60.0f) << p.toString();
        EXPECT_NEAR (b / a, 0.36f, 0.03f) << p.toString();
    }

    // Dimming may not make any pixel more opaque; the extra 1 allows for rounding of the alpha.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_LE (disabled.getPixelAt (x, y).getAlpha(), enabled.getPixelAt (x, y).getAlpha() + 1) << x << ", " << y;

    // Where layers overlap their alphas build up: two opaque layers at 0.36 give 1 - 0.64 * 0.64 =
    // 0.59. The ratio of 0.36 therefore cannot be asked of the centre, only that it is no longer
    // opaque.
    EXPECT_LT (disabled.getPixelAt (60, 60).getAlpha(), 240);
}

TEST_F (KnobFixture, HoverRingOnlyOnAnEnabledKnobUnderTheMouse)
{
    slider.setBounds (200, 200, 120, 120);
    // hoverMouse works through the component's peer and returns without effect when there is none,
    // so the slider needs a window of its own.
    slider.addToDesktop (0);
    slider.setVisible (true);
    kittest::pumpMessages (100); // let the window get mapped

    const struct
    {
        bool enabled;
        bool ringExpected;
    } cases[] = {{true, true}, {false, false}};

    for (const auto& c : cases)
    {
        slider.setEnabled (c.enabled);
        // The point is beyond the 120 x 120 bounds. Leaving first gives each case the same start,
        // since the previous one ended with the mouse over the slider, and it makes hovering the
        // only difference between the two images.
        kittest::hoverMouse (slider, {300.0f, 300.0f}); // outside
        ASSERT_FALSE (slider.isMouseOverOrDragging());
        const auto away = drawKnob (120, 120, 0.0f);

        kittest::hoverMouse (slider, {60.0f, 60.0f});
        ASSERT_TRUE (slider.isMouseOverOrDragging());
        const auto over = drawKnob (120, 120, 0.0f);

        // The ring lies just inside the knob body's edge, here at its top.
        const auto knobRadius = 53.0f - 5.0f;
        const auto probe = juce::Point<int> (60, juce::roundToInt (60.0f - knobRadius + 0.5f));
        // The gain against the picture without hover is measured, not the absolute green, because
        // the knob body already has some green of its own at this spot.
        const auto greenGain = (int) over.getPixelAt (probe.x, probe.y).getGreen()
                               - (int) away.getPixelAt (probe.x, probe.y).getGreen();

        // A disabled slider still reports the mouse as over it, as asserted above, so the drawing
        // itself has to leave the ring out. Equality of the whole images also rules out any other
        // hover effect.
        if (c.ringExpected)
            EXPECT_GT (greenGain, 15);
        else
            EXPECT_TRUE (kittest::imagesEqual (over, away));
    }

    slider.removeFromDesktop();
}

//==============================================================================
namespace
{
// One button state with the colours it should produce: the two gradient ends and the outline.
struct PanelCase
{
    bool enabled, highlighted, down;
    juce::uint32 top, bottom, outline;
};

// The gradient runs between the centres of the first and last pixel rows, hence 0.5 and height -
// 1. At height 40, row 3 has its centre at 3.5 and gives 3 / 39 = 0.077, while row 36 gives 0.923.
juce::Colour expectedGradientAt (const PanelCase& c, float y, float height)
{
    const auto proportion = (y - 0.5f) / (height - 1.0f);
    return juce::Colour (c.top).interpolatedWith (juce::Colour (c.bottom), proportion);
}
} // namespace

TEST (ControlPanel, GradientAndOutlineFollowTheState)
{
    const PanelCase cases[] = {
        {true, false, false, 0xff282f36, 0xff1b2127, 0xff4f5a64},
        {true, true, false, 0xff303840, 0xff1b2127, 0xff7b858e},
        {true, false, true, 0xff171c21, 0xff222930, 0xff4f5a64},
        {true, true, true, 0xff171c21, 0xff222930, 0xff7b858e}, // down keeps its gradient
    };

    constexpr int w = 100, h = 40;

    for (const auto& c : cases)
    {
        const auto image = kittest::render (w, h, [&] (juce::Graphics& g)
                                            { VeskarControlLookAndFeel::drawControlPanel (g, {0.0f, 0.0f, (float) w, (float) h}, c.enabled, c.highlighted, c.down); });

        const auto label = juce::String (c.highlighted ? "highlighted " : "") + (c.down ? "down" : "up");
        // The rows stay clear of the outline at the top and bottom edges. Three points along the
        // gradient also catch swapped ends, which the middle row alone would hardly show.
        for (int row : {3, 20, 36})
            EXPECT_LE (kittest::channelDistance (image.getPixelAt (50, row), expectedGradientAt (c, (float) row + 0.5f, (float) h)), 3)
                << label << " row " << row;

        EXPECT_LE (kittest::channelDistance (image.getPixelAt (0, 20), juce::Colour (c.outline)), 3) << label << " outline";
    }
}

TEST (ControlPanel, DisabledPanelIsDrawnAtAlpha04)
{
    const auto image = kittest::render (100, 40, [] (juce::Graphics& g)
                                        { VeskarControlLookAndFeel::drawControlPanel (g, {0.0f, 0.0f, 100.0f, 40.0f}, false, true, true); });

    // An alpha of 0.4 is 102 out of 255. Highlighted and down are both set, so this also covers a
    // disabled panel that still carries those states.
    EXPECT_NEAR (image.getPixelAt (50, 20).getAlpha(), 102, 2);
}

//==============================================================================
TEST (ComboBoxDrawing, SeparatorRuleNeedsMoreThan14Pixels)
{
    VeskarControlLookAndFeel lf (accent);
    juce::ComboBox box;
    constexpr int w = 200;

    // The rule spans y = 7 up to, but not including, height - 7. At 14 that range is empty, and at
    // 15 it is the single row 7.
    const struct
    {
        int height;
        bool ruleExpected;
    } cases[] = {{10, false}, {14, false}, {15, true}, {30, true}};

    for (const auto& c : cases)
    {
        box.setSize (w, c.height);
        const auto image = kittest::render (w, c.height, [&] (juce::Graphics& g)
                                            { lf.drawComboBox (g, w, c.height, false, 0, 0, 0, 0, box); });

        // The rule is one pixel wide at x = width - 30, from y = 7 to height - 7.
        const auto row = juce::jmin (7, c.height - 2);
        // Compares two columns of the same row. The panel's gradient only changes vertically, so a
        // difference between them can only come from the rule.
        const auto differs = image.getPixelAt (w - 30, row) != image.getPixelAt (w - 40, row);
        EXPECT_EQ (differs, c.ruleExpected) << "height " << c.height;

        if (c.ruleExpected)
        {
            // Row height - 8 is the last one of the rule and height - 7 the first one below it;
            // for a height of 30 these are rows 22 and 23. Row 6 and column width - 29 close off
            // the other sides.
            EXPECT_NE (image.getPixelAt (w - 30, c.height - 8), image.getPixelAt (w - 40, c.height - 8));
            EXPECT_EQ (image.getPixelAt (w - 30, c.height - 7), image.getPixelAt (w - 40, c.height - 7));
            EXPECT_EQ (image.getPixelAt (w - 30, 6), image.getPixelAt (w - 40, 6));
            EXPECT_EQ (image.getPixelAt (w - 29, row), image.getPixelAt (w - 40, row));
        }
    }
}

TEST (ComboBoxDrawing, LabelTakesTheLeftOfTheBox)
{
    VeskarControlLookAndFeel lf (accent);
    juce::ComboBox box;
    juce::Label label;
    box.setSize (205, 30);

    lf.positionComboBoxText (box, label);

    // The label ends at x = 172, which keeps the text left of the separator rule at 205 - 30 =
    // 175.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 1, 162, 28));
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 12.0f);
}

//==============================================================================
TEST (ToggleDrawing, TickBarInTheAccentOnlyWhenOn)
{
    VeskarControlLookAndFeel lf (accent);
    juce::ToggleButton button ("");
    button.setSize (150, 30);

    for (bool on : {false, true})
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = kittest::render (150, 30, [&] (juce::Graphics& g)
                                            { lf.drawToggleButton (g, button, false, false); });

        // Bar (7, 13, 8, 4) inside the box (3, 8, 16, 14).
        EXPECT_EQ (image.getPixelAt (10, 14) == accent, on);
        EXPECT_NE (image.getPixelAt (10, 10), accent);
    }
}

//==============================================================================
TEST (TextButtonDrawing, BackgroundIsTheControlPanel)
{
    VeskarControlLookAndFeel lf (accent);
    juce::TextButton button ("SYNC");
    button.setSize (80, 26);

    for (bool down : {false, true})
    {
        // The red background colour passed in must have no effect, otherwise this image could not
        // equal the plain panel.
        const auto viaButton = kittest::render (80, 26, [&] (juce::Graphics& g)
                                                { lf.drawButtonBackground (g, button, juce::Colours::red, true, down); });
        const auto panel = kittest::render (80, 26, [&] (juce::Graphics& g)
                                            { VeskarControlLookAndFeel::drawControlPanel (g, {0.0f, 0.0f, 80.0f, 26.0f}, true, true, down); });
        EXPECT_TRUE (kittest::imagesEqual (viaButton, panel)) << "down " << down;
    }
}

TEST (TextButtonDrawing, TextColourFollowsToggleStateAndMovesDownWhenPressed)
{
    VeskarControlLookAndFeel lf (accent);
    juce::TextButton button ("IIII");
    button.setSize (80, 26);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));
    button.setColour (juce::TextButton::textColourOnId, green);

    // Finds the first row with clearly visible text, or -1 if there is none. Comparing this row
    // between two renders measures the vertical shift without knowing the font's metrics.
    const auto topRow = [] (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 100)
                    return y;
        return -1;
    };
    const auto textOf = [&] (bool down)
    {
        return kittest::render (80, 26, [&] (juce::Graphics& g)
                                { lf.drawButtonText (g, button, false, down); });
    };

    const auto up = textOf (false);
    const auto pressed = textOf (true);
    // Without this check two empty images would both give -1, and the failure below would look
    // like a missing shift.
    ASSERT_GE (topRow (up), 0);
    EXPECT_EQ (topRow (pressed), topRow (up) + 1);

    const auto isRed = [] (juce::Colour c)
    { return c.getAlpha() > 100 && c.getRed() > 200 && c.getGreen() < 60; };
    EXPECT_GT (kittest::countPixels (up, isRed), 0);
    EXPECT_EQ (kittest::countPixels (up, kittest::isGreenish), 0);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = textOf (false);
    EXPECT_GT (kittest::countPixels (on, kittest::isGreenish), 0);
    EXPECT_EQ (kittest::countPixels (on, isRed), 0);

    // Returns the alpha of the strongest pixel. Dimming scales the edge pixels and the solid ones
    // alike, so the ratio of two maxima gives the factor applied to the text.
    const auto maxAlpha = [] (const juce::Image& image)
    {
        int result = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());
        return result;
    };

    button.setEnabled (false);
    // The button is still toggled on, so both renders use the same text colour and differ only in
    // the enabled state.
    EXPECT_NEAR ((float) maxAlpha (textOf (false)) / (float) maxAlpha (on), 0.35f, 0.02f) << "text at alpha x 0.35";
}

TEST (PopupMenuDrawing, IdealItemSizes)
{
    VeskarControlLookAndFeel lf (accent);

    // The standard height is varied to show that it has no influence: separators stay at 7 and
    // text items at 25. With empty text, 52 is the space an item needs around its label.
    for (int standardHeight : {0, 10, 40})
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ({}, true, standardHeight, w, h);
        EXPECT_EQ (h, 7);
        lf.getIdealPopupMenuItemSize ({}, false, standardHeight, w, h);
        EXPECT_EQ (h, 25);
        EXPECT_EQ (w, 52);
    }

    int shortWidth = 0, longWidth = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Gentle", false, 0, shortWidth, h);
    lf.getIdealPopupMenuItemSize ("Gentle Bus Compression", false, 0, longWidth, h);
    // Text widths depend on the fonts installed, so only their order is checked, not exact
    // numbers.
    EXPECT_GT (shortWidth, 52);
    EXPECT_GT (longWidth, shortWidth);
}

TEST (PopupMenuDrawing, SeparatorIsAOnePixelRuleInsetBy10)
{
    VeskarControlLookAndFeel lf (accent);

    // The rule loses 10 pixels at both ends: a width of 20 leaves nothing and 21 leaves column 10
    // alone. The last case moves the area to x = 5, so the rule runs from 15 to 5 + 100 - 10 - 1 =
    // 94.
    const struct
    {
        juce::Rectangle<int> area;
        int firstColumn, lastColumn; // -1: nothing drawn
    } cases[] = {
        {{0, 0, 20, 7}, -1, -1},
        {{0, 0, 21, 7}, 10, 10},
        {{0, 0, 100, 7}, 10, 89},
        {{5, 4, 100, 9}, 15, 94},
    };

    for (const auto& c : cases)
    {
        // Every flag is set and both texts are given, yet a separator should draw its rule and
        // nothing else.
        const auto image = kittest::render (120, 20, [&] (juce::Graphics& g)
                                            { lf.drawPopupMenuItem (g, c.area, true, true, true, true, true, "text", "Ctrl+S", nullptr, nullptr); });

        const auto span = kittest::litColumns (image, 0);
        EXPECT_EQ (span.first, c.firstColumn) << c.area.toString();
        EXPECT_EQ (span.last, c.lastColumn) << c.area.toString();

        if (span.first >= 0)
        {
            // Integer division picks the middle row: 0 + 7 / 2 = 3, and 4 + 9 / 2 = 8 for the
            // shifted area.
            const auto row = c.area.getY() + c.area.getHeight() / 2;
            EXPECT_EQ (image.getPixelAt (span.first, row), juce::Colour (0xff35414a));
            // As many lit pixels as columns in the span means that the rule is unbroken, one row
            // high and the only thing drawn.
            EXPECT_EQ (kittest::countPixels (image, [] (juce::Colour p)
                                             { return p.getAlpha() != 0; }),
                       span.last - span.first + 1);
        }
    }
}

TEST (PopupMenuDrawing, HighlightAndTickRectangles)
{
    VeskarControlLookAndFeel lf (accent);
    const juce::Rectangle<int> area (0, 0, 200, 25);
    const juce::Colour highlight (0xff2c363e);

    const auto highlighted = kittest::render (200, 25, [&] (juce::Graphics& g)
                                              { lf.drawPopupMenuItem (g, area, false, true, true, true, false, {}, {}, nullptr, nullptr); });

    // The probes mark the corners of the highlight and the pixels just outside: it covers columns
    // 3 to 196 and rows 1 to 23, the area less 3 pixels at the sides and 1 at top and bottom.
    EXPECT_EQ (highlighted.getPixelAt (3, 1), highlight);
    EXPECT_EQ (highlighted.getPixelAt (196, 23), highlight);
    EXPECT_EQ (highlighted.getPixelAt (2, 12).getAlpha(), 0);
    EXPECT_EQ (highlighted.getPixelAt (197, 12).getAlpha(), 0);
    EXPECT_EQ (highlighted.getPixelAt (100, 0).getAlpha(), 0);
    EXPECT_EQ (highlighted.getPixelAt (100, 24).getAlpha(), 0);

    // Tick (9, 9, 2, 6) in the accent at alpha 0.9 over the highlight.
    const auto tick = highlight.overlaidWith (accent.withAlpha (0.9f));
    // The tick covers columns 9 and 10 and rows 9 to 14, so (11, 12) and (9, 15) must already show
    // the bare highlight. Blending may round differently, hence the tolerance of 2.
    EXPECT_LE (kittest::channelDistance (highlighted.getPixelAt (9, 9), tick), 2);
    EXPECT_LE (kittest::channelDistance (highlighted.getPixelAt (10, 14), tick), 2);
    EXPECT_EQ (highlighted.getPixelAt (11, 12), highlight);
    EXPECT_EQ (highlighted.getPixelAt (9, 15), highlight);

    const auto inactive = kittest::render (200, 25, [&] (juce::Graphics& g)
                                           { lf.drawPopupMenuItem (g, area, false, false, true, true, false, {}, {}, nullptr, nullptr); });

    EXPECT_EQ (inactive.getPixelAt (100, 12).getAlpha(), 0) << "no highlight on an inactive item";
    // With no highlight behind it the tick's own alpha can be read: 76 of 255 is about 0.3,
    // against 0.9 on an active item.
    EXPECT_NEAR (inactive.getPixelAt (9, 12).getAlpha(), 76, 1);
}

TEST (PopupMenuDrawing, ShortcutThenSubMenuTakeSpaceFromTheRight)
{
    VeskarControlLookAndFeel lf (accent);
    const juce::Colour white (0xffffffff);
    // Far too long for any of the widths below, so the text fills the room it gets and its right
    // edge shows where that room ends.
    const juce::String longText = juce::String::repeatedString ("M", 60);

    // Text area starts at x + 22 and is width - 34 wide; a shortcut takes up to
    // 70 from its right, then a sub-menu arrow up to 10. A blank shortcut takes
    // the space without drawing anything.
    const struct
    {
        // At width 300 the text area covers columns 22 to 287. A shortcut moves its last column to
        // 217, and an arrow after that takes columns 208 to 217. The minimum lies a little lower,
        // since shortened text need not reach the very edge.
        int width;
        const char* shortcut;
        bool subMenu;
        int maxLastColumn; // rightmost lit column must not pass this
        int minLastColumn; // and must reach at least this; -1: nothing drawn
    } cases[] = {
        {300, "", false, 287, 270},
        {300, " ", false, 217, 200},
        {300, "", true, 288, 279}, // the arrow fills its 10 pixels; allow its anti-aliased edge
        {300, " ", true, 218, 209},
        {300, "X", false, 287, 279},
        {100, "X", false, 87, 79},
        {100, " ", false, -1, -1},
        {80, " ", true, -1, -1},
    };

    for (const auto& c : cases)
    {
        const auto image = kittest::render (c.width, 25, [&] (juce::Graphics& g)
                                            { lf.drawPopupMenuItem (g, {0, 0, c.width, 25}, false, true, false, false, c.subMenu, longText, c.shortcut, nullptr, &white); });

        const auto span = kittest::litColumns (image);
        const auto label = juce::String (c.width) + " '" + c.shortcut + "' " + (c.subMenu ? "sub" : "");

        // Here the blank shortcut uses up the whole text area: at width 100 only 100 - 34 = 66
        // pixels exist, fewer than the 70 it may take. Nothing is left for the text, nor at width
        // 80 for the arrow.
        if (c.minLastColumn < 0)
        {
            EXPECT_EQ (span.last, -1) << label;
            continue;
        }

        EXPECT_GE (span.first, 22) << label;
        EXPECT_LE (span.last, c.maxLastColumn) << label;
        EXPECT_GE (span.last, c.minLastColumn) << label;
    }
}

TEST (PopupMenuDrawing, BackgroundAndOutline)
{
    VeskarControlLookAndFeel lf (accent);
    const auto image = kittest::render (60, 40, [&] (juce::Graphics& g)
                                        { lf.drawPopupMenuBackground (g, 60, 40); });

    EXPECT_EQ (image.getPixelAt (30, 20), juce::Colour (0xff1a2127));
    // The outline lies inside the given size, on the outermost pixels: columns 0 and 59 and row 39
    // of a 60 x 40 menu.
    EXPECT_EQ (image.getPixelAt (0, 20), juce::Colour (0xff4b5862));
    EXPECT_EQ (image.getPixelAt (59, 20), juce::Colour (0xff4b5862));
    EXPECT_EQ (image.getPixelAt (30, 39), juce::Colour (0xff4b5862));
}
