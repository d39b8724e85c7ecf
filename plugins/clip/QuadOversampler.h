#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

// Four-times oversampling (two half-band stages) with the polyphase IIR
// filters that juce::dsp::Oversampling designs for filterHalfBandPolyphaseIIR
// without maximum quality and with integer latency: the same coefficients, the
// same per-sample arithmetic and the same fractional-delay compensation, so
// the result matches it. It runs the two channels and the two polyphase paths
// of each stage side by side in four lanes, a few times faster, and it
// does not snap filter states to zero at block ends (flush-to-zero covers
// denormals), so its output does not depend on the block size either.
class QuadOversampler
{
public:
    static constexpr int factor = 4;
    static constexpr int maximumChannels = 2;

    // Allocates; numChannels is 1 or 2.
    void prepare (int numChannels, int maximumBlockSize)
    {
        channels = juce::jlimit (1, maximumChannels, numChannels);
        maximumBlock = std::max (1, maximumBlockSize);

        for (size_t n = 0; n < stages.size(); ++n)
        {
            const float scale = n == 0 ? 0.5f : 1.0f;
            stages[n].up.design (0.12f * scale, -70.0f + 8.0f * static_cast<float> (n));
            stages[n].down.design (0.15f * scale, -60.0f + 8.0f * static_cast<float> (n));
        }

        // The filters' own delay, measured as juce::dsp::Oversampling measures it.
        const juce::dsp::Oversampling<float> reference (static_cast<size_t> (channels), 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        const float uncompensatedLatency = reference.getLatencyInSamples();

        setFractionalDelay (uncompensatedLatency);
        latency = uncompensatedLatency + fractionalDelay;

        // The padding keeps the channels from sitting a multiple of 4 kB
        // apart, which would make the CPU stall loads of one channel behind
        // stores to the other.
        halfRate.setSize (maximumChannels, 2 * maximumBlock + channelPadding, false, true, false);
        fullRate.setSize (maximumChannels, factor * maximumBlock + channelPadding, false, true, false);
        reset();
    }

    void reset() noexcept
    {
        for (auto& stage : stages)
        {
            stage.up.reset();
            stage.down.reset();
            stage.downDelay = {};
        }
        thiranInput = {};
        thiranOutput = {};
        halfRate.clear();
        fullRate.clear();
    }

    // The whole latency, a whole number of samples in all but rounding.
    float getLatencyInSamples() const noexcept { return latency; }
    int getMaximumBlockSize() const noexcept { return maximumBlock; }

    // Upsamples up to getMaximumBlockSize () samples of up to the prepared
    // number of channels; returns the block of factor x numSamples samples
    // that processDown () reads back.
    juce::dsp::AudioBlock<float> processUp (const float* const* input, int numChannels, int numSamples) noexcept
    {
        jassert (numSamples <= maximumBlock);
        active = juce::jlimit (1, channels, numChannels);
        upsampleStage (stages[0].up, input, halfRate.getArrayOfWritePointers(), numSamples);
        upsampleStage (stages[1].up, halfRate.getArrayOfReadPointers(), fullRate.getArrayOfWritePointers(), 2 * numSamples);
        return juce::dsp::AudioBlock<float> (fullRate).getSubsetChannelBlock (0, static_cast<size_t> (active)).getSubBlock (0, static_cast<size_t> (factor * numSamples));
    }

    // Writes the channels given to the last processUp ().
    void processDown (float* const* output, int numSamples) noexcept
    {
        jassert (numSamples <= maximumBlock);
        downsampleStage (stages[1], fullRate.getArrayOfReadPointers(), halfRate.getArrayOfWritePointers(), 2 * numSamples);
        downsampleStage (stages[0], halfRate.getArrayOfReadPointers(), output, numSamples);
        if (fractionalDelay > 0.0f)
            compensateFractionalDelay (output, numSamples);
    }

private:
    // Four lanes: left and right of the direct path, then of the delayed path.
    struct Lanes
    {
        alignas (16) float v[4];
    };

    static constexpr int maximumSections = 16;
    static constexpr int channelPadding = 16;

    // One polyphase allpass filter: the direct path's sections, then the
    // delayed path's, sharing lanes section by section.
    struct PolyphaseFilter
    {
        void design (float transitionWidth, float stopbandDb)
        {
            const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

            juce::Array<float> coefficients; // in the order juce::dsp::Oversampling keeps them
            for (int i = 0; i < structure.directPath.size(); ++i)
                coefficients.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
            for (int i = 1; i < structure.delayedPath.size(); ++i)
                coefficients.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

            const int total = coefficients.size();
            const int delayedCount = total / 2;
            const int directCount = total - delayedCount;
            jassert (directCount <= maximumSections && directCount - delayedCount <= 1);
            sharedSections = std::min (delayedCount, maximumSections);
            sections = std::min (directCount, maximumSections);

            for (int s = 0; s < sections; ++s)
            {
                const float direct = coefficients[s];
                const float delayed = s < sharedSections ? coefficients[directCount + s] : 0.0f;
                alpha[(size_t) s] = { { direct, direct, delayed, delayed } };
            }
            reset();
        }

        void reset() noexcept { state = {}; }

        // Runs the lanes through the cascade. The direct path may have one
        // section more than the delayed path; it runs on the direct lanes only.
        inline void run (Lanes& x) noexcept
        {
            for (int s = 0; s < sharedSections; ++s)
                runSection (x, s, 4);
            if (sections > sharedSections)
                runSection (x, sections - 1, 2);
        }

        inline void runSection (Lanes& x, int s, int lanes) noexcept
        {
            auto& st = state[(size_t) s].v;
            const auto& a = alpha[(size_t) s].v;
            if (lanes == 4)
            {
                for (int l = 0; l < 4; ++l)
                {
                    const float y = a[l] * x.v[l] + st[l];
                    st[l] = x.v[l] - a[l] * y;
                    x.v[l] = y;
                }
            }
            else
            {
                for (int l = 0; l < 2; ++l)
                {
                    const float y = a[l] * x.v[l] + st[l];
                    st[l] = x.v[l] - a[l] * y;
                    x.v[l] = y;
                }
            }
        }

        std::array<Lanes, maximumSections> alpha {};
        std::array<Lanes, maximumSections> state {};
        int sections = 0;
        int sharedSections = 0;
    };

    struct Stage
    {
        PolyphaseFilter up, down;
        std::array<float, maximumChannels> downDelay {};
    };

    void upsampleStage (PolyphaseFilter& filter, const float* const* input, float* const* output, int numSamples) noexcept
    {
        const float* left = input[0];
        const float* right = active > 1 ? input[1] : input[0];
        float* outLeft = output[0];
        float* outRight = output[1];
        auto localFilter = filter;

        for (int i = 0; i < numSamples; ++i)
        {
            Lanes x { { left[i], right[i], left[i], right[i] } };
            localFilter.run (x);
            outLeft[2 * i] = x.v[0];
            outRight[2 * i] = x.v[1];
            outLeft[2 * i + 1] = x.v[2];
            outRight[2 * i + 1] = x.v[3];
        }
        filter.state = localFilter.state;
    }

    void downsampleStage (Stage& stage, const float* const* input, float* const* output, int numSamples) noexcept
    {
        const float* left = input[0];
        const float* right = input[1];
        float* outLeft = output[0];
        float* outRight = active > 1 ? output[1] : nullptr;
        auto localFilter = stage.down;
        float delayLeft = stage.downDelay[0];
        float delayRight = stage.downDelay[1];

        for (int i = 0; i < numSamples; ++i)
        {
            Lanes x { { left[2 * i], right[2 * i], left[2 * i + 1], right[2 * i + 1] } };
            localFilter.run (x);
            outLeft[i] = (delayLeft + x.v[0]) * 0.5f;
            if (outRight != nullptr)
                outRight[i] = (delayRight + x.v[1]) * 0.5f;
            delayLeft = x.v[2];
            delayRight = x.v[3];
        }
        stage.down.state = localFilter.state;
        stage.downDelay = { delayLeft, delayRight };
    }

    // First-order Thiran allpass, y[n] = x[n-1] + a (x[n] - y[n-1]), that
    // makes the whole latency a whole number of samples.
    void compensateFractionalDelay (float* const* output, int numSamples) noexcept
    {
        for (int ch = 0; ch < active; ++ch)
        {
            float* samples = output[ch];
            float previousInput = thiranInput[(size_t) ch];
            float previousOutput = thiranOutput[(size_t) ch];
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = samples[i];
                previousOutput = previousInput + thiranAlpha * (x - previousOutput);
                previousInput = x;
                samples[i] = previousOutput;
            }
            thiranInput[(size_t) ch] = previousInput;
            thiranOutput[(size_t) ch] = previousOutput;
        }
    }

    void setFractionalDelay (float uncompensatedLatency) noexcept
    {
        fractionalDelay = 1.0f - (uncompensatedLatency - std::floor (uncompensatedLatency));
        if (juce::approximatelyEqual (fractionalDelay, 1.0f))
            fractionalDelay = 0.0f;
        else if (fractionalDelay < 0.618f)
            fractionalDelay += 1.0f;

        // As juce::dsp::DelayLine's Thiran interpolation derives it.
        const int delayInt = static_cast<int> (std::floor (fractionalDelay));
        float delayFrac = fractionalDelay - static_cast<float> (delayInt);
        if (delayFrac < 0.618f && delayInt >= 1)
            delayFrac++;
        thiranAlpha = (1.0f - delayFrac) / (1.0f + delayFrac);
    }

    std::array<Stage, 2> stages;
    juce::AudioBuffer<float> halfRate, fullRate;
    std::array<float, maximumChannels> thiranInput {}, thiranOutput {};
    float fractionalDelay = 0.0f;
    float thiranAlpha = 0.0f;
    float latency = 0.0f;
    int channels = 2;
    int active = 2;
    int maximumBlock = 0;
};
