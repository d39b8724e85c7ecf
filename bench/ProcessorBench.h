#pragma once

#include "BenchParameters.h"
#include "MusicSignal.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Runs a prepared processor over the fixed music signal in blocks of
// state.range (0) samples at 48 kHz, and reports ns per stereo frame and the
// realtime factor (instances one core keeps up with in real time).
inline void runProcessorBenchmark (benchmark::State& state,
                                   juce::AudioProcessor& processor,
                                   const std::function<void (juce::AudioProcessor&)>& configure = {})
{
    constexpr double sampleRate = 48000.0;
    const int blockSize = static_cast<int> (state.range (0));

    if (configure)
        configure (processor);

    processor.prepareToPlay (sampleRate, blockSize);

    static const auto signal = makeMusicSignal (sampleRate, static_cast<int> (sampleRate * 4));
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;

        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, signal, ch % 2, position, blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }

    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
