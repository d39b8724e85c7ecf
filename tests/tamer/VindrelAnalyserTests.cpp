// QuiroTamer's input and output spectra: which bin each display point reads,
// the value a tone gives, silence, and when frames complete.
#include "VindrelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vindreltest;

TEST (VindrelSpectrum, DisplayPointsReadTheNearestBinWithinTheHalfSpectrum)
{
    const struct
    {
        double sampleRate;
        int point, bin;
    } cases[] = {
        {44100.0, 0, 1}, // 0.93 rounds to 1
        {44100.0, 127, 929},
        {32000.0, 127, 1023}, // 1280 is past the half spectrum
        {32000.0, 123, 1023},
        {32000.0, 122, 975},
        {48000.0, 80, 66},
        {192000.0, 0, 1}, // 0.21 is raised to 1
    };

    for (const auto& c : cases)
        EXPECT_EQ (VindrelProcessor::spectrumBin (c.point, c.sampleRate), c.bin) << c.sampleRate << " point " << c.point;
}

// A sine on a bin centre gives magnitude / 2048 = amplitude / 2 through the
// normalised window, shown 42 dB up; only the left (or mono) channel counts.
TEST (VindrelSpectrum, BinCentredSineShowsItsLevelInBothSpectra)
{
    const struct
    {
        double sampleRate;
        int point;
        juce::AudioChannelSet main;
    } cases[] = {
        {48000.0, 80, juce::AudioChannelSet::stereo()},
        {48000.0, 80, juce::AudioChannelSet::mono()},
        {32000.0, 127, juce::AudioChannelSet::stereo()},
    };

    const float amplitude = 0.002f;
    const float expected = juce::Decibels::gainToDecibels (amplitude / 2.0f) + 42.0f;

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        setParameter (p, "depth", 0.0f);
        ASSERT_TRUE (setLayout (p, c.main, juce::AudioChannelSet::disabled()));
        p.prepareToPlay (c.sampleRate, 512);

        const int bin = VindrelProcessor::spectrumBin (c.point, c.sampleRate);
        auto input = sine (2, 2048 * 40, c.sampleRate, bin * c.sampleRate / 2048.0, amplitude);
        input.applyGain (1, 0, input.getNumSamples(), 50.0f); // the right channel is not analysed
        process (p, input, 512);

        EXPECT_NEAR (p.display.inputSpectrum[(size_t) c.point].load(), expected, 0.05f) << c.sampleRate << " " << c.main.getDescription();
        EXPECT_NEAR (p.display.outputSpectrum[(size_t) c.point].load(), expected, 0.05f) << c.sampleRate << " " << c.main.getDescription();
        EXPECT_LT (p.display.inputSpectrum[(size_t) c.point - 8].load(), expected - 20.0f);

        if (c.point == 127) // the top points repeat the last bin
        {
            EXPECT_EQ (p.display.inputSpectrum[123].load(), p.display.inputSpectrum[127].load());
        }
    }
}

// A sine half-way between two bins loses the Hann window's scalloping of
// 1.42 dB and leaks nothing measurable six bins away; the output spectrum
// shows the output gain.
TEST (VindrelSpectrum, HalfBinSineShowsTheWindowAndTheOutputGain)
{
    const double rate = 48000.0;
    VindrelProcessor p;
    setParameter (p, "depth", 0.0f);
    setParameter (p, "output", -6.0f);
    p.prepareToPlay (rate, 512);

    const int point = 78, farPoint = 80; // bins 59 and 66
    ASSERT_EQ (VindrelProcessor::spectrumBin (point, rate), 59);
    ASSERT_EQ (VindrelProcessor::spectrumBin (farPoint, rate), 66);

    const float amplitude = 0.01f;
    process (p, sine (2, 2048 * 40, rate, 59.5 * rate / 2048.0, amplitude), 512);

    const float expected = juce::Decibels::gainToDecibels (amplitude / 2.0f) - 1.42f + 42.0f;
    const float input = p.display.inputSpectrum[(size_t) point].load();
    EXPECT_NEAR (input, expected, 0.1f);
    EXPECT_LT (p.display.inputSpectrum[(size_t) farPoint].load(), -44.0f);
    EXPECT_NEAR (p.display.outputSpectrum[(size_t) point].load(), input - 6.0f, 0.05f);
}

// Silence shows -48 at every point, reached by 28 % of the way per frame of
// 2048 samples, however the blocks fall.
TEST (VindrelSpectrum, FramesCompleteEvery2048SamplesAcrossBlockSizes)
{
    const struct
    {
        int blockSize, blocks, frames;
    } cases[] = {
        {512, 3, 0},
        {512, 4, 1},
        {512, 8, 2},
        {3000, 1, 1},
        {3000, 2, 2},
        {1, 2047, 0},
        {1, 2048, 1},
        {5000, 1, 2}, // larger than prepared
    };

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        p.prepareToPlay (48000.0, 512);
        process (p, silence (2, c.blockSize * c.blocks), c.blockSize);

        float expected = 0.0f;
        for (int frame = 0; frame < c.frames; ++frame)
            expected = 0.28f * -48.0f + 0.72f * expected;

        for (size_t i = 0; i < 128; ++i)
        {
            ASSERT_EQ (p.display.inputSpectrum[i].load(), expected) << c.blockSize << " x " << c.blocks << " point " << i;
            ASSERT_EQ (p.display.outputSpectrum[i].load(), expected) << c.blockSize << " x " << c.blocks << " point " << i;
        }
    }
}

TEST (VindrelSpectrum, PrepareStartsANewFrameButKeepsTheSpectra)
{
    VindrelProcessor p;
    p.prepareToPlay (48000.0, 512);
    process (p, silence (2, 2048 + 1000), 512);
    const float afterOneFrame = p.display.inputSpectrum[10].load();
    ASSERT_LT (afterOneFrame, 0.0f);

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.display.inputSpectrum[10].load(), afterOneFrame);
    process (p, silence (2, 2047), 512);
    EXPECT_EQ (p.display.inputSpectrum[10].load(), afterOneFrame);
    process (p, silence (2, 1), 512);
    EXPECT_LT (p.display.inputSpectrum[10].load(), afterOneFrame);
}
