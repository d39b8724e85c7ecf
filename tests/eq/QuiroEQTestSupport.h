/*
 * Drives the processor from tests the way a host would: parameters are set by id in their own
 * units, and audio goes through processBlock in place. A typical measurement prepares a processor,
 * sets its parameters, lets the glides settle on silence and then takes the response from an
 * impulse. The helpers keep no state of their own, so the order of calls matters only through the
 * processor passed in.
 */
#pragma once

#include "QuiroEQProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace eqtest
{
// Throws on an unknown id, so a misspelt one stops the test with its name instead of dereferencing
// null.
inline juce::RangedAudioParameter& parameter (QuiroEQProcessor& p, const juce::String& id)
{
    auto* param = p.parameters.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *param;
}

inline void setValue (QuiroEQProcessor& p, const juce::String& id, float value)
{
    auto& param = parameter (p, id);
    // The host interface takes 0 to 1, hence the conversion from plain units.
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

inline float rawValue (QuiroEQProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Sets a band parameter on both channels.
inline void setBand (QuiroEQProcessor& p, int band, const juce::String& suffix, float value)
{
    for (int channel = 0; channel < 2; ++channel)
        setValue (p, QuiroEQProcessor::bandParameterID (band, channel, suffix), value);
}

inline void process (QuiroEQProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

inline juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

// Runs silence through so that every glide and ramp has settled.
inline void settle (QuiroEQProcessor& p, double seconds, int blockSize = 512)
{
    // Rounds down and adds one, so at least one block runs: 0.1 s at 48 kHz gives 10 blocks of
    // 512. The processor must already know its sample rate.
    const auto blocks = static_cast<int> (seconds * p.getSampleRate() / blockSize) + 1;
    juce::AudioBuffer<float> silence (p.getTotalNumInputChannels(), blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // Cleared each time, because the previous call left its output in the buffer.
        silence.clear();
        process (p, silence);
    }
}

// Response of the (settled) processor's left channel at the given frequencies,
// measured as the DFT of its impulse response.
inline std::vector<double> measureResponse (QuiroEQProcessor& p, const std::vector<double>& frequencies, double rate, double seconds)
{
    // The response must have died away within this length, or the cut-off tail distorts the
    // result.
    const int length = static_cast<int> (rate * seconds);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    const float impulse = 0.25f;
    buffer.setSample (0, 0, impulse);
    buffer.setSample (1, 0, impulse);

    for (int start = 0; start < length; start += 512)
    {
        const int n = std::min (512, length - start);
        // Refers to the samples of the long buffer without copying, so the output replaces the
        // impulse there. The last view may be shorter.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        process (p, view);
    }

    std::vector<double> magnitudes;
    for (auto f : frequencies)
    {
        const double w = juce::MathConstants<double>::twoPi * f / rate;
        std::complex<double> sum;
        for (int i = 0; i < length; ++i)
            sum += static_cast<double> (buffer.getSample (0, i)) * std::polar (1.0, -w * i);
        magnitudes.push_back (std::abs (sum) / impulse);
    }
    return magnitudes;
}

inline std::unique_ptr<QuiroEQProcessor> makePrepared (double rate, int blockSize)
{
    auto p = std::make_unique<QuiroEQProcessor>();
    // Stores the rate in the processor, where settle() reads it.
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}
} // namespace eqtest
