/*
 * Builds test signals, pushes them through the processor and checks what it publishes for display.
 * The generators return buffers by value and keep no state between calls, so equal arguments give
 * equal samples.
 */
#pragma once

// Helpers for driving QuiroTamer's processor through its own interface.
#include "ProcessorRunning.h"
#include "VindrelProcessor.h"

#include <cmath>

namespace vindreltest
{
using processortest::parameterValue;
using processortest::setParameter;

using processortest::setLayout;

inline juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // A newly sized buffer holds uninitialised samples until cleared.
    buffer.clear();
    return buffer;
}

// Phase restarts at zero on each call, so joined blocks are continuous only if each holds whole
// cycles.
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
    // One generator runs through the channels in turn, so changing the length also changes every
    // channel after the first.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

using processortest::process;

inline void processEmptyBlock (VindrelProcessor& p)
{
    // Zero samples, but still the processor's input channel count.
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
    // The input size bounds both spectra, so the output one must be at least as long.
    for (size_t i = 0; i < d.inputSpectrum.size(); ++i)
        if (! std::isfinite (d.inputSpectrum[i].load()) || ! std::isfinite (d.outputSpectrum[i].load()))
            return false;
    return std::isfinite (d.outputLevelDb.load()) && std::isfinite (d.makeupDb.load());
}

// Where band i of twelve sits between low and upper, logarithmically.
inline double bandCentre (int i, double low, double upper)
{
    // Dividing by 13 keeps both ends clear: 20 to 20000 puts band 0 near 34 and band 11 near
    // 11756. low must be above zero.
    return low * std::pow (upper / low, (i + 1) / 13.0);
}
} // namespace vindreltest
