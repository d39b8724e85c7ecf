// QuiroTamer's audio path: where the bands sit, how a band that stands out is
// cut and smoothed, the mix and level match, side-chain keying, mono, and
// unusable input.
#include "MusicSignal.h"
#include "VindrelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vindreltest;

namespace
{
constexpr double rate = 48000.0;
// About 10.7 ms at 48 kHz. The cuts move one step per block, so the block counts below are also
// times.
constexpr int blockSize = 512;

// A tone at band 5's centre with the default range at 48 kHz.
const double toneFrequency = bandCentre (5, 2000.0, 20000.0);

// Compares bit for bit, so NaN never passes. It reports the first difference and stops, to keep
// one early deviation from flooding the log; the second buffer must be at least as long as the
// first.
bool samplesEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int start = 0)
{
    for (int i = start; i < a.getNumSamples(); ++i)
        if (! juce::exactlyEqual (a.getSample (channel, i), b.getSample (channel, i)))
        {
            ADD_FAILURE() << "channel " << channel << " sample " << i << ": " << a.getSample (channel, i) << " vs " << b.getSample (channel, i);
            return false;
        }
    return true;
}

// Looks at the first channel alone. Silence gives JUCE's floor of -100 dB rather than minus
// infinity.
float rmsDb (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, start, length));
}

// Full selectivity is the default here, not the parameter's own 0.5, since the cut formulas below
// are written for it. Tests that change the mix or the layout afterwards prepare again.
std::unique_ptr<VindrelProcessor> makeTamer (float depth, float selectivity = 1.0f)
{
    auto p = std::make_unique<VindrelProcessor>();
    setParameter (*p, "depth", depth);
    setParameter (*p, "selectivity", selectivity);
    p->prepareToPlay (rate, blockSize);
    return p;
}
} // namespace

//==============================================================================
TEST (VindrelProcessing, BandCentresSpreadOverTheRangeBelowTheLimit)
{
    // The upper end is the high setting or 0.495 x the sample rate, whichever is lower. At 32 kHz
    // that turns 20000 into 15840 Hz; the last row stays far below its limit.
    const struct
    {
        double sampleRate;
        float low, high;
        double upper;
    } cases[] = {
        {48000.0, 2000.0f, 20000.0f, 20000.0},
        {32000.0, 2000.0f, 20000.0f, 15840.0}, // 0.495 x rate
        {44100.0, 100.0f, 1000.0f, 1000.0},
    };

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        setParameter (p, "low", c.low);
        setParameter (p, "high", c.high);
        p.prepareToPlay (c.sampleRate, blockSize);
        // The centres are read from the display, which holds 0 before any processing, so one block
        // has to run. Silence will do, as they depend on the settings and the rate alone.
        process (p, silence (2, blockSize), blockSize);

        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR (p.display.bandFrequency[(size_t) i].load(), bandCentre (i, c.low, c.upper), 1.0e-5 * c.upper) << c.sampleRate << " band " << i;
    }
}

TEST (VindrelProcessing, CollapsedRangeKeepsOneBandThatDecays)
{
    // The lowest band stands out less (it counts itself among its neighbours)
    // but still cuts a tone at its centre.
    const auto tone = sine (2, 48000, rate, bandCentre (0, 2000.0, 20000.0), 0.25f);
    auto p = makeTamer (1.0f);
    process (*p, tone, blockSize);
    // Refers to the first 512 samples of the tone without copying them. The constructor wants
    // writable pointers, hence the cast; the tone must outlive this buffer and must not be written
    // through it.
    const juce::AudioBuffer<float> oneBlock (const_cast<float* const*> (tone.getArrayOfReadPointers()), 2, blockSize);
    // Without a cut to start from, the decay below would compare zeros with zeros.
    ASSERT_GT (p->display.bandReductionDb[0].load(), 2.0f);

    // 10050 is below 1.01 x 10000: one band at low x sqrt (1.01), with no target.
    setParameter (*p, "low", 10000.0f);
    setParameter (*p, "high", 10050.0f);
    float previous = p->display.bandReductionDb[0].load();
    for (int block = 0; block < 5; ++block)
    {
        process (*p, oneBlock, blockSize);
        const float reduction = p->display.bandReductionDb[0].load();
        // With a target of 0 a step is r + (0 - r) x 0.18 = 0.82 r: a cut of 2 dB goes to 1.64,
        // then 1.34. The tone goes on playing and does not hold it up.
        EXPECT_FLOAT_EQ (reduction, previous * 0.82f);
        previous = reduction;
    }

    // The geometric middle of 10000 and 10100 Hz, about 10049.9 Hz.
    EXPECT_NEAR (p->display.bandFrequency[0].load(), 10000.0 * std::sqrt (1.01), 0.01);
    // The other bands are exactly 0 and not on their way down, unlike the one that stays.
    for (size_t i = 1; i < 12; ++i)
        EXPECT_EQ (p->display.bandReductionDb[i].load(), 0.0f) << i;
}

// A band the collapsed range leaves out drops its cut: when the range opens
// again it rises from nothing, though its envelopes were kept.
TEST (VindrelProcessing, BandsLeftOutOfACollapsedRangeStartAgainWithoutACut)
{
    const auto tone = sine (2, blockSize, rate, toneFrequency, 0.25f);
    auto p = makeTamer (1.0f);
    for (int block = 0; block < 30; ++block)
        process (*p, tone, blockSize);
    // The cut has to be complete first, so that a remnant of it would be noticed after the range
    // reopens.
    ASSERT_NEAR (p->display.bandReductionDb[5].load(), 18.0f, 1.0e-3f);

    setParameter (*p, "low", 10000.0f);
    setParameter (*p, "high", 10050.0f);
    // An empty block is enough: the settings take effect and the cut is dropped even when there
    // are no samples to process.
    processEmptyBlock (*p);
    EXPECT_EQ (p->display.bandReductionDb[5].load(), 0.0f);

    setParameter (*p, "low", 2000.0f);
    setParameter (*p, "high", 20000.0f);
    process (*p, tone, blockSize);
    // The first step from nothing is 0 + (18 - 0) x 0.62 = 11.16 dB. A cut that had been kept
    // would be higher, and envelopes that had started over would give a target below 18 dB.
    EXPECT_NEAR (p->display.bandReductionDb[5].load(), 18.0f * 0.62f, 1.0e-3f);
}

// An edge band has no neighbours on one side and counts itself there, so a
// tone at its centre stands out by about 6 dB at most. Its envelopes are
// the band-pass gains at the tone times one common factor, so the cut
// follows from JUCE's band-pass designs of the bands and the weights
// 0.45, 1, 1, 0.45 over 2.9.
TEST (VindrelProcessing, EdgeBandsCountThemselvesAmongTheirNeighbours)
{
    const float sharpness = 1.0f, q = 24.0f;

    for (int edge : {0, 11})
    {
        VindrelProcessor p;
        setParameter (p, "depth", 1.0f);
        setParameter (p, "selectivity", 1.0f);
        setParameter (p, "sharpness", sharpness);
        setParameter (p, "attack", 80.0f); // a smooth envelope
        setParameter (p, "release", 800.0f);
        p.prepareToPlay (rate, blockSize);

        const double frequency = bandCentre (edge, 2000.0, 20000.0);
        // 300 blocks last 3.2 s, four times the release time, so the envelopes have settled when
        // the cut is read.
        process (p, sine (2, 300 * blockSize, rate, frequency, 0.25f), blockSize);

        auto envelope = [&] (int band)
        {
            // An index past the edge is clamped to the edge band, which is how the band comes to
            // count itself. For edge 0, bands -1 and -2 both become band 0.
            const auto design = juce::dsp::IIR::Coefficients<float>::makeBandPass (rate, p.display.bandFrequency[(size_t) juce::jlimit (0, 11, band)].load(), q);
            return design->getMagnitudeForFrequency (frequency, rate);
        };
        const int inward = edge == 0 ? 1 : -1;
        // The edge band takes 1 + 0.45 of the total 2.9, which is half. If the inner neighbours
        // passed nothing, the ratio would be 2, or 6.02 dB, and this is the upper bound asserted
        // below.
        const double neighbours = (0.45 * envelope (edge - 2 * inward) + envelope (edge - inward) + envelope (edge + inward) + 0.45 * envelope (edge + 2 * inward)) / 2.9;
        const double excess = 20.0 * std::log10 (envelope (edge) / neighbours);
        // The cut grows with the square of the excess above 0.6 dB. An excess of 6.02 dB gives u =
        // 0.602 and a cut of 18 x 0.363, about 6.5 dB.
        const double u = (excess - 0.6) / 9.0;
        ASSERT_TRUE (excess > 4.0 && excess < 6.03) << excess;

        EXPECT_NEAR (p.display.bandReductionDb[(size_t) edge].load(), 18.0 * u * u, 0.1) << "band " << edge;
    }
}

// At low rates a collapsed or high range would put a band above Nyquist,
// where the designs turn unstable.
TEST (VindrelProcessing, LowRatesKeepEveryBandBelowNyquistAndStayFinite)
{
    // In the first three rows even the low setting lies above Nyquist. At 16 kHz the limit is 7920
    // Hz, so 7900 leaves less than one percent of range and collapses; the last row keeps a normal
    // range from 3000 to 3960 Hz.
    const struct
    {
        double sampleRate;
        float low, high;
    } cases[] = {
        {8000.0, 10000.0f, 20000.0f},
        {11025.0, 10000.0f, 20000.0f},
        {16000.0, 10000.0f, 20000.0f},
        {16000.0, 7900.0f, 20000.0f},
        {8000.0, 3000.0f, 20000.0f},
    };

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        setParameter (p, "low", c.low);
        setParameter (p, "high", c.high);
        setParameter (p, "depth", 1.0f);
        setParameter (p, "sharpness", 1.0f);
        setParameter (p, "selectivity", 1.0f);
        setParameter (p, "automakeup", 1.0f);
        p.prepareToPlay (c.sampleRate, 256);

        // Twenty seconds at each rate, because a filter that is only slightly unstable needs time
        // to grow out of range.
        auto input = noise (2, (int) c.sampleRate * 20, 0.5f);
        // Adds to the left channel a strong tone just under Nyquist, where the highest bands come
        // to lie at these rates.
        input.addFrom (0, 0, sine (1, input.getNumSamples(), c.sampleRate, 0.49 * c.sampleRate, 0.5f), 0, 0, input.getNumSamples());

        bool finite = true;
        const auto output = process (p, input, 256, nullptr, [&] (int)
                                     { finite = finite && displayIsFinite (p); });
        EXPECT_TRUE (finite) << c.sampleRate;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << c.sampleRate << " sample " << i;

        for (size_t i = 0; i < 12; ++i)
            EXPECT_LT (p.display.bandFrequency[i].load(), 0.495 * c.sampleRate + 0.01) << c.sampleRate << " band " << i;
        // A silent output would be finite as well, so the end of the run must still carry signal.
        EXPECT_GT (output.getRMSLevel (0, output.getNumSamples() - 4096, 4096), 0.01f);
    }
}

//==============================================================================
TEST (VindrelProcessing, ToneAtABandCentreIsCutTowardsEighteenDecibelsAndReleased)
{
    const auto tone = sine (2, blockSize, rate, toneFrequency, 0.25f);

    // Envelopes settle with depth 0, so the band stands out from the first
    // block with depth 1 and its target is the full 18 dB.
    auto p = makeTamer (0.0f);
    // About one second of tone. Depth 0 keeps the target at 0 while the detector goes on
    // listening.
    for (int block = 0; block < 100; ++block)
        process (*p, tone, blockSize);
    ASSERT_EQ (p->display.bandReductionDb[5].load(), 0.0f);

    setParameter (*p, "depth", 1.0f);
    float expected = 0.0f;
    for (int block = 0; block < 12; ++block)
    {
        process (*p, tone, blockSize);
        // Each block closes 62 % of the gap to 18 dB: 11.16, then 15.40, then 17.01.
        expected += (18.0f - expected) * 0.62f;
        EXPECT_NEAR (p->display.bandReductionDb[5].load(), expected, 1.0e-4f) << "block " << block;
    }

    // Only the band with the tone stands out; its bell takes the tone down by
    // its reduction.
    for (size_t i = 0; i < 12; ++i)
    {
        if (i != 5)
        {
            EXPECT_LT (p->display.bandReductionDb[i].load(), 0.5f) << i;
        }
    }

    // One continuous tone this time, since replaying a single block makes the phase jump at every
    // join. The first 4096 samples are left out of the measurement to let the bell settle.
    const auto output = process (*p, sine (2, 8192, rate, toneFrequency, 0.25f), blockSize);
    EXPECT_NEAR (rmsDb (output, 4096, 4096) - juce::Decibels::gainToDecibels (0.25f / std::sqrt (2.0f)), -18.0f, 0.3f);

    // Depth 0 releases by 18 % of the remaining reduction per block; an empty
    // block counts as a block and shows a silent meter.
    setParameter (*p, "depth", 0.0f);
    float reduction = p->display.bandReductionDb[5].load();
    // Tone and empty blocks alternate to show that both advance the release by the same step. The
    // sixth block is an empty one, which the meter check after the loop relies on.
    for (int block = 0; block < 6; ++block)
    {
        if (block % 2 == 0)
            process (*p, tone, blockSize);
        else
            processEmptyBlock (*p);

        // From 18 dB this gives 14.76, then 12.10. It is slower than the rise, which closes 62 %
        // of the gap per block.
        reduction += (0.0f - reduction) * 0.18f;
        EXPECT_FLOAT_EQ (p->display.bandReductionDb[5].load(), reduction) << "block " << block;
    }
    EXPECT_EQ (p->display.outputLevelDb.load(), -60.0f);
}

// Below full depth the cut a standing-out band is driven to is 18 dB
// scaled by depth ^ 1.6.
TEST (VindrelProcessing, DepthScalesTheFullCut)
{
    const auto tone = sine (2, blockSize, rate, toneFrequency, 0.25f);

    for (float depth : {0.25f, 0.5f, 0.8f})
    {
        auto p = makeTamer (0.0f);
        for (int block = 0; block < 100; ++block)
            process (*p, tone, blockSize);

        setParameter (*p, "depth", depth);
        for (int block = 0; block < 20; ++block)
            process (*p, tone, blockSize);
        // Depth 0.5 gives 18 x 0.330 = 5.94 dB, well below half of the full cut. After 20 steps
        // the part of the gap still open is 0.38 ^ 20, far under the tolerance.
        EXPECT_NEAR (p->display.bandReductionDb[5].load(), 18.0f * std::pow (depth, 1.6f), 1.0e-3f) << depth;
    }
}

TEST (VindrelProcessing, DepthZeroAtFullMixAndUnityOutputIsBitTransparent)
{
    const auto music = makeMusicSignal (rate, 48000);

    for (const auto& main : {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono()})
        for (int size : {1, 64, blockSize, 3000})
        {
            VindrelProcessor p;
            setParameter (p, "depth", 0.0f);
            setParameter (p, "selectivity", 1.0f);
            // The layout has to be in place before prepareToPlay, which sets the processor up for
            // it.
            ASSERT_TRUE (setLayout (p, main, juce::AudioChannelSet::disabled()));
            p.prepareToPlay (rate, blockSize);

            // Equality is exact, so a gain that is only nearly 1 or a filter that merely rounds
            // would be noticed.
            const auto output = process (p, music, size);
            for (int ch = 0; ch < main.size(); ++ch)
                EXPECT_TRUE (samplesEqual (output, music, ch)) << main.getDescription() << " block " << size;
        }
}

// Depth is at 1 on purpose: any filtered signal that leaked into the output would differ from the
// scaled input.
TEST (VindrelProcessing, MixZeroGivesTheDryInputTimesTheOutputGainWithoutMakeup)
{
    auto p = makeTamer (1.0f);
    setParameter (*p, "mix", 0.0f);
    setParameter (*p, "automakeup", 1.0f);
    setParameter (*p, "output", 6.0f);
    p->prepareToPlay (rate, blockSize);

    const auto music = makeMusicSignal (rate, 24000);
    bool makeupStaysZero = true;
    // Checked after each block, not just at the end. The match is scaled by the mix, so at mix 0
    // it has to be exactly 0 throughout.
    const auto output = process (*p, music, blockSize, nullptr, [&] (int)
                                 { makeupStaysZero = makeupStaysZero && juce::exactlyEqual (p->display.makeupDb.load(), 0.0f); });

    EXPECT_TRUE (makeupStaysZero);
    // 6 dB is a factor of 10 ^ 0.3, about 1.995.
    const float gain = std::pow (10.0f, 6.0f * 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2048; i < output.getNumSamples(); ++i) // past the output ramp
            ASSERT_NEAR (output.getSample (ch, i), gain * music.getSample (ch, i), 1.0e-6f) << ch << " " << i;
}

// The output is the make-up gain times the mix of dry and filtered signal,
// the make-up gliding over 0.2 s to each block's level match and the mix
// over 0.02 s to each new setting. The filtered signal is what a processor
// with the match off and full mix puts out.
TEST (VindrelProcessing, MixAndMakeupGlideIntoTheOutputDryPartIncluded)
{
    // The first row holds the mix still to isolate the make-up, the second switches the match off
    // to isolate the mix glide, and the third runs both together.
    const struct
    {
        bool autoMakeup;
        float mixBefore, mixAfter;
    } cases[] = {
        {true, 0.5f, 0.5f},
        {false, 1.0f, 0.25f},
        {true, 1.0f, 0.25f},
    };

    auto input = sine (2, 48000, rate, toneFrequency, 0.25f);
    // The noise goes to the left channel alone, so the two channels differ and a mix-up between
    // them would show.
    input.addFrom (0, 0, noise (1, 48000, 0.01f), 0, 0, 48000);
    const int mixChangeBlock = 40;

    for (const auto& c : cases)
    {
        auto reference = makeTamer (1.0f);
        const auto filtered = process (*reference, input, blockSize);

        auto p = makeTamer (1.0f);
        setParameter (*p, "automakeup", c.autoMakeup ? 1.0f : 0.0f);
        setParameter (*p, "mix", c.mixBefore);
        // Prepared again with the new settings so that the mix starts at its first value instead
        // of gliding there from 1; the model below starts the same way.
        p->prepareToPlay (rate, blockSize);

        std::vector<float> makeupDb;
        const auto output = process (*p, input, blockSize, nullptr, [&] (int block)
                                     {
                                         makeupDb.push_back (p->display.makeupDb.load());
                                         // This runs after the block, so a change made after block
                                         // 39 is first heard in block 40, as the model assumes.
                                         if (block == mixChangeBlock - 1)
                                             setParameter (*p, "mix", c.mixAfter); });

        // A model of the two glides with JUCE's own smoother: 960 samples for the mix, almost two
        // blocks, and 9600 for the make-up. Setting an unchanged target does not restart a glide;
        // a new one starts a full-length ramp from the current value.
        juce::SmoothedValue<float> mix, makeup;
        mix.reset (rate, 0.02);
        makeup.reset (rate, 0.2);
        mix.setCurrentAndTargetValue (c.mixBefore);
        makeup.setCurrentAndTargetValue (1.0f);

        float largestMakeup = 0.0f;
        for (int block = 0; block * blockSize < input.getNumSamples(); ++block)
        {
            mix.setTargetValue (block < mixChangeBlock ? c.mixBefore : c.mixAfter);
            // The block's own level match is already the target within that block, so the value
            // shown after it is used for its samples and not for the next block's.
            makeup.setTargetValue (std::pow (10.0f, makeupDb[(size_t) block] * 0.05f));
            largestMakeup = std::max (largestMakeup, makeupDb[(size_t) block]);

            for (int i = block * blockSize; i < std::min ((block + 1) * blockSize, input.getNumSamples()); ++i)
            {
                // Both glides advance once per sample, outside the channel loop. Taken inside it,
                // they would run twice as fast and give left and right different gains.
                const float m = mix.getNextValue();
                const float k = makeup.getNextValue();
                for (int ch = 0; ch < 2; ++ch)
                {
                    // The make-up multiplies the dry part too. At a mix of 0.25 and no make-up,
                    // this is three quarters dry and one quarter filtered.
                    const float expected = k * ((1.0f - m) * input.getSample (ch, i) + m * filtered.getSample (ch, i));
                    ASSERT_NEAR (output.getSample (ch, i), expected, 2.0e-6f) << c.autoMakeup << " " << c.mixAfter << " sample " << i;
                }
            }
        }

        // Guards against a comparison that says little: with the match on, the make-up must have
        // passed 1 dB, and with it off it must not.
        EXPECT_EQ (largestMakeup > 1.0f, c.autoMakeup);
    }
}

// The make-up brings the smoothed RMS of the filtered signal back to the dry
// one, at most 6 dB, scaled by the mix. The filtered signal is what a
// processor with the match off and full mix puts out.
TEST (VindrelProcessing, LevelMatchFollowsTheSmoothedRmsRatioClampedToSixDecibels)
{
    // Depth 0.3 cuts at most 18 x 0.3 ^ 1.6 = 2.6 dB, so the match stays under its limit. Full
    // depth takes far more than 6 dB off the tone and runs into it.
    const struct
    {
        float depth, mix;
        bool reachesClamp;
    } cases[] = {
        {0.3f, 1.0f, false},
        {1.0f, 1.0f, true},
        {1.0f, 0.5f, true},
    };

    auto input = sine (2, 48000, rate, toneFrequency, 0.25f);
    input.addFrom (0, 0, noise (1, 48000, 0.01f), 0, 0, 48000);

    for (const auto& c : cases)
    {
        auto reference = makeTamer (c.depth);
        const auto filtered = process (*reference, input, blockSize);

        auto p = makeTamer (c.depth);
        setParameter (*p, "automakeup", 1.0f);
        setParameter (*p, "mix", c.mix);
        p->prepareToPlay (rate, blockSize);

        double dryRms = 0.0, wetRms = 0.0;
        float largest = 0.0f;
        process (*p, input, blockSize, nullptr, [&] (int block)
                 {
                     const int start = block * blockSize;
                     // 48000 samples are 93 full blocks and one of 384, so the last block has a
                     // smaller weight in the smoothing.
                     const int n = std::min (blockSize, input.getNumSamples() - start);
                     double drySquares = 0.0, wetSquares = 0.0;
                     for (int ch = 0; ch < 2; ++ch)
                         for (int i = start; i < start + n; ++i)
                         {
                             drySquares += juce::square ((double) input.getSample (ch, i));
                             wetSquares += juce::square ((double) filtered.getSample (ch, i));
                         }
                     // The weight of the past follows the block length, with a time constant of
                     // 0.65 s. For 512 samples it is about 0.984, so a block contributes 1.6 %.
                     const double k = std::exp (-n / (rate * 0.65));
                     // Each block's RMS over both channels, hence 2 x n, is smoothed as a level.
                     // Smoothing the squares and taking the root afterwards would give other
                     // numbers.
                     dryRms = k * dryRms + (1.0 - k) * std::sqrt (drySquares / (2 * n));
                     wetRms = k * wetRms + (1.0 - k) * std::sqrt (wetSquares / (2 * n));
                     // The small offset keeps the ratio finite when both levels are 0, and pulls
                     // it towards 0 dB when they are very low.
                     const double t = 20.0 * std::log10 ((dryRms + 1.0e-5) / (wetRms + 1.0e-5));
                     // The lower limit of 0 means that the match raises the level and does not
                     // turn it down. The mix scales after the clamp, so half a mix tops out at 3
                     // dB.
                     const double expected = juce::jlimit (0.0, 6.0, t) * c.mix;

                     const float shown = p->display.makeupDb.load();
                     // The expectation is built up from the first block on, so the comparison
                     // covers the whole rise and not just the settled value.
                     EXPECT_NEAR (shown, expected, 2.0e-3) << "depth " << c.depth << " block " << block;
                     largest = std::max (largest, shown); });

        if (c.reachesClamp)
        {
            EXPECT_FLOAT_EQ (largest, 6.0f * c.mix) << c.depth;
        }
        else
        {
            EXPECT_TRUE (largest > 0.5f && largest < 6.0f) << largest;
        }
    }
}

//==============================================================================
TEST (VindrelProcessing, EnabledSidechainKeysTheBandsAndADisabledOneIsIgnored)
{
    const auto tone = sine (2, 48000, rate, toneFrequency, 0.25f);
    const auto quiet = noise (2, 48000, 0.01f);
    const auto quietKey = silence (2, 48000);
    const auto stereo = juce::AudioChannelSet::stereo();

    // Main and key carry opposite material: a cut over a quiet main can come only from the key,
    // and a loud tone on the main must go unnoticed while a silent key is connected.
    const struct
    {
        const char* name;
        juce::AudioChannelSet sidechainBus;
        const juce::AudioBuffer<float>* main;
        const juce::AudioBuffer<float>* key;
        bool bandCuts;
    } cases[] = {
        {"tone on the side-chain", stereo, &quiet, &tone, true},
        {"tone on a mono side-chain", juce::AudioChannelSet::mono(), &quiet, &tone, true},
        {"silent side-chain", stereo, &tone, &quietKey, false},
        {"disabled side-chain", juce::AudioChannelSet::disabled(), &tone, nullptr, true},
        {"quiet main, no side-chain", juce::AudioChannelSet::disabled(), &quiet, nullptr, false},
    };

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        setParameter (p, "depth", 1.0f);
        setParameter (p, "selectivity", 1.0f);
        ASSERT_TRUE (setLayout (p, stereo, c.sidechainBus)) << c.name;
        p.prepareToPlay (rate, blockSize);

        const auto output = process (p, *c.main, blockSize, c.key);
        const float reduction = p.display.bandReductionDb[5].load();
        if (c.bandCuts)
        {
            // A wide gap lies between the two limits, because noise alone can lift a band a little
            // above its neighbours while the tone drives it close to 18 dB.
            EXPECT_GT (reduction, 15.0f) << c.name;
        }
        else
        {
            EXPECT_LT (reduction, 3.0f) << c.name;
        }

        // Silent keying leaves every bell at unity: the output is the input.
        if (c.key == &quietKey)
        {
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (samplesEqual (output, *c.main, ch)) << c.name;
        }
    }
}

// A faint tone appears on a noisy key for 100 blocks: the attack time sets
// how soon its band is cut, the release time how long the cut outlasts it.
TEST (VindrelProcessing, AttackSetsHowSoonACutArrivesAndReleaseHowLongItHolds)
{
    // The first step can reach at most 18 x 0.62 = 11.16 dB. A 1 ms attack gets above 8 dB within
    // one 10.7 ms block, while 80 ms stays below 1 dB. Rows that test the other time have wide
    // limits of 0 to 18.
    const struct
    {
        float attackMs, releaseMs;
        float firstBlockAbove, firstBlockBelow; // cut after the tone's first block
        float laterAbove, laterBelow;           // cut 40 blocks after the tone stops
    } cases[] = {
        {1.0f, 220.0f, 8.0f, 18.0f, 0.0f, 18.0f},
        {80.0f, 220.0f, 0.0f, 1.0f, 0.0f, 18.0f},
        {12.0f, 30.0f, 0.0f, 18.0f, 0.0f, 0.5f},
        {12.0f, 800.0f, 0.0f, 18.0f, 8.0f, 18.0f},
    };

    // The tone fills blocks 40 to 139. The 41 blocks after it make the last one block 180, which
    // is 40 blocks, or 427 ms, after the first block without tone.
    const int toneStart = 40, toneBlocks = 100, totalBlocks = toneStart + toneBlocks + 41;
    auto key = noise (2, totalBlocks * blockSize, 0.01f, 7);
    const auto tone = sine (2, toneBlocks * blockSize, rate, toneFrequency, 0.005f);
    for (int ch = 0; ch < 2; ++ch)
        key.addFrom (ch, toneStart * blockSize, tone, ch, 0, tone.getNumSamples());
    // The main signal has no tone at all, so the cut follows the key alone.
    const auto main = noise (2, key.getNumSamples(), 0.01f, 3);

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        setParameter (p, "depth", 1.0f);
        setParameter (p, "selectivity", 1.0f);
        setParameter (p, "attack", c.attackMs);
        setParameter (p, "release", c.releaseMs);
        ASSERT_TRUE (setLayout (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        p.prepareToPlay (rate, blockSize);

        std::vector<float> cut;
        // One entry per block, so the index into the list is the block number.
        process (p, main, blockSize, &key, [&] (int)
                 { cut.push_back (p.display.bandReductionDb[5].load()); });

        const float first = cut[(size_t) toneStart];
        const float steady = cut[(size_t) (toneStart + toneBlocks - 1)];
        const float later = cut.back();
        EXPECT_TRUE (first > c.firstBlockAbove && first < c.firstBlockBelow) << c.attackMs << " ms: " << first;
        // All rows have to reach nearly the full cut, or the values after the tone would start
        // from different heights and say nothing about the release.
        EXPECT_GT (steady, 15.0f) << c.attackMs << " / " << c.releaseMs << " ms";
        EXPECT_TRUE (later > c.laterAbove && later < c.laterBelow) << c.releaseMs << " ms: " << later;
    }
}

// A tone keyed in opposite phase on the two side-chain channels still
// stands out (each detector channel counts its own level), and the main
// signal near it is cut by the bells as JUCE's peak filters of the band's
// frequency, sharpness and reduction would cut it.
TEST (VindrelProcessing, KeyedCutShapesTheMainSignalLikeTheBells)
{
    const int blocks = 80;
    auto key = sine (2, blocks * blockSize, rate, toneFrequency, 0.25f);
    // Summed to mono, this key would cancel to silence and no band would stand out.
    key.applyGain (1, 0, key.getNumSamples(), -1.0f);

    for (float sharpness : {0.0f, 0.55f, 1.0f})
    {
        VindrelProcessor p;
        setParameter (p, "depth", 1.0f);
        setParameter (p, "selectivity", 1.0f);
        setParameter (p, "sharpness", sharpness);
        ASSERT_TRUE (setLayout (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        p.prepareToPlay (rate, blockSize);

        // Three percent above the centre the probe sits on the slope of the bell, where its level
        // depends on the width as well as the depth. At the centre itself the width would hardly
        // matter.
        const double probeFrequency = toneFrequency * 1.03;
        const auto probe = sine (2, key.getNumSamples(), rate, probeFrequency, 0.1f);
        const auto output = process (p, probe, blockSize, &key);
        ASSERT_GT (p.display.bandReductionDb[5].load(), 4.0f) << sharpness;

        double expectedGain = 1.0;
        // The sharpness settings give a Q of 3, 14.55 and 24.
        const float q = 3.0f + 21.0f * sharpness;
        for (size_t j = 0; j < 12; ++j)
        {
            const float cut = p.display.bandReductionDb[j].load();
            // The design takes a linear gain, so a cut of 18 dB becomes 10 ^ -0.9, about 0.126. A
            // band without a cut has gain 1 and leaves the product as it is, which allows
            // multiplying over all twelve.
            const auto bell = juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, p.display.bandFrequency[j].load(), q, std::pow (10.0f, -cut * 0.05f));
            expectedGain *= bell->getMagnitudeForFrequency (probeFrequency, rate);
        }

        const int tail = 4 * blockSize;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Input and output are measured over the same last 2048 samples, when the cut has
            // settled, so the probe's own level drops out of the ratio.
            const auto measured = output.getRMSLevel (ch, output.getNumSamples() - tail, tail) / probe.getRMSLevel (ch, probe.getNumSamples() - tail, tail);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (measured), juce::Decibels::gainToDecibels (expectedGain), 0.05) << sharpness << " channel " << ch;
        }
    }
}

TEST (VindrelProcessing, MonoProcessesLikeTheLeftOfIdenticalStereo)
{
    const auto music = makeMusicSignal (rate, 48000, 1);
    juce::AudioBuffer<float> doubled (2, music.getNumSamples());
    doubled.copyFrom (0, 0, music, 0, 0, music.getNumSamples());
    doubled.copyFrom (1, 0, music, 0, 0, music.getNumSamples());

    auto stereo = makeTamer (1.0f, 0.8f);
    auto mono = makeTamer (1.0f, 0.8f);
    // This one was prepared as stereo by the helper, so it needs the new layout and then a second
    // prepareToPlay.
    ASSERT_TRUE (setLayout (*mono, juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled()));
    mono->prepareToPlay (rate, blockSize);

    const auto stereoOut = process (*stereo, doubled, blockSize);
    const auto monoOut = process (*mono, music, blockSize);

    // Whatever is combined across channels has to come out bit for bit the same for two equal
    // channels as for one; the cuts and the output spectrum are held to that as well.
    EXPECT_TRUE (samplesEqual (monoOut, stereoOut, 0));
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (mono->display.bandReductionDb[i].load(), stereo->display.bandReductionDb[i].load()) << i;
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ (mono->display.outputSpectrum[i].load(), stereo->display.outputSpectrum[i].load()) << i;
}

// An unusable sample gives 0 in its place; everything after it is what the
// same input with a 0 there gives.
TEST (VindrelProcessing, NonFiniteInputIsSilencedAndLeavesNoTrace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Sample 1636, inside the fourth block, so usable samples of the same block lie on both sides
    // and the filters already have a history to protect.
    const int badSample = 3 * blockSize + 100;

    // 1.0e30 is a finite number, so testing for NaN and infinity alone would let it through.
    const struct
    {
        const char* name;
        float value;
        bool inSidechain;
        bool bothChannels;
    } cases[] = {
        {"NaN left", nan, false, false},
        {"+inf both", inf, false, true},
        {"-inf both", -inf, false, true},
        {"far beyond full scale left", 1.0e30f, false, false},
        {"NaN side-chain", nan, true, true},
        {"+inf side-chain left", inf, true, false},
    };

    const auto music = makeMusicSignal (rate, 24000);
    const auto key = sine (2, 24000, rate, toneFrequency, 0.25f);

    for (const auto& c : cases)
    {
        // Runs the same material with one sample replaced. The two calls below differ in that
        // value alone, so any other difference in their outputs is a trace it left.
        auto run = [&] (float value, bool& displayFinite)
        {
            VindrelProcessor p;
            setParameter (p, "depth", 1.0f);
            setParameter (p, "automakeup", 1.0f);
            if (c.inSidechain)
            {
                // EXPECT and not ASSERT, because a fatal assertion returns without a value and
                // this lambda returns a buffer.
                EXPECT_TRUE (setLayout (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
            }
            p.prepareToPlay (rate, blockSize);

            // Copies, so that the replaced sample does not stay in the shared signals for the next
            // run.
            auto main = music;
            auto sidechain = key;
            auto& target = c.inSidechain ? sidechain : main;
            for (int ch = 0; ch < (c.bothChannels ? 2 : 1); ++ch)
                target.setSample (ch, badSample, value);

            displayFinite = true;
            return process (p, main, blockSize, c.inSidechain ? &sidechain : nullptr, [&] (int)
                            { displayFinite = displayFinite && displayIsFinite (p); });
        };

        bool brokenDisplayFinite = false, cleanDisplayFinite = false;
        auto broken = run (c.value, brokenDisplayFinite);
        auto clean = run (0.0f, cleanDisplayFinite);

        EXPECT_TRUE (brokenDisplayFinite) << c.name;
        for (int ch = 0; ch < 2; ++ch)
        {
            // A bad side-chain sample touches no main sample, so there the outputs must agree
            // everywhere without any adjustment.
            const bool silenced = ! c.inSidechain && (ch == 0 || c.bothChannels);
            if (silenced)
            {
                EXPECT_EQ (broken.getSample (ch, badSample), 0.0f) << c.name;
                // The clean run need not be 0 at this spot: the filters still ring from earlier
                // samples although the input is 0. The broken run puts out exactly 0, so this one
                // sample is levelled before the comparison.
                clean.setSample (ch, badSample, 0.0f);
            }
            // Covers the whole length and both channels, so a channel that had no bad sample must
            // be unaffected too.
            EXPECT_TRUE (samplesEqual (broken, clean, ch)) << c.name;
        }
    }
}
