/*
 * Builds repeatable test signals and streams them through the processor in blocks, as a host
 * would. The generators return whole buffers, which process copies piece by piece into its output
 * and has the processor overwrite there, leaving the input intact. Bus layout and preparation are
 * up to the caller, before process runs.
 */
#pragma once

#include "ProcessorRunning.h"
#include "QuiroDeEssProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace deesstest
{
using processortest::parameterValue;
using processortest::setParameter;

// ASSERT_TRUE needs a void function and returns only from this helper, so after a refused layout
// the calling test carries on, marked as failed.
inline void setMono (QuiroDeEssProcessor& p)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (layout));
}

// A signal made sample by sample: value (channel, sample index).
inline juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, value (ch, i));
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double rate, double frequency, float amplitude)
{
    return makeSignal (channels, samples, [=] (int, int i)
                       { return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)); });
}

// Deterministic white noise in -amplitude..amplitude, different per channel.
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, juce::int64 seed = 1)
{
    // One generator fills channel after channel, so a longer buffer keeps the start of channel 0
    // but changes what channel 1 receives.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Runs the signal through in blocks of blockSize and returns the output;
// beforeBlock (block index) may change parameters between blocks.
inline juce::AudioBuffer<float> process (QuiroDeEssProcessor& p, const juce::AudioBuffer<float>& input, int blockSize, const std::function<void (int)>& beforeBlock = {})
{
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    juce::MidiBuffer midi;

    // blockSize must be positive or pos never advances. The last block may be shorter: 1000
    // samples in blocks of 512 run as 512 and 488.
    for (int pos = 0, block = 0; pos < input.getNumSamples(); pos += blockSize, ++block)
    {
        const int n = std::min (blockSize, input.getNumSamples() - pos);
        // Refers to output's own memory from pos onwards, so what the processor writes lands
        // directly in the result.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, pos, n);
        for (int ch = 0; ch < channels; ++ch)
            view.copyFrom (ch, 0, input, ch, pos, n);

        if (beforeBlock)
            beforeBlock (block);

        p.processBlock (view, midi);
    }

    return output;
}
} // namespace deesstest
