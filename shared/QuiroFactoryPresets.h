#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <iterator>

// How every processor of the series turns a row of its factory-preset table
// into parameter values and names its programs.
namespace QuiroFactoryPresets
{
    // An index is in the table when it reads as an unsigned below the count,
    // so negative indices never are.
    inline bool isInTable (int index, int numPresets) noexcept
    {
        return static_cast<unsigned> (index) < static_cast<unsigned> (numPresets);
    }

    // Writes each value to the parameter of the same position in ids, snapped
    // to its range, with host notification; IDs the tree lacks are skipped.
    inline void writeValues (juce::AudioProcessorValueTreeState& parameters, const char* const* ids, const float* values, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            if (auto* parameter = parameters.getParameter (ids[i]))
            {
                const auto& range = parameter->getNormalisableRange();
                parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (values[i])));
            }
        }
    }

    // Applies row index of a table of records with `name` and `values`
    // (in the order of ids) and makes it the current program; an index
    // outside the table changes nothing.
    template <typename Table, typename Ids>
    void apply (juce::AudioProcessorValueTreeState& parameters, const Ids& ids, const Table& table, int index, std::atomic<int>& currentProgram)
    {
        if (! isInTable (index, static_cast<int> (table.size())))
            return;

        const auto& preset = table[static_cast<std::size_t> (index)];
        jassert (std::size (preset.values) == ids.size());
        writeValues (parameters, ids.data(), std::data (preset.values), ids.size());
        currentProgram.store (index);
    }

    // The program's name, or an empty string outside the table.
    template <typename Table>
    juce::String programName (const Table& table, int index)
    {
        if (! isInTable (index, static_cast<int> (table.size())))
            return {};

        return table[static_cast<std::size_t> (index)].name;
    }
} // namespace QuiroFactoryPresets
