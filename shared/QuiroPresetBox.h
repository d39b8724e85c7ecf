#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <iterator>

// The preset box every editor shows: the factory presets by name, item ids
// from 1, and the host's current program as its selection.
namespace QuiroPresetBox
{
// Adds the name of each row of a factory-preset table (records with `name`).
template <typename Presets>
void addPresetNames (juce::ComboBox& box, const Presets& presets)
{
    for (std::size_t i = 0; i < std::size (presets); ++i)
        if (const juce::String name (presets[i].name); name.isNotEmpty())
            box.addItem (name, static_cast<int> (i) + 1);
}

// Shows the program without applying it (none outside the table); left alone
// while the box's own menu is open, so that it does not move under the mouse.
inline void followProgram (juce::ComboBox& box, int currentProgram)
{
    if (! box.isPopupActive())
        box.setSelectedItemIndex (currentProgram, juce::dontSendNotification);
}
} // namespace QuiroPresetBox
