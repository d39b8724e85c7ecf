#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <optional>

// What every processor of the series stores and accepts the same way: the
// parameter tree plus the current program index as JUCE binary XML, and the
// bus layouts (matching mono or stereo main buses, an optional side-chain
// that is disabled, mono or stereo).
namespace QuiroProcessorState
{
    inline void save (juce::AudioProcessorValueTreeState& parameters, int currentProgram, juce::MemoryBlock& destData)
    {
        auto state = parameters.copyState();
        state.setProperty ("program", currentProgram, nullptr);

        if (auto xml = state.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    }

    // A stored value that is not finite would reach the host as NaN and be
    // saved back as "nan": it takes the parameter's default. A finite value
    // too large for a float is clamped to the parameter's range, as JUCE does
    // with any other value outside it. Everything else stays as stored.
    inline void replaceBrokenValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& restored)
    {
        static const juce::Identifier idProperty ("id"), valueProperty ("value");

        for (auto child : restored)
        {
            if (! child.hasProperty (valueProperty))
                continue;

            auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
            if (parameter == nullptr)
                continue;

            const auto stored = static_cast<double> (child.getProperty (valueProperty));
            const auto& range = parameter->getNormalisableRange();

            if (! std::isfinite (stored))
                child.setProperty (valueProperty, range.convertFrom0to1 (parameter->getDefaultValue()), nullptr);
            else if (std::abs (stored) > static_cast<double> (std::numeric_limits<float>::max()))
                child.setProperty (valueProperty, stored > 0.0 ? range.end : range.start, nullptr);
        }
    }

    // Replaces the tree from a block that save() wrote and returns the stored
    // program index clamped to the table; a block that isn't ours changes
    // nothing and returns nothing.
    inline std::optional<int> restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes, int numPrograms)
    {
        if (data == nullptr)
            return std::nullopt;

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
            return std::nullopt;

        auto restored = juce::ValueTree::fromXml (*xml);

        // A root that matched only without regard to case takes the tree's own
        // type, so that later saves still write the type the tree was made with.
        if (restored.getType() != parameters.state.getType())
        {
            juce::ValueTree renamed (parameters.state.getType());
            renamed.copyPropertiesAndChildrenFrom (restored, nullptr);
            restored = renamed;
        }

        replaceBrokenValues (parameters, restored);
        parameters.replaceState (restored);

        // Read as a double so that a huge or non-numeric value clamps instead
        // of overflowing the conversion.
        const auto stored = static_cast<double> (restored.getProperty ("program", 0));
        const auto program = std::isfinite (stored) ? juce::jlimit (0.0, static_cast<double> (numPrograms - 1), stored) : 0.0;
        return static_cast<int> (program);
    }

    inline bool isLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts)
    {
        const auto mono = juce::AudioChannelSet::mono();
        const auto stereo = juce::AudioChannelSet::stereo();
        const auto mainOut = layouts.getMainOutputChannelSet();

        if (layouts.getMainInputChannelSet() != mainOut || (mainOut != mono && mainOut != stereo))
            return false;

        if (layouts.inputBuses.size() < 2)
            return true;

        const auto sidechain = layouts.getChannelSet (true, 1);
        return sidechain.isDisabled() || sidechain == mono || sidechain == stereo;
    }
} // namespace QuiroProcessorState
