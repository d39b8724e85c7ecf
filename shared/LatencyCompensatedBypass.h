#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

// The host's bypass for a processor that reports latency: the input comes out
// delayed by exactly that latency, so the host's delay compensation keeps the
// track in time whether the processor is bypassed or not.
//
// The delay runs through a juce::dsp::DelayLine that the processor owns,
// prepared for its channels and set to the latency. Give it the line that
// already carries the processor's latency-aligned dry path: that line keeps
// its history while the processor runs, so both switches are seamless. A
// processor without such a line feeds one with write () while it processes.
//
// Everything here is allocation-free and meant for the audio thread.
namespace LatencyCompensatedBypass
{
    // Delays the first numChannels channels of the buffer in place (at most
    // the channels the line was prepared for); further channels are cleared.
    template <typename Interpolation>
    void process (juce::dsp::DelayLine<float, Interpolation>& line, juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        const int numSamples = buffer.getNumSamples();
        const int delayedChannels = std::clamp (numChannels, 0, buffer.getNumChannels());

        for (int ch = 0; ch < delayedChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                line.pushSample (ch, samples[i]);
                samples[i] = line.popSample (ch);
            }
        }

        for (int ch = delayedChannels; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    // Records a block in the line without producing output, so that a later
    // switch to bypass starts from the real history.
    template <typename Interpolation>
    void write (juce::dsp::DelayLine<float, Interpolation>& line, const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        const int numSamples = buffer.getNumSamples();
        const int recordedChannels = std::clamp (numChannels, 0, buffer.getNumChannels());

        for (int ch = 0; ch < recordedChannels; ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                line.pushSample (ch, samples[i]);
                line.popSample (ch); // keeps the read position in step
            }
        }
    }
} // namespace LatencyCompensatedBypass
