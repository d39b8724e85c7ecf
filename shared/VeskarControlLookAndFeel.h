#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The series' control look: layered rotary knobs with a tick scale and value
// arc, dark gradient panels behind combo boxes, buttons and toggles, and a dark
// popup menu. Everything not overridden here is LookAndFeel_V4's dark scheme.
class VeskarControlLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit VeskarControlLookAndFeel (juce::Colour accent);
    ~VeskarControlLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The bevelled panel behind combo boxes, buttons and toggle boxes.
    static void drawControlPanel (juce::Graphics&, juce::Rectangle<float> bounds, bool enabled, bool highlighted, bool down);

    // Combo boxes and their popup menus on the given background, in the
    // palette's text colour, with the given outline.
    void setBoxAndMenuColours (juce::Colour background, juce::Colour outline);

    juce::Colour getAccentColour() const noexcept { return accentColour; }

private:
    juce::Font popupMenuFont() const;

    const juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE (VeskarControlLookAndFeel)
};
