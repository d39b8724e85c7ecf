/*
 * Checks that the bypass path delays audio by exactly the delay set on a line, whatever the block
 * sizes. The input is a ramp whose samples encode their channel and stream index, so an expected
 * output can be computed from its position alone. The tests also cover history written while not
 * bypassed, a line shared with a dry path, and channels that have no delay.
 */
#include "AllocationCounter.h"
#include "LatencyCompensatedBypass.h"

#include <gtest/gtest.h>

namespace
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    // Samples start at 1, so a zero in the output can only mean empty history or a cleared
    // channel. The offset continues the stream over several blocks: offset 50 begins at 51 on
    // channel 0 and 10051 on channel 1.
    juce::AudioBuffer<float> ramp (int channels, int numSamples, int offset = 0)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (ch, i, static_cast<float> (1 + offset + i + 10000 * ch));
        return b;
    }

    // Value that sample index `absolute` of channel ch had in the ramp stream.
    float rampValue (int ch, int absolute) { return absolute < 0 ? 0.0f : static_cast<float> (1 + absolute + 10000 * ch); }

    // The delay is a whole number, so linear interpolation has no fraction to blend and the tests
    // can compare samples exactly.
    void prepare (Line& line, int channels, int delay)
    {
        line.prepare ({ 48000.0, 512, static_cast<juce::uint32> (channels) });
        line.setDelay (static_cast<float> (delay));
    }
} // namespace

TEST (LatencyCompensatedBypass, DelaysByTheLineDelayAcrossAnyBlockSizesWithoutAllocating)
{
    // Covers no delay at all up to 128, the full capacity the line is built with.
    for (int delay : { 0, 1, 5, 63, 64, 128 })
    {
        Line line (128);
        prepare (line, 2, delay);

        int position = 0;
        // Mixes a single sample, an empty block and a block longer than the longest delay. The
        // line keeps its history between them.
        for (int n : { 1, 17, 0, 300, 64, 5 })
        {
            auto block = ramp (2, n, position);
            {
                // The block is built before the counting scope opens, so only allocations made
                // during the bypass call are counted.
                AllocationCounter::Scope scope;
                LatencyCompensatedBypass::process (line, block, 2);
                EXPECT_EQ (scope.count(), 0u);
            }
            // With a delay of 5, the block starting at position 18 must open with stream index 13,
            // which has the value 14. Indices below zero expect silence.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (block.getSample (ch, i), rampValue (ch, position + i - delay)) << delay << " " << position + i;
            position += n;
        }
    }
}

// Writes 50 samples as history, then bypasses from index 50 with a delay of 20. The first 20
// outputs, indices 30 to 49, must come from that history, and the last 10 from the bypassed block
// itself.
TEST (LatencyCompensatedBypass, WrittenHistoryMakesTheSwitchToBypassSeamless)
{
    Line line (32);
    prepare (line, 2, 20);

    const auto processed = ramp (2, 50);
    LatencyCompensatedBypass::write (line, processed, 2);

    auto bypassed = ramp (2, 30, 50);
    LatencyCompensatedBypass::process (line, bypassed, 2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ (bypassed.getSample (ch, i), rampValue (ch, 50 + i - 20));
}

// A line that also carries a dry path read before it is written (the order a
// processor's dry path uses) gives the same delay, so both can share it.
TEST (LatencyCompensatedBypass, SharesALineWithAReadBeforeWriteDryPath)
{
    Line line (128);
    prepare (line, 1, 5);

    const auto first = ramp (1, 40);
    // Popping before pushing must still give the five-sample delay: at i = 7 it reads index 2,
    // whose value is 3.
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_EQ (line.popSample (0), rampValue (0, i - 5));
        line.pushSample (0, first.getSample (0, i));
    }

    auto second = ramp (1, 40, 40);
    LatencyCompensatedBypass::process (line, second, 1);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ (second.getSample (0, i), rampValue (0, 40 + i - 5));
}

// The block has three channels but only one is delayed. The other two start out non-zero, so they
// read as silence only if the call clears them.
TEST (LatencyCompensatedBypass, ChannelsBeyondTheDelayedOnesAreCleared)
{
    Line line (8);
    prepare (line, 1, 3);

    auto wide = ramp (3, 10);
    LatencyCompensatedBypass::process (line, wide, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (wide.getSample (0, i), rampValue (0, i - 3));
    EXPECT_EQ (wide.getMagnitude (1, 0, 10), 0.0f);
    EXPECT_EQ (wide.getMagnitude (2, 0, 10), 0.0f);
}
