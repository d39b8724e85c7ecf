#include "MusicSignal.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
// A target that moves with the signal on nearly every sample, as the
// character mode's loudness ratio does.
void applyGlide (juce::SmoothedValue<float>& glide, juce::dsp::AudioBlock<float>& upsampled)
{
    for (size_t i = 0; i < upsampled.getNumSamples(); ++i)
    {
        for (size_t ch = 0; ch < upsampled.getNumChannels(); ++ch)
        {
            auto* samples = upsampled.getChannelPointer (ch);
            glide.setTargetValue (1.0f + 0.25f * std::abs (samples[i]));
            samples[i] *= glide.getNextValue();
        }
    }
}
} // namespace

// The JUCE pieces the clipper is built on, alone: its oversampler (4x
// polyphase IIR, integer latency) up and down, and its dry-path delay line,
// on the same signal and blocks as the module's own benchmarks; with
// `withGlide`, also the character mode's loudness glide, a juce::SmoothedValue
// retargeted and stepped on every oversampled sample of both channels. What
// the module spends beyond this is its own work.
static void runFloor (benchmark::State& state, bool withGlide)
{
    constexpr double sampleRate = 48000.0;
    constexpr int channels = 2;
    const int blockSize = static_cast<int> (state.range (0));

    juce::dsp::Oversampling<float> oversampler (channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
    oversampler.initProcessing (static_cast<size_t> (blockSize));
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delay{128};
    delay.prepare ({sampleRate, static_cast<juce::uint32> (blockSize), channels});
    delay.setDelay (std::round (oversampler.getLatencyInSamples()));

    static const auto signal = makeMusicSignal (sampleRate, static_cast<int> (sampleRate * 4));
    juce::AudioBuffer<float> block (channels, blockSize), dry (channels, blockSize);
    juce::SmoothedValue<float> glide;
    glide.reset (4.0 * sampleRate, 0.5);
    glide.setCurrentAndTargetValue (1.0f);
    int position = 0;

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, signal, ch, position, blockSize);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                dry.setSample (ch, i, delay.popSample (ch));
                delay.pushSample (ch, block.getSample (ch, i));
            }

        juce::dsp::AudioBlock<float> audio (block);
        auto upsampled = oversampler.processSamplesUp (audio);
        for (size_t ch = 0; ch < upsampled.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clip (upsampled.getChannelPointer (ch), upsampled.getChannelPointer (ch), -1.0f, 1.0f, static_cast<int> (upsampled.getNumSamples()));
        if (withGlide)
            applyGlide (glide, upsampled);
        oversampler.processSamplesDown (audio);

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::DoNotOptimize (dry.getReadPointer (0));
        position += blockSize;
    }

    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

static void juceOversamplingAndDelayFloor (benchmark::State& state)
{
    runFloor (state, false);
}

static void juceOversamplingDelayAndGlideFloor (benchmark::State& state)
{
    runFloor (state, true);
}

BENCHMARK (juceOversamplingAndDelayFloor)->Arg (512)->Arg (64);
BENCHMARK (juceOversamplingDelayAndGlideFloor)->Arg (512)->Arg (64);
