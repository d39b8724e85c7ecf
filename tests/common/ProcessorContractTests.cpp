// Checks every module's processor must pass, whatever it does: no heap
// work or lock in processBlock or the host's bypass, finite output at any rate and block size,
// zero-length and oversized blocks, with and without the side-chain.
#include "AllocationCounter.h"
#include "MusicSignal.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>

namespace
{
    // Each call gives a fresh instance with default parameters, owned by the caller.
    // createPluginFilter is the factory that every JUCE plug-in defines, so the same tests run
    // against whichever module is linked in.
    std::unique_ptr<juce::AudioProcessor> makeProcessor()
    {
        return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    }

    // Counts input buses rather than channels, so a side-chain that is currently disabled still
    // counts.
    bool hasSidechain (juce::AudioProcessor& p) { return p.getBusCount (true) > 1; }

    // Needs an input bus at index 1, so ask hasSidechain first, and call it before prepareToPlay
    // because the layout decides the channel counts.
    void enableSidechain (juce::AudioProcessor& p, bool enabled)
    {
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (1) = enabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (p.setBusesLayout (layout));
    }

    // Sets every parameter to a deterministic pseudo-random value, so that
    // the checks reach more than the default code path.
    void scrambleParameters (juce::AudioProcessor& p, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (0.0f, 1.0f);
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (dist (rng));
    }

    // Gathered over a whole run: allocations add up across blocks, and one bad sample turns finite
    // false for good.
    struct RunResult
    {
        std::size_t allocations = 0;
        bool finite = true;
    };

    enum class Path
    {
        processing,
        hostBypass
    };

    // Runs the signal through in blocks whose sizes come from blockSizes in turn.
    RunResult runSignal (juce::AudioProcessor& p, const juce::AudioBuffer<float>& signal, const std::vector<int>& blockSizes, Path path = Path::processing)
    {
        const int channels = p.getTotalNumInputChannels();
        // processBlock works in place, so the buffer needs the larger of the input and output
        // channel counts. At full signal length it holds any block size without growing.
        juce::AudioBuffer<float> block (std::max (channels, p.getTotalNumOutputChannels()), signal.getNumSamples());
        juce::MidiBuffer midi;
        RunResult result;

        int pos = 0;
        // An empty block leaves pos where it is while k moves on, so blockSizes must hold at least
        // one positive size or the loop never ends.
        for (std::size_t k = 0; pos < signal.getNumSamples(); ++k)
        {
            // The last block is cut to what is left. With 48000 samples and the ten sizes of the
            // edge test, which add up to 5348, the ninth round reaches 3000 with only 2875 samples
            // to go.
            const int n = std::min (blockSizes[k % blockSizes.size()], signal.getNumSamples() - pos);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
            // Side-chain channels are fed too: with a stereo signal, channel 2 takes channel 0
            // again. The copy also overwrites the previous block's output.
            for (int ch = 0; ch < view.getNumChannels(); ++ch)
                view.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), pos, n);

            {
                // The scope encloses just the processor call, so the test's own buffer work is not
                // counted. The count must be read before the scope closes.
                AllocationCounter::Scope scope;
                if (path == Path::processing)
                    p.processBlock (view, midi);
                else
                    p.processBlockBypassed (view, midi);
                result.allocations += scope.count();
            }

            for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (view.getSample (ch, i)))
                        result.finite = false;

            pos += n;
        }
        return result;
    }

    struct RateAndBlock
    {
        double rate;
        int block;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // RateAndBlock.
    void PrintTo (const RateAndBlock& p, std::ostream* os) { *os << p.rate << " Hz, block " << p.block; }

    class ProcessorContract : public ::testing::TestWithParam<RateAndBlock>
    {
    };
} // namespace

// Every combination of side-chain state and seed gets its own processor, so no state carries over
// between them. Seed 0 keeps the default parameters. The bypass run follows on the same prepared
// instance, as when a host switches bypass on during playback.
TEST_P (ProcessorContract, AllocatesNothingAndStaysFinite)
{
    const auto [rate, blockSize] = GetParam();
    // 0.6 seconds of signal: at 48000 Hz that is 28800 samples, so blocks of 4096 give seven full
    // calls and one of 128.
    auto signal = makeMusicSignal (rate, static_cast<int> (rate * 0.6));

    for (bool sidechain : { false, true })
    {
        for (unsigned seed : { 0u, 1u, 2u })
        {
            auto p = makeProcessor();
            if (sidechain && ! hasSidechain (*p))
                continue;
            // Disabled explicitly in the first pass too, so the result does not depend on the
            // module's default layout.
            if (hasSidechain (*p))
                enableSidechain (*p, sidechain);
            if (seed != 0)
                scrambleParameters (*p, seed);

            // Comes after the layout and parameters so that preparation sees both, and outside
            // runSignal because allocating here is allowed.
            p->prepareToPlay (rate, blockSize);
            auto result = runSignal (*p, signal, { blockSize });
            EXPECT_EQ (result.allocations, 0u) << "sidechain " << sidechain << " seed " << seed;
            EXPECT_TRUE (result.finite) << "sidechain " << sidechain << " seed " << seed;

            // The host's bypass runs on the audio thread too.
            auto bypassed = runSignal (*p, signal, { blockSize }, Path::hostBypass);
            EXPECT_EQ (bypassed.allocations, 0u) << "bypassed, sidechain " << sidechain << " seed " << seed;
            EXPECT_TRUE (bypassed.finite) << "bypassed, sidechain " << sidechain << " seed " << seed;
            p->releaseResources();
        }
    }
}

// The last argument builds the test names, such as 44100Hz_64. GoogleTest accepts only letters,
// digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks,
                          ProcessorContract,
                          ::testing::ValuesIn (std::vector<RateAndBlock> {
                              { 44100.0, 1 }, { 44100.0, 64 }, { 44100.0, 512 }, { 44100.0, 4096 },
                              { 48000.0, 1 }, { 48000.0, 64 }, { 48000.0, 512 }, { 48000.0, 4096 },
                              { 96000.0, 1 }, { 96000.0, 64 }, { 96000.0, 512 }, { 96000.0, 4096 },
                              { 192000.0, 1 }, { 192000.0, 64 }, { 192000.0, 512 }, { 192000.0, 4096 } }),
                          [] (const auto& testCase)
                          { return std::to_string (static_cast<int> (testCase.param.rate)) + "Hz_" + std::to_string (testCase.param.block); });

TEST (ProcessorContractEdges, VaryingZeroAndOversizedBlocksAreSafe)
{
    auto signal = makeMusicSignal (48000.0, 48000);
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);

    // Sizes wander below the prepared size, include empty blocks, and go past it.
    const std::vector<int> sizes { 512, 0, 1, 511, 37, 0, 256, 1024, 3000, 7 };
    // Both paths use the one instance without preparing it again, so bypass starts from the state
    // that processing left.
    for (const auto path : { Path::processing, Path::hostBypass })
    {
        auto result = runSignal (*p, signal, sizes, path);
        EXPECT_EQ (result.allocations, 0u) << (path == Path::processing ? "processing" : "bypassed");
        EXPECT_TRUE (result.finite) << (path == Path::processing ? "processing" : "bypassed");
    }
}

TEST (ProcessorContractEdges, NonFiniteInputDoesNotPoisonLaterOutput)
{
    auto p = makeProcessor();
    const double rate = 48000.0;
    p->prepareToPlay (rate, 256);

    auto signal = makeMusicSignal (rate, 256 * 40);
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    // Puts one bad value into each of blocks 2, 5 and 8, at samples 529, 1297 and 2065, on every
    // channel. Blocks 9 to 39 are untouched and give the processor time to recover.
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            signal.setSample (ch, 256 * (2 + k * 3) + 17, poison[k]);

    // Output may be silent around the bad sample, but must be finite and
    // carry the signal again by the end.
    juce::AudioBuffer<float> block (p->getTotalNumInputChannels() + (hasSidechain (*p) ? 2 : 0), 256);
    juce::MidiBuffer midi;
    float lastBlockPeak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        // Clears the previous output and keeps any side-chain channels silent, since only the main
        // input is filled below.
        block.clear();
        for (int ch = 0; ch < p->getMainBusNumInputChannels(); ++ch)
            block.copyFrom (ch, 0, signal, ch, b * 256, 256);
        p->processBlock (block, midi);
        for (int ch = 0; ch < p->getMainBusNumOutputChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block " << b << " sample " << i;
        // Overwritten on every pass, so after the loop it holds the peak of block 39 on channel 0.
        lastBlockPeak = block.getMagnitude (0, 0, 256);
    }
    // Finite output alone would also pass if the processor had gone silent for good, so the last
    // block must carry signal above about -60 dBFS.
    EXPECT_GT (lastBlockPeak, 1.0e-3f);
}
