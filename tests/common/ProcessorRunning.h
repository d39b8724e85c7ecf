#pragma once

// Driving a processor through its own interface as a host does: its
// parameters, the bus layout, and a signal run through it block by block.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace processortest
{
// Sets a tree parameter to a plain value with host notification, as
// automation would; an unknown ID fails the test.
template <typename Processor>
void setParameter (Processor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The plain value the tree holds, as the audio thread reads it.
template <typename Processor>
float parameterValue (Processor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Matching main input and output buses, and the side-chain bus as given.
inline bool setLayout (juce::AudioProcessor& p, const juce::AudioChannelSet& main, const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return p.setBusesLayout (layout);
}

// Runs the main signal (and, while the bus is enabled, the side-chain signal)
// through in blocks and returns the main output. afterBlock, when given, is
// called with the block index after each block.
inline juce::AudioBuffer<float> process (juce::AudioProcessor& p, const juce::AudioBuffer<float>& main, int blockSize, const juce::AudioBuffer<float>* sidechain = nullptr, const std::function<void (int)>& afterBlock = {})
{
    const int mainChannels = p.getMainBusNumInputChannels();
    const int totalChannels = p.getTotalNumInputChannels();
    juce::AudioBuffer<float> output (mainChannels, main.getNumSamples());
    juce::AudioBuffer<float> block (totalChannels, blockSize);
    juce::MidiBuffer midi;

    for (int pos = 0, index = 0; pos < main.getNumSamples(); pos += blockSize, ++index)
    {
        const int n = std::min (blockSize, main.getNumSamples() - pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), totalChannels, n);
        view.clear();
        for (int ch = 0; ch < mainChannels; ++ch)
            view.copyFrom (ch, 0, main, ch % main.getNumChannels(), pos, n);
        if (sidechain != nullptr)
            for (int ch = mainChannels; ch < totalChannels; ++ch)
                view.copyFrom (ch, 0, *sidechain, (ch - mainChannels) % sidechain->getNumChannels(), pos, n);

        p.processBlock (view, midi);

        for (int ch = 0; ch < mainChannels; ++ch)
            output.copyFrom (ch, pos, view, ch, 0, n);

        if (afterBlock)
            afterBlock (index);
    }
    return output;
}
} // namespace processortest
