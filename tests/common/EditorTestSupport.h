#pragma once

// What every module's editor tests do alike: open the editor over a fresh
// processor, find its controls, drive it on the X display, picture it and
// look at its pixels. Needs quiro_gui_test_support (KitTestSupport.h).

#include "KitTestSupport.h"
#include "VeskarControlLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace editortest
{
// Counts the parameter changes the host would be told about while it lives.
struct HostNotifications : juce::AudioProcessorListener
{
    explicit HostNotifications (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostNotifications() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int changes = 0;
};

// Sets every parameter of the processor to a value that moves with the step,
// each its own: automation as busy as a host makes it.
inline void automateEveryParameter (juce::AudioProcessor& processor, int step)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost ((float) ((step * 7 + p->getParameterIndex()) % 101) / 100.0f);
}

//==============================================================================
template <typename ComponentType>
std::vector<ComponentType*> childrenOfType (juce::Component& parent)
{
    std::vector<ComponentType*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<ComponentType*> (child))
            found.push_back (c);
    return found;
}

// The first direct child of the type that matches; throws when there is none,
// so that a test fails rather than crashes.
template <typename ComponentType>
ComponentType& childWhere (juce::Component& parent, const std::function<bool (ComponentType&)>& matches, const char* what)
{
    for (auto* child : childrenOfType<ComponentType> (parent))
        if (matches (*child))
            return *child;

    throw std::runtime_error (what);
}

inline juce::ComboBox& comboWithItems (juce::Component& editor, int numItems)
{
    return childWhere<juce::ComboBox> (
        editor, [=] (juce::ComboBox& box)
        { return box.getNumItems() == numItems; },
        "no such combo box");
}

inline juce::Label& labelWithText (juce::Component& editor, const juce::String& text)
{
    return childWhere<juce::Label> (
        editor, [&] (juce::Label& label)
        { return label.getText() == text; },
        "no such label");
}

inline juce::ToggleButton& toggleWithText (juce::Component& editor, const juce::String& text)
{
    return childWhere<juce::ToggleButton> (
        editor, [&] (juce::ToggleButton& button)
        { return button.getButtonText() == text; },
        "no such toggle");
}

inline juce::ToggleButton& toggleStartingWith (juce::Component& editor, const juce::String& text)
{
    return childWhere<juce::ToggleButton> (
        editor, [&] (juce::ToggleButton& button)
        { return button.getButtonText().startsWith (text); },
        "no such toggle");
}

// Each knob adds its slider, then its caption.
template <typename SliderType = juce::Slider>
SliderType& knobOf (juce::Component& editor, const juce::String& caption)
{
    auto& label = labelWithText (editor, caption);
    return dynamic_cast<SliderType&> (*editor.getChildComponent (editor.getIndexOfChildComponent (&label) - 1));
}

// Where a knob's caption and slider sit in the editor.
struct KnobPlace
{
    const char* caption;
    juce::Rectangle<int> label, slider;
};

template <std::size_t numKnobs>
void expectKnobsSitAt (juce::Component& editor, const KnobPlace (&places)[numKnobs])
{
    for (const auto& k : places)
    {
        EXPECT_EQ (labelWithText (editor, k.caption).getBounds(), k.label) << k.caption;
        EXPECT_EQ (knobOf (editor, k.caption).getBounds(), k.slider) << k.caption;
    }
}

//==============================================================================
// Pumps messages until the condition holds or the time runs out; returns the
// milliseconds that took.
template <typename Condition>
double millisecondsUntil (Condition condition, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! condition() && juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
        kittest::pumpMessages (1);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// The same, telling whether the condition came to hold.
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs)
{
    millisecondsUntil (condition, timeoutMs);
    return condition();
}

// The same for a box coming to show the item at the index.
inline double millisecondsUntilSelected (juce::ComboBox& box, int index, int timeoutMs)
{
    return millisecondsUntil ([&]
                              { return box.getSelectedItemIndex() == index; },
                              timeoutMs);
}

inline bool waitUntilSelected (juce::ComboBox& box, int index, int timeoutMs)
{
    return waitUntil ([&]
                      { return box.getSelectedItemIndex() == index; },
                      timeoutMs);
}

// The box lists the processor's first programs in order, with ids from 1.
inline void expectListsThePrograms (juce::ComboBox& box, juce::AudioProcessor& processor, int numPrograms)
{
    for (int i = 0; i < numPrograms; ++i)
    {
        EXPECT_EQ (box.getItemText (i), processor.getProgramName (i));
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
}

// A mouse event on a component, as the window system's main mouse source
// would deliver it.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1, float pressure = 0.0f)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, pressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, clicks, false);
}

// Puts the editor on the desktop as a window of its own, for popups and focus.
inline void showOnDesktop (juce::Component& editor)
{
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (0);
    editor.setVisible (true);
    kittest::pumpMessages (100);
}

// Opens a combo box's popup menu; the caller checks that it stayed open.
inline void openPopup (juce::ComboBox& box)
{
    // Without a window manager nothing has focus, and a popup menu closes
    // itself at once when no window of the process has it.
    box.grabKeyboardFocus();
    kittest::pumpMessages (50);
    box.showPopup();
    kittest::pumpMessages (50);
}

//==============================================================================
// Writes the image as a PNG into the working directory, for a reviewer to
// look at; false when it could not.
inline bool writePng (const juce::Image& image, const juce::String& fileName)
{
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Pictures the popup menu that is open over the editor; false when a picture
// could not be written.
inline bool writeOpenMenuPicture (juce::Component& editor, const juce::String& fileName)
{
    bool written = true;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != &editor && window->isVisible())
            written = writePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), fileName) && written;
    return written;
}

// The editor keeps the size it was made for, with no resizer, in the series' look.
inline void expectFixedSizeInTheSeriesLook (juce::AudioProcessorEditor& editor, int width, int height)
{
    EXPECT_EQ (editor.getWidth(), width);
    EXPECT_EQ (editor.getHeight(), height);
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.resizableCorner, nullptr);
    EXPECT_TRUE (childrenOfType<juce::ResizableCornerComponent> (editor).empty());
    EXPECT_NE (dynamic_cast<VeskarControlLookAndFeel*> (&editor.getLookAndFeel()), nullptr);
}

inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    return kittest::channelDistance (actual, expected) <= tolerance;
}
//==============================================================================
// A processor with its editor, opened on demand and closed with the fixture.
template <typename Processor, typename Editor>
struct EditorTest : ::testing::Test
{
    Processor processor;
    std::unique_ptr<Editor> editor;

    void openEditor() { editor = std::make_unique<Editor> (processor); }

    // The editor as the window system would show it, children included.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    // A parent the editor sits in takes the editor's look-and-feel, and gives
    // it back when the editor closes.
    void expectParentBorrowsTheLookAndFeelUntilTheEditorCloses()
    {
        juce::Component parent;
        openEditor();
        parent.setSize (editor->getWidth(), editor->getHeight());
        parent.addAndMakeVisible (*editor);
        EXPECT_EQ (&parent.getLookAndFeel(), &editor->getLookAndFeel());
        EXPECT_NE (dynamic_cast<VeskarControlLookAndFeel*> (&parent.getLookAndFeel()), nullptr);

        editor.reset();
        EXPECT_EQ (dynamic_cast<VeskarControlLookAndFeel*> (&parent.getLookAndFeel()), nullptr);
        EXPECT_EQ (parent.getNumChildComponents(), 0);
    }

    // While the box's menu is open over the editor on the desktop, a program
    // the host sets is not shown; once the menu closes it is. The open menu
    // is pictured when a file name is given.
    void expectTheBoxWaitsForItsMenuToClose (juce::ComboBox& box, int program, int menuOpenMs, const juce::String& menuPicture = {})
    {
        showOnDesktop (*editor);
        openPopup (box);
        ASSERT_TRUE (box.isPopupActive());
        if (menuPicture.isNotEmpty())
        {
            EXPECT_TRUE (writeOpenMenuPicture (*editor, menuPicture));
        }

        const auto shown = box.getSelectedItemIndex();
        processor.setCurrentProgram (program);
        kittest::pumpMessages (menuOpenMs);
        ASSERT_TRUE (box.isPopupActive());
        EXPECT_EQ (box.getSelectedItemIndex(), shown);

        box.hidePopup();
        waitUntil ([&]
                   { return ! box.isPopupActive(); },
                   500);
        ASSERT_FALSE (box.isPopupActive());
        EXPECT_TRUE (waitUntilSelected (box, program, 1000));

        editor->removeFromDesktop();
    }

    // Opens, paints and closes the editor again and again, every other time
    // inside a parent, pumping messages between: meant to run while another
    // thread processes or automates.
    void openPaintAndCloseRepeatedly (int rounds, int longPumpMs, int shortPumpMs)
    {
        juce::Component parent;

        for (int round = 0; round < rounds; ++round)
        {
            openEditor();
            parent.setSize (editor->getWidth(), editor->getHeight());
            if (round % 2 == 0)
                parent.addAndMakeVisible (*editor);

            kittest::pumpMessages (round % 3 == 0 ? longPumpMs : shortPumpMs);
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
            editor.reset();
        }
    }
};
} // namespace editortest
