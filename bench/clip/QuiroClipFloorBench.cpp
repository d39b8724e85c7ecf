#include "MusicSignal.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

// The JUCE pieces the clipper is built on, alone: its oversampler (4x
// polyphase IIR, integer latency) up and down, and its dry-path delay line,
// on the same signal and blocks as the module's own benchmarks. What the
// module spends beyond this is its own work.
static void juceOversamplingAndDelayFloor (benchmark::State& state)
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
        oversampler.processSamplesDown (audio);

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::DoNotOptimize (dry.getReadPointer (0));
        position += blockSize;
    }

    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (juceOversamplingAndDelayFloor)->Arg (512)->Arg (64);
