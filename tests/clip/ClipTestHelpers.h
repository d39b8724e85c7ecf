/*
 * Builds test signals, runs them through a QuiroClipProcessor in blocks and reads back parameters
 * and peaks. The signals are repeatable, and process works on a copy, so one input can serve
 * several runs.
 */
#pragma once

#include "ProcessorRunning.h"
#include "QuiroClipProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace clipTest
{
    using processortest::setParameter;

    inline float rawValue (QuiroClipProcessor& p, const char* id)
    {
        // This is the value in the parameter's own units, not 0 to 1. The id must exist, since an
        // unknown one yields a null pointer.
        return p.parameters.getRawParameterValue (id)->load();
    }

    // A stereo signal of the given length from a per-sample generator (channel, index).
    template <typename Generator>
    juce::AudioBuffer<float> makeSignal (int numSamples, Generator&& generator, int channels = 2)
    {
        // The constructor leaves the samples uninitialised; the loops write each one, finishing
        // one channel before the next.
        juce::AudioBuffer<float> signal (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (ch, i, generator (ch, i));
        return signal;
    }

    inline juce::AudioBuffer<float> makeSine (double rate, double frequency, float amplitude, int numSamples)
    {
        // Each channel is shifted by 0.3 radians, so swapped or merged channels show up in a
        // comparison.
        return makeSignal (numSamples, [=] (int ch, int i)
                           { return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + 0.3 * ch)); });
    }

    inline juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude, unsigned seed = 7)
    {
        // A fixed seed makes a failure repeatable. The channels draw from one sequence in turn and
        // so differ.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        return makeSignal (numSamples, [&] (int, int) { return dist (rng); });
    }

    // Processes the signal in blocks (sizes taken in turn) and returns the output.
    inline juce::AudioBuffer<float> process (QuiroClipProcessor& p, const juce::AudioBuffer<float>& signal, std::vector<int> blockSizes, bool bypassed = false)
    {
        juce::AudioBuffer<float> output (signal);
        juce::MidiBuffer midi;
        int pos = 0;
        for (std::size_t k = 0; pos < output.getNumSamples(); ++k)
        {
            // Sizes {100, 50} split 230 samples into 100, 50 and 80. The list must not be empty,
            // and its sizes must be positive or the loop cannot advance.
            const int n = std::min (blockSizes[k % blockSizes.size()], output.getNumSamples() - pos);
            // The view refers to output's own memory, so the processor writes its result in place.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), pos, n);
            if (bypassed)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
            pos += n;
        }
        return output;
    }

    inline float peakOf (const juce::AudioBuffer<float>& b, int start, int length)
    {
        // The range must lie within the buffer; without channels the result is 0.
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            peak = std::max (peak, b.getMagnitude (ch, start, length));
        return peak;
    }
} // namespace clipTest
