/*
 * Paints knobs, buttons, toggles, combo boxes and popup menus for components that use this
 * look-and-feel. Buttons, toggle boxes and combo boxes share the background from drawControlPanel,
 * while drawRotarySlider assembles a knob from the free drawing helpers. The state added to the
 * base class is the accent, fixed at construction and used for the toggle's tick and the mark of a
 * ticked menu item; other colours come from the constants here, the component's colour ids or the
 * caller. Nothing is cached between paints. The order of the drawing calls matters, since later
 * shapes cover earlier ones.
 */
#include "VeskarControlLookAndFeel.h"

#include "VeskarPalette.h"

namespace
{
// Fixed shading colours of the controls; their alpha is set while drawing.
const juce::Colour panelTop (0xff282f36);
const juce::Colour panelTopHighlighted (0xff303840);
const juce::Colour panelBottom (0xff1b2127);
const juce::Colour panelDownTop (0xff171c21);
const juce::Colour panelDownBottom (0xff222930);
const juce::Colour panelOutline (0xff4f5a64);
const juce::Colour panelOutlineHighlighted (0xff7b858e);

const juce::Colour comboSeparator (0xff68737d);
const juce::Colour comboChevron (0xffdce3e7);

const juce::Colour majorTick (0xff77818a);
const juce::Colour minorTick (0xff465059);
const juce::Colour knobTrack (0xff343d45);
const juce::Colour knobBaseTop (0xff414a52);
const juce::Colour knobBaseBottom (0xff101519);
const juce::Colour knobBodyTop (0xff69747e);
const juce::Colour knobBodyBottom (0xff252c33);
const juce::Colour knobFaceTop (0xff3b434b);
const juce::Colour knobFaceBottom (0xff20262c);
const juce::Colour knobFaceOutline (0xff171d22);
const juce::Colour pointerShadow (0xff101519);
const juce::Colour pointerEdge (0xff65717b);
const juce::Colour pointerFace (0xffe5ecef);

const juce::Colour popupBackground (0xff1a2127);
const juce::Colour popupOutline (0xff4b5862);
const juce::Colour popupSeparator (0xff35414a);
const juce::Colour popupHighlight (0xff2c363e);
const juce::Colour popupText (0xffe1e7eb);

// Factors for withMultipliedAlpha, which scales a colour's own alpha. Places that call withAlpha
// instead replace the alpha, so the two are not interchangeable for a colour that is already
// translucent.
constexpr float disabledKnobAlpha = 0.36f;
constexpr float disabledTextAlpha = 0.35f;

juce::Font plainFont (float height)
{
    return juce::Font (juce::FontOptions ({}, height, juce::Font::plain));
}

// The point at angle (clockwise from twelve o'clock) and distance from the centre.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downwards, so the cosine is subtracted: angle 0 lies straight above the
    // centre, and pi / 2 gives {centre.x + radius, centre.y}.
    return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
}

// Both ends share one angle, so the line points straight at the centre. The caller sets the colour
// beforehand.
void drawRadialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float fromRadius, float toRadius, float thickness)
{
    g.drawLine ({pointOnCircle (centre, fromRadius, angle), pointOnCircle (centre, toRadius, angle)}, thickness);
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle)
{
    juce::Path arc;
    // addCentredArc measures angles clockwise from twelve o'clock, as pointOnCircle does, so arcs,
    // ticks and pointer line up without any conversion.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    // Butt caps end the 2 px stroke exactly at the two angles; rounded ones would carry it past
    // the value and past the scale's ends.
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The gradient's ends are given apart from the ellipse because the knob's base is shaded over a
// taller span than its own: from the top of the knob above it down to its own bottom, 3 px lower
// than the knob's.
void fillEllipseWithVerticalGradient (juce::Graphics& g, juce::Rectangle<float> ellipse, juce::Colour top, float topY, juce::Colour bottom, float bottomY, float centreX)
{
    g.setGradientFill (juce::ColourGradient (top, centreX, topY, bottom, centreX, bottomY, false));
    g.fillEllipse (ellipse);
}

void drawTickScale (juce::Graphics& g, juce::Point<float> centre, float radius, float startAngle, float endAngle, float alpha)
{
    // Ticks stand at 0, 25, 50, 75 and 100 % of the sweep, the even ones major. With a radius of
    // 30 a major tick runs from 32.5 to 35 and a minor one from 33.5 to 35, so both end on the
    // same outer circle.
    for (int i = 0; i <= 4; ++i)
    {
        const auto angle = startAngle + (endAngle - startAngle) * (float) i * 0.25f;
        const bool major = (i % 2) == 0;

        g.setColour ((major ? majorTick : minorTick).withMultipliedAlpha (alpha));
        drawRadialLine (g, centre, angle, radius + (major ? 2.5f : 3.5f), radius + 5.0f, major ? 1.0f : 0.8f);
    }
}

void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float knobRadius, float alpha, bool showHoverRing, juce::Colour fill)
{
    const auto cx = centre.x;
    const auto cy = centre.y;
    const auto diameter = knobRadius * 2.0f;
    const juce::Rectangle<float> knob (cx - knobRadius, cy - knobRadius, diameter, diameter);

    // This alpha is a byte and is scaled by hand: 117 for an enabled knob, 42 for a disabled one
    // (117 * 0.36 = 42.12).
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (117.0f * alpha)));
    // Grown by 1.5 and lowered by 3.5, the shadow reaches knobRadius + 5 below the centre. That
    // equals the arc's radius in drawRotarySlider, so changing either offset moves the shadow
    // against the track.
    g.fillEllipse (knob.expanded (1.5f).translated (0.0f, 3.5f));

    // The base sits 3 px below the knob painted over it next, which leaves a darker rim along the
    // bottom edge.
    fillEllipseWithVerticalGradient (g, knob.translated (0.0f, 3.0f), knobBaseTop.withMultipliedAlpha (alpha), cy - knobRadius, knobBaseBottom.withMultipliedAlpha (alpha), cy + knobRadius + 3.0f, cx);

    fillEllipseWithVerticalGradient (g, knob, knobBodyTop.withMultipliedAlpha (alpha), cy - knobRadius, knobBodyBottom.withMultipliedAlpha (alpha), cy + knobRadius, cx);

    const auto face = knob.reduced (1.8f);
    // Unlike the two vertical gradients below it, this one runs from corner to corner, so the face
    // is lit from the upper left.
    g.setGradientFill (juce::ColourGradient (knobFaceTop.withMultipliedAlpha (alpha), face.getTopLeft(), knobFaceBottom.withMultipliedAlpha (alpha), face.getBottomRight(), false));
    g.fillEllipse (face);

    g.setColour (knobFaceOutline.withMultipliedAlpha (alpha));
    g.drawEllipse (face.reduced (0.4f), 0.7f);

    // The ring comes last to stay above the face. Its alpha ignores the disabled state, as
    // drawRotarySlider asks for it on enabled sliders alone.
    if (showHoverRing)
    {
        g.setColour (fill.withAlpha (0.32f));
        g.drawEllipse (knob.reduced (0.5f), 0.8f);
    }
}

void drawKnobPointer (juce::Graphics& g, juce::Point<float> centre, float knobRadius, float angle, float alpha)
{
    const auto inner = pointOnCircle (centre, knobRadius * 0.43f, angle);
    const auto outer = pointOnCircle (centre, knobRadius * 0.84f, angle);
    // The pointer grows with the knob but never gets thinner than 1.7 px: a radius of 40 gives 3
    // px, while a radius of 20 would give 1.5 and is raised to 1.7.
    const auto thickness = juce::jmax (0.075f * knobRadius, 1.7f);
    const juce::Point<float> edgeOffset (0.6f, 0.6f);

    // Three strokes from widest to narrowest: a dark surround, an edge shifted to the lower right,
    // then the bright face. In another order the wide strokes would bury the narrow ones.
    g.setColour (pointerShadow.withMultipliedAlpha (alpha));
    g.drawLine ({inner, outer}, thickness + 2.0f);

    g.setColour (pointerEdge.withMultipliedAlpha (alpha));
    g.drawLine ({inner + edgeOffset, outer + edgeOffset}, thickness + 0.8f);

    g.setColour (pointerFace.withMultipliedAlpha (alpha));
    g.drawLine ({inner, outer}, thickness);
}
} // namespace

VeskarControlLookAndFeel::VeskarControlLookAndFeel (juce::Colour accent)
    : accentColour (accent)
{
}

VeskarControlLookAndFeel::~VeskarControlLookAndFeel() = default;

void VeskarControlLookAndFeel::setBoxAndMenuColours (juce::Colour background, juce::Colour outline)
{
    // These become this look-and-feel's defaults; a component that sets the same colour id itself
    // keeps its own. paletteText is initialised in another source file while the module loads, so
    // this must not be called from the constructor of a static object.
    setColour (juce::ComboBox::backgroundColourId, background);
    setColour (juce::ComboBox::textColourId, paletteText);
    setColour (juce::ComboBox::outlineColourId, outline);
    setColour (juce::PopupMenu::backgroundColourId, background);
    setColour (juce::PopupMenu::textColourId, paletteText);
}

//==============================================================================
void VeskarControlLookAndFeel::drawControlPanel (juce::Graphics& g, juce::Rectangle<float> bounds, bool enabled, bool highlighted, bool down)
{
    // Half a pixel in, the 1 px outline lies wholly within the bounds; without this its outer half
    // would be clipped at the component's edge.
    const auto r = bounds.reduced (0.5f);

    // For the fill, down wins over highlighted. The outline follows highlighted alone, so a
    // control pressed under the mouse keeps its lighter edge.
    auto top = down ? panelDownTop : (highlighted ? panelTopHighlighted : panelTop);
    auto bottom = down ? panelDownBottom : panelBottom;
    auto outline = highlighted ? panelOutlineHighlighted : panelOutline;

    if (! enabled)
    {
        top = top.withAlpha (0.4f);
        bottom = bottom.withAlpha (0.4f);
        outline = outline.withAlpha (0.4f);
    }

    // Both gradient points have x 0, so the shading is purely vertical wherever the panel sits.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 2.0f);

    g.setColour (outline);
    g.drawRoundedRectangle (r, 2.0f, 1.0f);
}

//==============================================================================
void VeskarControlLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawControlPanel (g, button.getLocalBounds().toFloat(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void VeskarControlLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledTextAlpha));
    g.setFont (plainFont (10.5f));

    // The text drops by 1 px while the button is held down. The jmax calls keep a button smaller
    // than its margins from producing a negative size.
    const juce::Rectangle<int> textArea (8,
                                         shouldDrawButtonAsDown ? 3 : 2,
                                         juce::jmax (button.getWidth() - 16, 0),
                                         juce::jmax (button.getHeight() - 4, 0));
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centred, 1, 0.85f);
}

void VeskarControlLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto enabled = button.isEnabled();
    const auto midY = (float) button.getHeight() * 0.5f;

    // The box spans x 3 to 19 and the tick 7 to 15, so both are centred on x 11 and on midY; move
    // them together. The text starts at 26, clear of the box.
    drawControlPanel (g, {3.0f, midY - 7.0f, 16.0f, 14.0f}, enabled, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (button.getToggleState())
    {
        g.setColour (accentColour.withAlpha (enabled ? 1.0f : 0.3f));
        g.fillRect (juce::Rectangle<float> (7.0f, midY - 2.0f, 8.0f, 4.0f));
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId)
                     .withMultipliedAlpha (enabled ? 1.0f : disabledTextAlpha));
    g.setFont (plainFont (11.0f));
    g.drawFittedText (button.getButtonText(),
                      {26, 0, juce::jmax (button.getWidth() - 26, 0), button.getHeight()},
                      juce::Justification::centredLeft,
                      1,
                      0.85f);
}

//==============================================================================
juce::Font VeskarControlLookAndFeel::popupMenuFont() const
{
    // Measuring in getIdealPopupMenuItemSize and drawing in drawPopupMenuItem both use this font.
    // If they differed, rows would be sized for text of another width than the one shown.
    return juce::Font (juce::FontOptions ({}, 17.0f, juce::Font::plain).withMetricsKind (getDefaultMetricsKind()));
}

void VeskarControlLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (popupBackground);
    g.setColour (popupOutline);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void VeskarControlLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth, int& idealHeight)
{
    idealHeight = isSeparator ? 7 : 25;
    // drawPopupMenuItem keeps 34 px clear around the text, 22 on the left and 12 on the right. The
    // other 18 are spare, enough for the 10 px submenu arrow. The width of a shortcut text is not
    // part of the sum.
    idealWidth = juce::GlyphArrangement::getStringWidthInt (popupMenuFont(), text) + 52;
}

void VeskarControlLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // In a row 7 px high the integer division 7 / 2 = 3 puts the 1 px line in the middle. A
        // row 20 px wide or narrower has no room between the margins and gets no line.
        const auto x1 = area.getX() + 10;
        const auto x2 = area.getRight() - 10;

        if (x2 > x1)
        {
            g.setColour (popupSeparator);
            g.fillRect (juce::Rectangle<float> ((float) x1, (float) (area.getY() + area.getHeight() / 2), (float) (x2 - x1), 1.0f));
        }

        return;
    }

    // An inactive item is not highlighted even with the mouse over it, which shows that it cannot
    // be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (popupHighlight);
        g.fillRect (area.getX() + 3, area.getY() + 1, juce::jmax (area.getWidth() - 6, 0), juce::jmax (area.getHeight() - 2, 0));
    }

    if (isTicked)
    {
        g.setColour (accentColour.withAlpha (isActive ? 0.9f : 0.3f));
        g.fillRect (area.getX() + 9, area.getY() + area.getHeight() / 2 - 3, 2, 6);
    }

    const auto opacity = isActive ? 1.0f : disabledTextAlpha;

    if (icon != nullptr)
        icon->drawWithin (g,
                          juce::Rectangle<float> ((float) area.getX() + 3.0f, (float) area.getY() + 3.0f, 12.0f, (float) juce::jmax (area.getHeight() - 6, 0)),
                          juce::RectanglePlacement::centred,
                          opacity);

    // A colour passed for this item replaces the standard one; a null pointer means there is none.
    // Either is dimmed for an inactive item.
    g.setColour ((textColour != nullptr ? *textColour : popupText).withMultipliedAlpha (opacity));
    g.setFont (popupMenuFont());

    const auto x = area.getX() + 22;
    const auto y = area.getY();
    const auto h = area.getHeight();
    // The text's width shrinks as parts are placed from the right: a row of 200 leaves 166, a
    // shortcut takes 70 of it and a submenu arrow 10, so the text gets 86. Taking jmin with w each
    // time keeps the rest from falling below 0.
    auto w = juce::jmax (area.getWidth() - 34, 0);

    if (shortcutKeyText.isNotEmpty())
    {
        const auto s = juce::jmin (w, 70);
        g.drawFittedText (shortcutKeyText, {x + w - s, y, s, h}, juce::Justification::centredRight, 1);
        w -= s;
    }

    if (hasSubMenu)
    {
        const auto a = juce::jmin (w, 10);
        g.drawText (">", juce::Rectangle<int> (x + w - a, y, a, h), juce::Justification::centred, true);
        w -= a;
    }

    g.drawFittedText (text, {x, y, w, h}, juce::Justification::centredLeft, 1);
}

//==============================================================================
void VeskarControlLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();

    drawControlPanel (g, {0.0f, 0.0f, (float) width, (float) height}, enabled, box.isMouseOverOrDragging(), isButtonDown);

    // The separator needs a height above 14, since 7 px stay free at each end; at 28 it is 14 px
    // long.
    if (height - 7 > 7)
    {
        g.setColour (comboSeparator.withAlpha (enabled ? 0.5f : 0.2f));
        g.fillRect (width - 30, 7, 1, height - 14);
    }

    // The chevron is centred in the 30 px to the right of the separator, hence width - 15.
    const auto ax = (float) width - 15.0f;
    const auto cy = (float) height * 0.5f;

    juce::Path chevron;
    chevron.startNewSubPath (ax - 3.5f, cy - 1.5f);
    chevron.lineTo (ax, cy + 2.0f);
    chevron.lineTo (ax + 3.5f, cy - 1.5f);

    g.setColour (comboChevron.withAlpha (enabled ? 0.85f : 0.3f));
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font VeskarControlLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return plainFont (12.0f);
}

void VeskarControlLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at 10 + width - 43 = width - 33, 3 px before the separator that drawComboBox
    // puts at width - 30. A change to one needs the other.
    label.setBounds (10, 1, juce::jmax (box.getWidth() - 43, 0), juce::jmax (box.getHeight() - 2, 0));
    label.setFont (plainFont (12.0f));
    label.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
void VeskarControlLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The 7 px margin holds the tick scale, which reaches radius + 5. A shorter side of 22 gives
    // 11 - 7 = 4, so at that size or below nothing is drawn.
    const auto radius = (float) juce::jmin (width, height) * 0.5f - 7.0f;

    if (radius <= 4.0f)
        return;

    const juce::Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    // sliderPos is the proportion from 0 to 1, not the slider's value. With angles from 1.2 pi to
    // 2.8 pi, 0.5 gives 2 pi, which is twelve o'clock.
    const auto valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto enabled = slider.isEnabled();
    const auto alpha = enabled ? 1.0f : disabledKnobAlpha;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    drawTickScale (g, centre, radius, rotaryStartAngle, rotaryEndAngle, alpha);

    g.setColour (knobTrack.withMultipliedAlpha (alpha));
    strokeArc (g, centre, radius, rotaryStartAngle, rotaryEndAngle);

    // At the bottom of the range the value arc would have no length, so the bare track is left
    // showing.
    if (sliderPos > 0.0001f)
    {
        g.setColour (fill.withMultipliedAlpha (0.92f * alpha));
        strokeArc (g, centre, radius, rotaryStartAngle, valueAngle);
    }

    // The body is 5 px smaller than the arcs. It is drawn after them because its shadow reaches
    // the track at the bottom.
    const auto knobRadius = radius - 5.0f;
    drawKnobBody (g, centre, knobRadius, alpha, enabled && slider.isMouseOverOrDragging(), fill);
    drawKnobPointer (g, centre, knobRadius, valueAngle, alpha);
}
