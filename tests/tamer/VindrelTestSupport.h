#pragma once

// Helpers for driving QuiroTamer's processor through its own interface.
#include "VindrelProcessor.h"

#include <cmath>

namespace vindreltest
{
inline void setParameter (VindrelProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (VindrelProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline bool setLayout (VindrelProcessor& p, const juce::AudioChannelSet& main, const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return p.setBusesLayout (layout);
}

inline juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double rate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    return buffer;
}

// Deterministic white noise in -amplitude..amplitude, independent per channel.
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, juce::uint32 seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (static_cast<juce::int64> (seed));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Runs the main signal (and, while the bus is enabled, the side-chain signal)
// through in blocks and returns the main output. afterBlock, when given, is
// called with the block index after each block.
template <typename AfterBlock>
juce::AudioBuffer<float> process (VindrelProcessor& p, const juce::AudioBuffer<float>& main, int blockSize, const juce::AudioBuffer<float>* sidechain, AfterBlock afterBlock)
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
        afterBlock (index);
    }
    return output;
}

inline juce::AudioBuffer<float> process (VindrelProcessor& p, const juce::AudioBuffer<float>& main, int blockSize, const juce::AudioBuffer<float>* sidechain = nullptr)
{
    return process (p, main, blockSize, sidechain, [] (int) {});
}

inline void processEmptyBlock (VindrelProcessor& p)
{
    juce::AudioBuffer<float> empty (p.getTotalNumInputChannels(), 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
}

inline bool displayIsFinite (const VindrelProcessor& p)
{
    const auto& d = p.display;
    for (size_t i = 0; i < d.bandReductionDb.size(); ++i)
        if (! std::isfinite (d.bandReductionDb[i].load()) || ! std::isfinite (d.bandFrequency[i].load()))
            return false;
    for (size_t i = 0; i < d.inputSpectrum.size(); ++i)
        if (! std::isfinite (d.inputSpectrum[i].load()) || ! std::isfinite (d.outputSpectrum[i].load()))
            return false;
    return std::isfinite (d.outputLevelDb.load()) && std::isfinite (d.makeupDb.load());
}

// Where band i of twelve sits between low and upper, logarithmically.
inline double bandCentre (int i, double low, double upper)
{
    return low * std::pow (upper / low, (i + 1) / 13.0);
}
} // namespace vindreltest
