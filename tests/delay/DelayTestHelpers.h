#pragma once

#include "QuiroDelayProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <optional>

namespace delaytest
{
inline void setParameter (QuiroDelayProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (QuiroDelayProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// A host transport with a chosen tempo, or one that reports no tempo at all.
struct TestPlayHead : juce::AudioPlayHead
{
    explicit TestPlayHead (std::optional<double> tempo)
        : bpm (tempo)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    std::optional<double> bpm;
};

inline bool setLayout (QuiroDelayProcessor& p, const juce::AudioChannelSet& main, const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return p.setBusesLayout (layout);
}

// Runs the main signal (and, while the bus is enabled, the side-chain
// signal) through in blocks, and returns the main output.
inline juce::AudioBuffer<float> process (QuiroDelayProcessor& p, const juce::AudioBuffer<float>& main, int blockSize, const juce::AudioBuffer<float>* sidechain = nullptr)
{
    const int mainChannels = p.getMainBusNumInputChannels();
    const int totalChannels = p.getTotalNumInputChannels();
    juce::AudioBuffer<float> output (mainChannels, main.getNumSamples());
    juce::AudioBuffer<float> block (totalChannels, blockSize);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < main.getNumSamples(); pos += blockSize)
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
    }
    return output;
}

inline juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, int at, float amplitude = 1.0f)
{
    auto buffer = silence (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, at, amplitude);
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, float amplitude, double frequency, double rate)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    return buffer;
}

inline float rms (const juce::AudioBuffer<float>& b, int ch, int start, int length)
{
    return b.getRMSLevel (ch, start, length);
}
} // namespace delaytest
