/*
 * Builds the inputs the delay tests feed to a processor: a play head with a chosen or absent
 * tempo, and buffers of silence, a single impulse or a sine. Each buffer is returned by value with
 * the same signal in all its channels.
 */
#pragma once

#include "ProcessorRunning.h"
#include "QuiroDelayProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <optional>

namespace delaytest
{
using processortest::parameterValue;
using processortest::setParameter;

// A host transport with a chosen tempo, or one that reports no tempo at all.
struct TestPlayHead : juce::AudioPlayHead
{
    explicit TestPlayHead (std::optional<double> tempo)
        : bpm (tempo)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        // A position comes back even when bpm is empty; only its tempo field stays unset, so a
        // reader has to check the tempo and not just the position.
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    std::optional<double> bpm;
};

using processortest::process;
using processortest::setLayout;

inline juce::AudioBuffer<float> silence (int channels, int samples)
{
    // A sized AudioBuffer starts with undefined samples, so the clear is what makes it silent.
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
