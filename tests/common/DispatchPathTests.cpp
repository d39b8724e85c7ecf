// Modules that build their hot loops for baseline x86-64 and for AVX2 pick one
// in prepareToPlay. Both builds have to give the same audio; the rest of the
// suite also runs with QUIRO_SIMD=baseline, so each path meets every test.
#include "MusicSignal.h"
#include "QuiroSimdDispatch.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>

namespace
{
juce::AudioBuffer<float> processOnPath (QuiroSimd::Path path, unsigned seed, const juce::AudioBuffer<float>& signal, int blockSize)
{
    QuiroSimd::forcePathForTesting (path);
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());

    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    if (seed != 0)
        for (auto* param : p->getParameters())
            param->setValueNotifyingHost (dist (rng));

    p->prepareToPlay (48000.0, blockSize);
    QuiroSimd::clearPathForTesting();

    const int channels = std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (channels, signal.getNumSamples());
    output.clear();
    for (int ch = 0; ch < p->getMainBusNumInputChannels(); ++ch)
        output.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), 0, signal.getNumSamples());

    juce::MidiBuffer midi;
    for (int pos = 0; pos < signal.getNumSamples(); pos += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - pos);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, pos, n);
        p->processBlock (view, midi);
    }
    return output;
}
} // namespace

TEST (DispatchPaths, BaselineAndAvx2BuildsGiveTheSameAudio)
{
    if (! QuiroSimd::cpuSupportsAvx2Path())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";

    const auto signal = makeMusicSignal (48000.0, 48000);
    for (unsigned seed : {0u, 1u, 2u, 3u})
    {
        for (int blockSize : {64, 512})
        {
            const auto baseline = processOnPath (QuiroSimd::Path::baseline, seed, signal, blockSize);
            const auto avx2 = processOnPath (QuiroSimd::Path::avx2, seed, signal, blockSize);

            float largestDifference = 0.0f;
            for (int ch = 0; ch < baseline.getNumChannels(); ++ch)
                for (int i = 0; i < baseline.getNumSamples(); ++i)
                    largestDifference = std::max (largestDifference, std::abs (baseline.getSample (ch, i) - avx2.getSample (ch, i)));

            // Both builds round alike; only sums that the vector code adds in
            // another order may differ, far below audibility.
            EXPECT_LE (largestDifference, 1.0e-6f) << "seed " << seed << ", block " << blockSize;
        }
    }
}
