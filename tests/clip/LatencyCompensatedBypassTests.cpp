#include "AllocationCounter.h"
#include "LatencyCompensatedBypass.h"

#include <gtest/gtest.h>

namespace
{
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
} // namespace

TEST (LatencyCompensatedBypass, DelaysByTheLatencyAcrossAnyBlockSizesWithoutAllocating)
{
    for (int latency : { 0, 1, 5, 63, 64, 128 })
    {
        LatencyCompensatedBypass bypass;
        bypass.prepare (2, 128);
        bypass.setLatency (latency);

        int position = 0;
        for (int n : { 1, 17, 0, 300, 64, 5 })
        {
            auto block = ramp (2, n, position);
            {
                AllocationCounter::Scope scope;
                bypass.processBypassed (block);
                EXPECT_EQ (scope.count(), 0u);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (block.getSample (ch, i), rampValue (ch, position + i - latency)) << latency << " " << position + i;
            position += n;
        }
    }
}

TEST (LatencyCompensatedBypass, LatencyChangesAtRunTimeReadFromTheKeptHistory)
{
    LatencyCompensatedBypass bypass;
    bypass.prepare (1, 300);
    bypass.setLatency (10);

    auto first = ramp (1, 400);
    bypass.processBypassed (first);

    bypass.setLatency (240); // a longer look-ahead: the history is already there
    auto second = ramp (1, 100, 400);
    bypass.processBypassed (second);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (second.getSample (0, i), rampValue (0, 400 + i - 240)) << i;

    bypass.setLatency (1000);
    EXPECT_EQ (bypass.getLatency(), 300);
    bypass.setLatency (-4);
    EXPECT_EQ (bypass.getLatency(), 0);
}

TEST (LatencyCompensatedBypass, WrittenHistoryMakesTheSwitchToBypassSeamless)
{
    LatencyCompensatedBypass bypass;
    bypass.prepare (2, 32);
    bypass.setLatency (20);

    auto processed = ramp (2, 50);
    bypass.write (processed.getArrayOfReadPointers(), 2, 50);

    auto bypassed = ramp (2, 30, 50);
    bypass.processBypassed (bypassed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ (bypassed.getSample (ch, i), rampValue (ch, 50 + i - 20));
}

TEST (LatencyCompensatedBypass, SeparateOutputAndUnpreparedChannels)
{
    LatencyCompensatedBypass bypass;
    bypass.prepare (1, 8);
    bypass.setLatency (3);

    auto input = ramp (1, 10);
    juce::AudioBuffer<float> output (1, 10);
    bypass.process (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), 1, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (output.getSample (0, i), rampValue (0, i - 3));
    EXPECT_EQ (input.getSample (0, 9), rampValue (0, 9));

    auto wide = ramp (3, 4);
    bypass.processBypassed (wide);
    EXPECT_EQ (wide.getMagnitude (1, 0, 4), 0.0f);
    EXPECT_EQ (wide.getMagnitude (2, 0, 4), 0.0f);

    bypass.reset();
    auto after = ramp (1, 4);
    bypass.processBypassed (after);
    EXPECT_EQ (after.getMagnitude (0, 0, 3), 0.0f);
}
