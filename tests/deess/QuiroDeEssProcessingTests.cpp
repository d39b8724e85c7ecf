// The audio path: against a step-by-step model, latency, transparency, the
// output, bypass and audition ramps, silence, broken input and the history.
#include "DeEssReferenceModel.h"
#include "DeEssTestSupport.h"
#include "QuiroDeEssLevelMath.h"

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace deesstest;

namespace
{
// The same ModelSettings go to the processor here and to the DeEssModel in the comparison, so both
// sides work from one set of values.
void applySettings (QuiroDeEssProcessor& p, const ModelSettings& s)
{
    setParameter (p, "threshold", s.threshold);
    setParameter (p, "range", s.range);
    setParameter (p, "low", s.low);
    setParameter (p, "high", s.high);
    setParameter (p, "output", s.output);
    setParameter (p, "mode", s.split ? 1.0f : 0.0f);
    setParameter (p, "lookahead", s.lookahead ? 1.0f : 0.0f);
    setParameter (p, "audition", s.audition ? 1.0f : 0.0f);
    setParameter (p, "bypass", s.bypass ? 1.0f : 0.0f);
}

// A voice-like tone with bursts of high-passed noise, after a stretch of
// digital silence.
juce::AudioBuffer<float> speechWithSibilants (int channels, int samples, double rate, int silentSamples)
{
    // The fixed seed makes repeated calls with the same arguments return the same signal. The
    // channels draw from one generator in turn, so a mono signal isn't the first channel of a
    // stereo one.
    juce::Random random (7);
    std::array<float, 2> previous{};
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        // Time counts from the end of the silence, so the first burst starts 0.17 s after it and
        // lasts 0.08 s of each 0.25 s. With no silence in front, a signal shorter than 0.17 s is
        // voice alone.
        const auto t = (double) (i - silentSamples) / rate;
        const bool burst = std::fmod (t, 0.25) > 0.17;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float white = 2.0f * random.nextFloat() - 1.0f;
            // The difference of neighbouring white samples is a simple high-pass. It lies within
            // -2 to 2, so a burst adds at most 0.5 to the voice's 0.3 and the sum stays below full
            // scale.
            const float hiss = white - previous[(size_t) ch];
            previous[(size_t) ch] = white;
            const auto voice = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * (220.0 + 10.0 * ch) * t);
            buffer.setSample (ch, i, i < silentSamples ? 0.0f : voice + (burst ? 0.25f * hiss : 0.0f));
        }
    }
    return buffer;
}

struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};

float peakOf (const juce::AudioBuffer<float>& b, int start, int end)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            peak = std::max (peak, std::abs (b.getSample (ch, i)));
    return peak;
}

// The audio path's band: x minus a two-pole low-pass at low, then a
// two-pole low-pass at fHigh; each stage s += (in - s) c.
double bandGain (double frequency, double low, double high, double rate)
{
    // The response of one stage s += (in - s) c at the given frequency is c / (1 - (1 - c) / z),
    // with z on the unit circle. It is kept complex because the phase matters for the subtraction
    // that follows.
    const auto onePole = [rate, frequency] (double corner)
    {
        const double c = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * corner / rate);
        const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
        return c / (1.0 - (1.0 - c) * z1);
    };
    const auto lowPass = onePole (low);
    const auto highPass = 1.0 - lowPass * lowPass;
    // The upper corner is held at 1.08 times the lower one or more: low = 10000 with high = 9000
    // gives 10800.
    const auto upper = onePole (std::max (1.08 * low, high));
    return std::abs (highPass * upper * upper);
}
} // namespace

//==============================================================================
struct ModelCase
{
    const char* name;
    int channels;
    ModelSettings settings;
};

TEST (QuiroDeEssProcessing, FollowsTheStepByStepModel)
{
    // The low threshold and the range of 12 dB make the bursts cause a clear reduction. The
    // variants each start from these settings and change only what their case is about.
    ModelSettings working;
    working.threshold = -30.0f;
    working.range = 12.0f;
    ModelSettings wide = working;
    wide.split = false;
    wide.lookahead = true;
    ModelSettings narrow = working;
    narrow.low = 10000.0f;
    narrow.high = 9000.0f;
    narrow.output = 4.5f;
    ModelSettings monoAhead = working;
    monoAhead.lookahead = true;

    const ModelCase cases[] = {
        {"split stereo", 2, working},
        {"wide with look-ahead", 2, wide},
        {"high below low, output gain", 2, narrow},
        {"mono with look-ahead", 1, monoAhead},
        {"defaults", 2, ModelSettings{}},
    };

    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuiroDeEssProcessor processor;
        if (c.channels == 1)
            setMono (processor);
        applySettings (processor, c.settings);
        processor.prepareToPlay (rate, 256);

        DeEssModel model;
        model.prepare (rate, c.channels, c.settings);

        const auto input = speechWithSibilants (c.channels, 48000, rate, 4800);
        auto expected = input;
        float largestReduction = 0.0f;
        for (int pos = 0; pos < input.getNumSamples(); pos += 256)
        {
            // The view refers to the memory of expected, so the model replaces the input there by
            // its result. 48000 isn't a multiple of 256, and the last block has 128 samples, so a
            // short block is covered as well.
            juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), c.channels, pos, std::min (256, input.getNumSamples() - pos));
            model.processBlock (view, c.settings);
            largestReduction = std::max (largestReduction, model.blockMaxReduction);
        }
        const auto output = process (processor, input, 256);

        float worst = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));

        EXPECT_LT (worst, 1.0e-5f);
        // Without this check the comparison could pass on a signal that never set off any
        // reduction, and would then say nothing about the gain path.
        EXPECT_GT (largestReduction, 1.0f) << "the bursts are reduced";
    }
}

TEST (QuiroDeEssProcessing, DigitalSilenceLeavesNoStandingCut)
{
    constexpr double rate = 48000.0;
    const auto silence = makeSignal (2, 48000, [] (int, int)
                                     { return 0.0f; });

    // As first written the formulas hold a cut of about 4.3 dB on silence.
    DeEssModel asWritten;
    // This switch turns off the model's rule for silence, so the cut that the plain formulas would
    // hold can be measured and set against the processor's 0 below.
    asWritten.silenceGivesNoReduction = false;
    asWritten.prepare (rate, 2, ModelSettings{});
    auto copy = silence;
    asWritten.processBlock (copy, ModelSettings{});
    EXPECT_NEAR (asWritten.redEnv, 4.32f, 0.05f);

    for (int preset = 0; preset < QuiroDeEssProcessor::numFactoryPresets; ++preset)
    {
        SCOPED_TRACE (preset);
        QuiroDeEssProcessor processor;
        processor.applyFactoryPreset (preset);
        processor.prepareToPlay (rate, 480);
        process (processor, silence, 480);

        EXPECT_EQ (processor.display.gainReductionDb.load(), 0.0f);
        // One second writes 30 points and the rest of the history is still 0. The limit of 0.42 is
        // the level above which the editor draws its stroke.
        for (const auto& point : processor.display.sibilanceHistory)
            EXPECT_LE (point.load(), 0.42f) << "no detected-S stroke in a gap";
    }
}

TEST (QuiroDeEssProcessing, ReportsTheLookaheadAsLatencyWithinTheBlock)
{
    struct Row
    {
        double rate;
        int expected;
    };
    // The look-ahead is 5 ms, rounded to whole samples: 44100 x 0.005 = 220.5 becomes 221. At 1
    // MHz it would be 5000 samples, and the delay stops at its limit of 4095.
    for (const auto row : {Row{48000.0, 240}, Row{44100.0, 221}, Row{1.0e6, 4095}})
    {
        SCOPED_TRACE (row.rate);
        QuiroDeEssProcessor processor;
        LatencyListener listener;
        processor.addListener (&listener);
        setParameter (processor, "range", 0.0f);
        processor.prepareToPlay (row.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 0);

        // Switched on while playing: reported during the next block, and the
        // output is the input delayed by exactly that much (range 0).
        setParameter (processor, "lookahead", 1.0f);
        // One block of 8192 samples goes in although 512 was announced, and it is longer than the
        // largest delay, so the switch, the new latency and delayed output can all be seen in the
        // same call.
        const auto input = noise (2, 8192, 0.5f);
        const auto output = process (processor, input, 8192);
        EXPECT_EQ (processor.getLatencySamples(), row.expected);
        EXPECT_EQ (listener.latencyChanges, 1);
        for (int i = row.expected; i < 8192; i += 97)
            EXPECT_EQ (output.getSample (1, i), input.getSample (1, i - row.expected)) << i;

        setParameter (processor, "lookahead", 0.0f);
        process (processor, input, 64);
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (listener.latencyChanges, 2);
        // The listener is declared after the processor and so is destroyed first; it has to be
        // unregistered before the scope ends.
        processor.removeListener (&listener);
    }
}

TEST (QuiroDeEssProcessing, RangeZeroIsBitExactlyTheDelayedInput)
{
    for (const bool split : {true, false})
        for (const bool lookahead : {false, true})
        {
            SCOPED_TRACE (juce::String (split ? "split" : "wide") + (lookahead ? " ahead" : ""));
            QuiroDeEssProcessor processor;
            ModelSettings s;
            s.range = 0.0f;
            // The low threshold keeps the detector busy, so the range of 0 is what holds the gain
            // at exactly one.
            s.threshold = -30.0f;
            s.split = split;
            s.lookahead = lookahead;
            applySettings (processor, s);
            processor.prepareToPlay (48000.0, 300);

            const auto input = speechWithSibilants (2, 24000, 48000.0, 0);
            const auto output = process (processor, input, 300);
            const int delay = lookahead ? 240 : 0;
            int mismatches = 0;
            // Counting exact mismatches admits no rounding at all, so in split mode too the band
            // has to come back together without a trace. The first 240 samples with look-ahead
            // must be zeros from the empty delay.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    mismatches += ! juce::exactlyEqual (output.getSample (ch, i), i >= delay ? input.getSample (ch, i - delay) : 0.0f);
            EXPECT_EQ (mismatches, 0);
        }
}

TEST (QuiroDeEssProcessing, OutputBypassAndAuditionRampLinearly)
{
    // 25 ms for the output gain, 10 ms for bypass and audition, from the
    // block after the change. Range 0 keeps the reduction out of it.
    constexpr double rate = 48000.0;
    QuiroDeEssProcessor processor;
    setParameter (processor, "range", 0.0f);
    processor.prepareToPlay (rate, 512);
    const auto ones = makeSignal (2, 4800, [] (int, int)
                                  { return 0.5f; });
    process (processor, ones, 480);

    setParameter (processor, "output", 6.0f);
    const auto ramp = process (processor, ones, 4800);
    const float target = std::pow (10.0f, 6.0f / 20.0f);
    // 25 ms are 1200 samples, so sample 599 is step 600 and half way: with a target of 1.9953 the
    // gain is 1.4976. A ramp that was linear in decibels would be at 1.4125 there. The input is a
    // constant 0.5, so dividing by it gives the gain.
    EXPECT_NEAR (ramp.getSample (0, 599) / 0.5f, 1.0f + (target - 1.0f) * 0.5f, 1.0e-4f);
    EXPECT_NEAR (ramp.getSample (0, 1199) / 0.5f, target, 1.0e-5f);
    EXPECT_NEAR (ramp.getSample (1, 4000) / 0.5f, target, 1.0e-5f);

    // Bypass passes the input with the output gain, whatever the range.
    setParameter (processor, "output", 0.0f);
    setParameter (processor, "bypass", 1.0f);
    setParameter (processor, "range", 24.0f);
    // The bypass takes 480 samples to fade in and the output gain 1200 to return to unity, so
    // sample 4000 is well past both ramps.
    const auto bypassed = process (processor, ones, 4800);
    EXPECT_NEAR (bypassed.getSample (0, 4000), 0.5f, 1.0e-5f);
}

TEST (QuiroDeEssProcessing, AuditionPassesTwiceTheBandOfTheDelayedSignal)
{
    struct Row
    {
        float low, high;
        double frequency;
    };
    constexpr double rate = 48000.0;
    // The rows take a tone inside the band, one far below it, and a band whose high edge is set
    // under its low edge.
    for (const auto row : {Row{4500.0f, 11000.0f, 7000.0}, Row{4500.0f, 11000.0f, 1000.0}, Row{10000.0f, 9000.0f, 7000.0}})
    {
        SCOPED_TRACE (juce::String (row.low) + " " + juce::String (row.high) + " at " + juce::String (row.frequency));
        QuiroDeEssProcessor processor;
        setParameter (processor, "low", row.low);
        setParameter (processor, "high", row.high);
        setParameter (processor, "audition", 1.0f);
        setParameter (processor, "bypass", 1.0f); // audition wins over bypass
        setParameter (processor, "output", -6.0f);
        processor.prepareToPlay (rate, 512);

        const auto output = process (processor, sine (2, 24000, rate, row.frequency, 0.25f), 512);
        const auto expected = 2.0 * bandGain (row.frequency, row.low, row.high, rate) * 0.25 * std::pow (10.0, -6.0 / 20.0);
        // The peak comes from the second half, after the filters and ramps have settled. Both
        // frequencies hit 48 phases of the sine at 48 kHz, 7.5 degrees apart, so a sample lies
        // within 3.75 degrees of the crest and misses it by 0.2 percent at most, inside the 1
        // percent allowed.
        EXPECT_NEAR (peakOf (output, 12000, 24000), expected, 0.01 * expected + 1.0e-5);
    }
}

TEST (QuiroDeEssProcessing, SteadySibilantToneSettlesAtTheRange)
{
    for (const float range : {6.0f, 12.0f})
    {
        QuiroDeEssProcessor processor;
        setParameter (processor, "range", range);
        setParameter (processor, "threshold", -30.0f);
        processor.prepareToPlay (48000.0, 480);
        // 7 kHz lies inside the default band and the amplitude of 0.5 is about -6 dB, far above
        // the threshold of -30. The reduction asked for exceeds the range, so after a second it
        // rests at that limit.
        process (processor, sine (2, 48000, 48000.0, 7000.0, 0.5f), 480);
        EXPECT_NEAR (processor.display.gainReductionDb.load(), range, 0.05f);
    }
}

TEST (QuiroDeEssProcessing, SplitMonoEqualsStereoWithTheSameChannels)
{
    QuiroDeEssProcessor mono, stereo;
    setMono (mono);
    for (auto* p : {&mono, &stereo})
    {
        setParameter (*p, "threshold", -30.0f);
        setParameter (*p, "lookahead", 1.0f);
        p->prepareToPlay (48000.0, 512);
    }

    // The mono signal is generated once and copied to both stereo channels, since a stereo call
    // would give its channels different pitch and noise.
    const auto monoIn = speechWithSibilants (1, 24000, 48000.0, 2400);
    juce::AudioBuffer<float> stereoIn (2, monoIn.getNumSamples());
    stereoIn.copyFrom (0, 0, monoIn, 0, 0, monoIn.getNumSamples());
    stereoIn.copyFrom (1, 0, monoIn, 0, 0, monoIn.getNumSamples());

    const auto a = process (mono, monoIn, 512);
    const auto b = process (stereo, stereoIn, 512);
    for (int i = 0; i < a.getNumSamples(); i += 7)
    {
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
        ASSERT_EQ (a.getSample (0, i), b.getSample (1, i)) << i;
    }
}

TEST (QuiroDeEssProcessing, HistoryTakesThirtyPointsASecondAcrossRateChanges)
{
    QuiroDeEssProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // At 48 kHz a history point takes 48000 / 30 = 1600 samples, so 4800 samples give three. The
    // blocks of 512 don't line up with that, so the count has to run on across blocks.
    const auto tone = sine (2, 1600 * 3, 48000.0, 300.0, 0.5f);
    process (processor, tone, 512);
    EXPECT_EQ (processor.display.writeCount.load(), 3);

    // 1500 samples into the next point, the rate drops: the count isn't
    // reset, and the point comes as soon as the shorter interval is reached.
    process (processor, sine (2, 1500, 48000.0, 300.0, 0.5f), 512);
    processor.prepareToPlay (44100.0, 512);
    // At 44.1 kHz a point takes 1470 samples. The 1500 already counted are past that, so this
    // single sample completes the fourth point. The count then starts again from zero, which is
    // why the next 2940 samples give exactly two more.
    process (processor, sine (2, 1, 44100.0, 300.0, 0.5f), 1);
    EXPECT_EQ (processor.display.writeCount.load(), 4);
    process (processor, sine (2, 1470 * 2, 44100.0, 300.0, 0.5f), 512);
    EXPECT_EQ (processor.display.writeCount.load(), 6);

    // Below 30 Hz every sample is a point.
    processor.prepareToPlay (20.0, 16);
    // 20 / 30 is less than one sample, and the interval is held at one, so ten samples add ten
    // points to the six already there.
    process (processor, sine (2, 10, 20.0, 1.0, 0.5f), 16);
    EXPECT_EQ (processor.display.writeCount.load(), 16);
}

TEST (QuiroDeEssProcessing, BrokenInputSampleLeavesNoTrace)
{
    // The broken sample's own frame is silent; everything else is what the
    // same input with a 0 in its place gives.
    for (const bool split : {true, false})
        for (const float broken : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f})
        {
            SCOPED_TRACE (juce::String (split ? "split " : "wide ") + juce::String (broken));
            ModelSettings s;
            s.threshold = -30.0f;
            s.split = split;
            QuiroDeEssProcessor dirty, clean;
            for (auto* p : {&dirty, &clean})
            {
                applySettings (*p, s);
                p->prepareToPlay (48000.0, 256);
            }

            auto input = speechWithSibilants (2, 12000, 48000.0, 0);
            // The clean run has a 0 at this place, and the same buffer then gets the broken value
            // there. The two inputs therefore differ in a single sample of one channel.
            input.setSample (0, 5000, 0.0f);
            const auto expected = process (clean, input, 256);
            input.setSample (0, 5000, broken);
            const auto output = process (dirty, input, 256);

            EXPECT_EQ (output.getSample (0, 5000), 0.0f);
            // A NaN that got into a recursive filter would stay there for good, so exact equality
            // from the next sample on shows that neither the filters nor the envelopes took it in.
            // The second channel is compared as well, as a stereo detector could carry the fault
            // across.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 5001; i < 12000; ++i)
                    ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;

            EXPECT_TRUE (std::isfinite (dirty.display.inputLevelDb.load()));
            EXPECT_TRUE (std::isfinite (dirty.display.outputLevelDb.load()));
            EXPECT_TRUE (std::isfinite (dirty.display.gainReductionDb.load()));
        }
}

TEST (QuiroDeEssProcessing, HostBypassIsTheInputDelayedByTheLatency)
{
    QuiroDeEssProcessor processor;
    setParameter (processor, "lookahead", 1.0f);
    setParameter (processor, "threshold", -30.0f);
    processor.prepareToPlay (48000.0, 512);
    const auto input = speechWithSibilants (2, 512 * 6, 48000.0, 0);

    // Processed, bypassed, processed: in bypass every sample is the input of
    // 240 samples before, including those of the block before the switch.
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        // The view points into output, so each call processes its block in place and the whole
        // result is in one buffer at the end.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * 512, 512);
        for (int ch = 0; ch < 2; ++ch)
            view.copyFrom (ch, 0, input, ch, block * 512, 512);
        if (block == 2 || block == 3)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);
    }

    EXPECT_EQ (processor.getLatencySamples(), 240);
    // Blocks 2 and 3 cover samples 1024 to 2047. The first 240 of them come from inputs 784 to
    // 1023, which went in through processBlock, so both calls have to share one delay line.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1024; i < 2048; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - 240)) << i;

    // Back from bypass the processing carries on from the state it kept.
    QuiroDeEssProcessor reference;
    setParameter (reference, "lookahead", 1.0f);
    setParameter (reference, "threshold", -30.0f);
    reference.prepareToPlay (48000.0, 512);
    const auto unbypassed = process (reference, input, 512);
    // Sample 2048 comes from input 1808, which only processBlockBypassed saw. Equality with a
    // processor that was never bypassed therefore requires the bypassed blocks to keep feeding the
    // delay line.
    for (int i = 2048; i < input.getNumSamples(); i += 5)
        ASSERT_EQ (output.getSample (0, i), unbypassed.getSample (0, i)) << i;
}

TEST (QuiroDeEssProcessing, InlineLevelMathMatchesTheLibrary)
{
    // Levels from the detector floor to far above full scale, gains over
    // every reduction and output setting: at most one float step from the
    // exact value rounded to float (the library's log10f is up to two off).
    const auto ulpsApart = [] (float a, float b)
    {
        // The bits of two neighbouring floats of the same sign differ by one when read as
        // integers. Negative floats count the other way, so they are mirrored around the smallest
        // int, which also maps -0 and +0 both to 0. The difference is then the number of float
        // steps, even across zero.
        std::int32_t ia, ib;
        std::memcpy (&ia, &a, sizeof (ia));
        std::memcpy (&ib, &b, sizeof (ib));
        return std::abs ((ia < 0 ? std::numeric_limits<std::int32_t>::min() - ia : ia) - (ib < 0 ? std::numeric_limits<std::int32_t>::min() - ib : ib));
    };

    int worstLog = 0, worstExp = 0;
    // Multiplying by 1.0007 spreads the samples evenly over the decades, where a fixed step would
    // leave the small levels nearly untested.
    for (float x = 1.0e-7f; x < 1.0e6f; x *= 1.0007f)
        worstLog = std::max (worstLog, ulpsApart (QuiroDeEssLevelMath::log10Of (x), (float) std::log10 ((double) x)));
    // The exponent is decibels divided by 20, so -5 to 1 covers gains from -100 dB to +20 dB.
    for (float y = -5.0f; y <= 1.0f; y += 0.0001f)
        worstExp = std::max (worstExp, ulpsApart (QuiroDeEssLevelMath::exp10Of (y), (float) std::pow (10.0, (double) y)));

    EXPECT_LE (worstLog, 1);
    EXPECT_LE (worstExp, 1);
    EXPECT_EQ (QuiroDeEssLevelMath::exp10Of (0.0f), 1.0f) << "no reduction is exactly unity gain";
    EXPECT_EQ (QuiroDeEssLevelMath::log10Of (1.0f), 0.0f);
    EXPECT_EQ (QuiroDeEssLevelMath::log10Of (1000.0f), 3.0f);
}

TEST (QuiroDeEssProcessing, MetersJumpToPeaksAndFallPerBlock)
{
    QuiroDeEssProcessor processor;
    setParameter (processor, "threshold", -30.0f);
    processor.prepareToPlay (48000.0, 480);
    process (processor, sine (2, 4800, 48000.0, 7000.0, 0.5f), 480);
    auto& d = processor.display;
    EXPECT_NEAR (d.inputLevelDb.load(), 20.0f * std::log10 (0.5f), 0.01f);
    // The output level depends on the reduction reached, so it is read here as the starting point
    // and not worked out.
    const float output = d.outputLevelDb.load();

    // Silent blocks: 0.7 dB per block down to -72; the reduction follows
    // its envelope's release towards 0.
    const auto silence = makeSignal (2, 480, [] (int, int)
                                     { return 0.0f; });
    process (processor, silence, 480);
    process (processor, silence, 480);
    EXPECT_NEAR (d.inputLevelDb.load(), 20.0f * std::log10 (0.5f) - 1.4f, 1.0e-4f);
    EXPECT_NEAR (d.outputLevelDb.load(), output - 1.4f, 1.0e-4f);

    // 120 blocks could fall by 84 dB. From about -7.4 dB the input meter needs 93 of them to reach
    // -72, so the level has to stop there and not fall on.
    process (processor, makeSignal (2, 480 * 120, [] (int, int)
                                    { return 0.0f; }),
             480);
    EXPECT_EQ (d.inputLevelDb.load(), -72.0f);
    EXPECT_EQ (d.outputLevelDb.load(), -72.0f);
    EXPECT_NEAR (d.gainReductionDb.load(), 0.0f, 1.0e-6f);
}

TEST (QuiroDeEssProcessing, ReductionMeterFallsFromTheDemonstrationValue)
{
    setenv ("QUIRO_SCREENSHOT_DIR", "demo", 1);
    QuiroDeEssProcessor processor;
    unsetenv ("QUIRO_SCREENSHOT_DIR");
    processor.prepareToPlay (48000.0, 480);
    const auto silence = makeSignal (2, 480, [] (int, int)
                                     { return 0.0f; });
    process (processor, silence, 480);
    // No signal has played, so there is no release to follow, and the demonstration's 4.3 dB falls
    // by a fixed 0.45 dB in this one block to 3.85. The input level takes its usual step of 0.7
    // dB.
    EXPECT_NEAR (processor.display.gainReductionDb.load(), 4.3f - 0.45f, 1.0e-5f);
    EXPECT_NEAR (processor.display.inputLevelDb.load(), -8.2f - 0.7f, 1.0e-5f);
}
