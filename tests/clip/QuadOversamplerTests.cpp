/*
 * Holds the fast oversampler to bit-exact agreement with JUCE's own, on the upsampled signal, the
 * final output and the reported latency. Each block goes up, through a nonlinearity and back down
 * in place. Filter state carries from one block to the next, so an early difference can spread
 * into later ones. A second test checks that a reset leaves none of that state behind.
 */
#include "ClipTestHelpers.h"
#include "MusicSignal.h"
#include "QuadOversampler.h"

using namespace clipTest;

namespace
{
    using JuceOversampler = juce::dsp::Oversampling<float>;

    // The 2 is an exponent, so the reference runs at four times the rate through two half-band
    // stages. The last two arguments turn off maximum filter quality and ask for a whole-sample
    // latency; changing any of these settings breaks the exact match.
    std::unique_ptr<JuceOversampler> makeReference (int channels, int blockSize)
    {
        auto reference = std::make_unique<JuceOversampler> (static_cast<size_t> (channels), 2, JuceOversampler::filterHalfBandPolyphaseIIR, false, true);
        reference->initProcessing (static_cast<size_t> (blockSize));
        return reference;
    }
} // namespace

// Runs the same signal through juce::dsp::Oversampling and QuadOversampler,
// with a nonlinearity between up and down so that the upsampled block matters.
TEST (QuadOversampler, MatchesJuceOversamplingUpAndDown)
{
    for (int channels : { 1, 2 })
    {
        const int blockSize = 256;
        auto reference = makeReference (channels, blockSize);
        ASSERT_NE (reference, nullptr);
        QuadOversampler fast;
        fast.prepare (channels, blockSize);
        EXPECT_EQ (fast.getLatencyInSamples(), reference->getLatencyInSamples()) << channels;

        // The length is a whole number of blocks, so the loop below can take full blocks without
        // running past the end.
        auto signal = makeMusicSignal (48000.0, blockSize * 180);
        juce::AudioBuffer<float> viaJuce (channels, signal.getNumSamples()), viaFast (channels, signal.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
        {
            viaJuce.copyFrom (ch, 0, signal, ch, 0, signal.getNumSamples());
            viaFast.copyFrom (ch, 0, signal, ch, 0, signal.getNumSamples());
        }

        // Both oversamplers run under the same denormal handling, which exact comparison of
        // decaying filter tails depends on.
        juce::ScopedNoDenormals noDenormals;
        float largestUpDifference = 0.0f;
        for (int pos = 0; pos < signal.getNumSamples(); pos += blockSize)
        {
            auto juceBlock = juce::dsp::AudioBlock<float> (viaJuce).getSubBlock ((size_t) pos, (size_t) blockSize);
            auto juceUp = reference->processSamplesUp (juceBlock);

            // The array needs two valid pointers. In mono, channels - 1 is 0, so both point at the
            // single channel.
            std::array<float*, 2> io { viaFast.getWritePointer (0, pos), viaFast.getWritePointer (channels - 1, pos) };
            auto fastUp = fast.processUp (io.data(), channels, blockSize);
            ASSERT_EQ (fastUp.getNumSamples(), juceUp.getNumSamples());

            for (size_t ch = 0; ch < (size_t) channels; ++ch)
                for (size_t i = 0; i < juceUp.getNumSamples(); ++i)
                {
                    // The difference is taken before the nonlinearity changes the samples, so an
                    // upsampling error is told apart from a downsampling one.
                    largestUpDifference = std::max (largestUpDifference, std::abs (juceUp.getSample ((int) ch, (int) i) - fastUp.getSample ((int) ch, (int) i)));
                    // The shaped values are written back into the blocks returned by the
                    // upsamplers, because the downsampling calls receive no upsampled data and
                    // read it from there.
                    juceUp.setSample ((int) ch, (int) i, std::tanh (3.0f * juceUp.getSample ((int) ch, (int) i)));
                    fastUp.setSample ((int) ch, (int) i, std::tanh (3.0f * fastUp.getSample ((int) ch, (int) i)));
                }

            // Both calls write their result over the input block, so after the loop the two
            // buffers hold the complete outputs.
            reference->processSamplesDown (juceBlock);
            fast.processDown (io.data(), blockSize);
        }

        // JUCE snaps tiny filter states to zero at block ends; nothing else differs.
        EXPECT_EQ (largestUpDifference, 0.0f) << channels;
        float largestDifference = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                largestDifference = std::max (largestDifference, std::abs (viaJuce.getSample (ch, i) - viaFast.getSample (ch, i)));
        EXPECT_EQ (largestDifference, 0.0f) << channels;
    }
}

// Full-scale noise first fills the filter states in both directions. After the reset, silence must
// come out as exact zeros both upsampled and downsampled; any leftover state would ring into it.
TEST (QuadOversampler, ResetClearsEveryState)
{
    QuadOversampler fast;
    fast.prepare (2, 64);
    auto noise = makeNoise (64, 1.0f);
    std::array<float*, 2> io { noise.getWritePointer (0), noise.getWritePointer (1) };
    fast.processUp (io.data(), 2, 64);
    fast.processDown (io.data(), 64);

    fast.reset();
    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    std::array<float*, 2> quiet { silent.getWritePointer (0), silent.getWritePointer (1) };
    auto up = fast.processUp (quiet.data(), 2, 64);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            ASSERT_EQ (up.getSample ((int) ch, (int) i), 0.0f);
    fast.processDown (quiet.data(), 64);
    EXPECT_EQ (silent.getMagnitude (0, 64), 0.0f);
}
