#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// An exact whole-sample delay of a processor's input by the latency it
// reports. A bypassed processor passes its input through this, so that the
// host's latency compensation keeps the track in time whether the processor
// is bypassed or not; the same line can supply the latency-aligned dry signal
// of the processed path, which keeps both transitions seamless.
//
// The ring always holds the last maximum-latency samples, so the latency may
// change at run time (the tap moves; nothing is allocated). Everything but
// prepare () is real-time safe.
class LatencyCompensatedBypass
{
public:
    // Allocates; call from prepareToPlay.
    void prepare (int numChannels, int maximumLatencySamples)
    {
        maximumLatency = std::max (0, maximumLatencySamples);
        const int ringSize = juce::nextPowerOfTwo (maximumLatency + 1);
        ring.setSize (std::max (1, numChannels), ringSize, false, true, false);
        mask = ringSize - 1;
        latency = std::min (latency, maximumLatency);
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        writeIndex = 0;
    }

    // Clamped to 0..maximum latency.
    void setLatency (int samples) noexcept { latency = std::clamp (samples, 0, maximumLatency); }

    int getLatency() const noexcept { return latency; }
    int getMaximumLatency() const noexcept { return maximumLatency; }
    int getNumChannels() const noexcept { return ring.getNumChannels(); }

    // Writes the input delayed by the latency into output; input and output
    // may be the same arrays. Channels beyond the prepared count are skipped.
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
    {
        const int channels = std::min (numChannels, ring.getNumChannels());
        for (int ch = 0; ch < channels; ++ch)
            delayChannel (input[ch], output[ch], ring.getWritePointer (ch), numSamples);
        advance (numSamples);
    }

    // Records the input without producing output, so that a later switch to
    // bypass starts from the real history.
    void write (const float* const* input, int numChannels, int numSamples) noexcept
    {
        const int channels = std::min (numChannels, ring.getNumChannels());
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = ring.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                data[(writeIndex + i) & mask] = input[ch][i];
        }
        advance (numSamples);
    }

    // The host's bypass: delays the buffer in place; channels the line was not
    // prepared for are cleared.
    void processBypassed (juce::AudioBuffer<float>& buffer) noexcept
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        process (channels, channels, buffer.getNumChannels(), buffer.getNumSamples());
        for (int ch = ring.getNumChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
    }

private:
    void delayChannel (const float* input, float* output, float* data, int numSamples) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const int position = writeIndex + i;
            data[position & mask] = input[i];
            output[i] = data[(position - latency) & mask];
        }
    }

    void advance (int numSamples) noexcept { writeIndex = (writeIndex + numSamples) & mask; }

    juce::AudioBuffer<float> ring;
    int mask = 0;
    int writeIndex = 0;
    int latency = 0;
    int maximumLatency = 0;
};
