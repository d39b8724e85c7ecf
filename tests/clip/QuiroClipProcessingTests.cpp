/*
 * Runs audio through the processor and compares the result with the delayed input, with a separate
 * JUCE oversampler, with worked-out meter values or with a second processor. makeClipper sets the
 * parameters and then prepares, after which process or a hand-written loop feeds blocks in place.
 * Gains glide after preparation, so several tests judge only later samples. Many comparisons are
 * exact to the bit, so both sides must see the same order of arithmetic and the same denormal
 * handling. Latency ties the tests together: dry, wet and bypassed paths must share one
 * whole-sample delay.
 */
#include "AllocationCounter.h"
#include "ClipTestHelpers.h"
#include "MusicSignal.h"

using namespace clipTest;

namespace
{
    // At this rate 480 samples last 10 ms, which is the block length many tests count time in.
    constexpr double rate = 48000.0;

    // A prepared processor with the given settings, all smoothers already at their targets.
    struct Settings
    {
        // Tests fill this by position as clip, ceiling, shape, mix, output, so the field order
        // must not change. The defaults equal the processor's own.
        float clip = 0.0f, ceiling = -0.3f, shape = 0.0f, mix = 1.0f, output = 0.0f;
    };

    // Returns a pointer because an AudioProcessor can be neither copied nor moved. Parameters are
    // set before prepareToPlay, and blockSize is the largest block announced to it, not a limit on
    // what tests later send.
    std::unique_ptr<QuiroClipProcessor> makeClipper (const Settings& s, double sampleRate = rate, int blockSize = 512)
    {
        auto p = std::make_unique<QuiroClipProcessor>();
        setParameter (*p, "clip", s.clip);
        setParameter (*p, "ceiling", s.ceiling);
        setParameter (*p, "shape", s.shape);
        setParameter (*p, "mix", s.mix);
        setParameter (*p, "output", s.output);
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }

    // Compares with ==, so NaN fails even when both sides hold it, while 0 and -0 count as equal.
    // The channel count comes from a, so b needs at least as many. A failed assert leaves only
    // this helper and the calling test goes on.
    void expectBitwiseEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << " ch " << ch << " sample " << i;
    }

    // Largest difference between out[i] and in[i - delay] over [start, end).
    float alignmentError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int start, int end)
    {
        // start must be at least delay, or the input index would go negative.
        float error = 0.0f;
        for (int ch = 0; ch < in.getNumChannels(); ++ch)
            for (int i = start; i < end; ++i)
                error = std::max (error, std::abs (out.getSample (ch, i) - in.getSample (ch, i - delay)));
        return error;
    }
} // namespace

//==============================================================================
TEST (QuiroClipLatency, ReportsTheOversamplerLatencyAtEveryRate)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto p = makeClipper ({}, sampleRate, 256);
        const int latency = p->getLatencySamples();
        EXPECT_GT (latency, 0) << sampleRate;
        EXPECT_LE (latency, 128) << sampleRate;

        // Two channels and two doubling stages, so 4x oversampling, with the polyphase IIR filter,
        // normal quality and whole-sample latency. These settings must match the processor's,
        // since its reported latency is judged against this object.
        juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
        reference.initProcessing (256);
        // JUCE reports the latency as a float while the host is told an int, hence the rounding.
        EXPECT_EQ (latency, (int) std::round (reference.getLatencyInSamples())) << sampleRate;
    }
}

TEST (QuiroClipLatency, MixZeroGivesTheInputDelayedByExactlyTheLatencyTimesOutputGain)
{
    for (float outputDb : { 0.0f, -6.0f })
    {
        // Heavy clip and a low ceiling with mix at 0: if any of the wet path leaked in, the exact
        // comparison below would fail.
        auto p = makeClipper ({ 18.0f, -6.0f, 0.5f, 0.0f, outputDb });
        const int latency = p->getLatencySamples();
        const auto input = makeNoise (48000, 1.5f);
        // Uneven blocks, including a single sample, make the delay line carry its position across
        // block edges.
        const auto output = process (*p, input, { 512, 100, 1, 333 });

        // The expected value is one float multiplication by this gain. Applying the gain in more
        // steps could round differently and break the bitwise match.
        const float gain = juce::Decibels::decibelsToGain (outputDb);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The delay line starts empty, so the first latency samples are exactly zero. The next
            // check starts at sample 1000, or 20.8 ms, past the 720 samples of the ramp.
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output.getSample (ch, i), 0.0f);
            // After the 15 ms output ramp the output is the delayed input times the gain, bit for bit.
            for (int i = 1000; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency) * gain) << outputDb << " " << i;
        }
    }
}

TEST (QuiroClipLatency, WetPathOfALowSineLinesUpWithTheDryPath)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = makeClipper ({ 0.0f, 0.0f, 0.0f, 1.0f, 0.0f }, sampleRate);
        const int latency = p->getLatencySamples();
        const auto input = makeSine (sampleRate, 60.0, 0.5f, (int) sampleRate);
        const auto output = process (*p, input, { 512 });

        // Leaves out the first 0.2 s, while the filters and glides settle.
        const int start = (int) (sampleRate * 0.2);
        // The steepest change of the sine between two samples, about 0.0039 at 48 kHz. A shift of
        // one sample causes an error of about this size, so the true latency must stay under 5% of
        // it while one sample more or less must exceed 80%. An off-by-one in the reported latency
        // therefore fails.
        const float oneSampleStep = 0.5f * (float) (juce::MathConstants<double>::twoPi * 60.0 / sampleRate);
        EXPECT_LT (alignmentError (input, output, latency, start, input.getNumSamples()), 0.05f * oneSampleStep) << sampleRate;
        EXPECT_GT (alignmentError (input, output, latency - 1, start, input.getNumSamples()), 0.8f * oneSampleStep) << sampleRate;
        EXPECT_GT (alignmentError (input, output, latency + 1, start, input.getNumSamples()), 0.8f * oneSampleStep) << sampleRate;
    }
}

//==============================================================================
TEST (QuiroClipClipping, HardClippedSineNeverExceedsTheCeilingAndStaysSymmetric)
{
    struct Case
    {
        float clip, ceiling, shape;
    };
    // Two hard and two softened settings. The last has its ceiling at 0 dB and full shape, so
    // softening alone must not push a peak over the limit.
    const Case cases[] = { { 12.0f, -6.0f, 0.0f }, { 24.0f, -12.0f, 0.0f }, { 12.0f, -1.0f, 0.6f }, { 6.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        auto p = makeClipper ({ c.clip, c.ceiling, c.shape, 1.0f, 0.0f });
        // 997 Hz does not divide 48000, so the samples land on many different phases of the sine
        // and come close to its true peaks.
        const auto output = process (*p, makeSine (rate, 997.0, 1.0f, 48000), { 512 });
        const float ceiling = juce::Decibels::decibelsToGain (c.ceiling);

        // The ceiling glides in from 0 dB over 15 ms; judge after it.
        const int start = 2048;
        // Only channel 0 is measured, from about 43 ms onwards.
        const auto range = output.findMinMax (0, start, output.getNumSamples() - start);
        // There is no tolerance here: overshoot from the downsampling filters has to be held under
        // the ceiling as well.
        EXPECT_LE (range.getEnd(), ceiling) << c.clip << " " << c.ceiling << " " << c.shape;
        EXPECT_GE (range.getStart(), -ceiling) << c.clip << " " << c.ceiling << " " << c.shape;
        // Guards against meeting the limit by simply turning the signal down.
        EXPECT_GT (range.getEnd(), 0.97f * ceiling);
        EXPECT_NEAR (range.getEnd(), -range.getStart(), 0.01f * ceiling);
        // A lower bound only. The first case needs more than 12 - 6 - 0.5 = 5.5 dB.
        EXPECT_GT (p->clipAmountDb.load(), c.clip + c.ceiling - 0.5f);
    }
}

TEST (QuiroClipClipping, SignalBelowTheCeilingPassesWithNoClipAmount)
{
    auto p = makeClipper ({ 0.0f, -0.3f, 0.0f, 1.0f, 0.0f });
    const auto input = makeSine (rate, 440.0, 0.5f, 24000);
    // Starts as a copy of the input and is overwritten through views. 24000 is a multiple of 480,
    // so no view runs past the end.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < output.getNumSamples(); pos += 480)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, pos, 480);
        p->processBlock (view, midi);
        // The amount must be exactly 0 after every block, since a 0.5 peak is about -6 dB and
        // stays under the -0.3 dB ceiling.
        ASSERT_EQ (p->clipAmountDb.load(), 0.0f) << pos;
    }
    // Skips the first 100 ms, then compares peaks in dB.
    const float outPeak = peakOf (output, 4800, 19200);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (outPeak), juce::Decibels::gainToDecibels (0.5f), 0.05f);
}

TEST (QuiroClipClipping, WithNothingToClipTheWetPathIsJuceOversamplingUpAndDown)
{
    auto p = makeClipper ({ 0.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    auto input = makeMusicSignal (rate, 24000);
    // Halved to keep the signal under the 0 dB ceiling. Below it the clipping stage must return
    // samples unchanged to the last bit, or the match with plain oversampling breaks.
    input.applyGain (0.5f);
    const std::vector<int> sizes { 512, 100, 1, 333 };
    const auto output = process (*p, input, sizes);

    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
    // 512 is the largest entry in sizes, so no block exceeds what the reference was prepared for.
    reference.initProcessing (512);
    juce::AudioBuffer<float> expected (input);
    // Flushing denormals changes the low bits of decaying filter states, so a bitwise match needs
    // it on the reference side too.
    juce::ScopedNoDenormals noDenormals;
    // Walks the size list cyclically, giving block starts at 0, 512, 612, 613, 946 and so on, with
    // the last block cut to what remains.
    for (std::size_t k = 0, pos = 0; pos < (std::size_t) expected.getNumSamples(); ++k)
    {
        const auto n = std::min ((std::size_t) sizes[k % sizes.size()], (std::size_t) expected.getNumSamples() - pos);
        // The sub-block refers to the memory of expected, so the down step writes its result
        // straight back there.
        auto block = juce::dsp::AudioBlock<float> (expected).getSubBlock (pos, n);
        reference.processSamplesUp (block);
        reference.processSamplesDown (block);
        pos += n;
    }
    expectBitwiseEqual (output, expected, "round trip");
}

TEST (QuiroClipClipping, CharacterCompensationSettlesWithinItsBounds)
{
    // 10 to the power 0.2 is about 1.585, a boost of 4 dB. Compensation may only raise the level,
    // so its range is 1 to this value.
    const float maximum = std::pow (10.0f, 0.2f);
    // 0.01 is one step above fully hard, the smallest shape that can be set.
    for (float shape : { 0.01f, 0.3f, 0.6f, 1.0f })
    {
        for (float clip : { 3.0f, 12.0f, 24.0f })
        {
            auto p = makeClipper ({ clip, -1.0f, shape, 1.0f, 0.0f });
            const auto input = makeSine (rate, 220.0, 0.9f, 48000 * 3);
            juce::AudioBuffer<float> block (2, 480);
            juce::MidiBuffer midi;
            for (int pos = 0; pos < input.getNumSamples(); pos += 480)
            {
                // Refilled every time because processBlock overwrites the block with its output.
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input, ch, pos, 480);
                p->processBlock (block, midi);
                // Checked after each block, so a brief excursion while the gain settles fails as
                // well as a wrong final value.
                ASSERT_GE (p->getCompensationGain(), 1.0f);
                ASSERT_LE (p->getCompensationGain(), maximum);
                ASSERT_TRUE (std::isfinite (block.getSample (0, 0)));
            }
            // With full shape and little clip, softening takes more loudness than the drive
            // restores, so the gain has to rise by at least about 0.4 dB. The other settings are
            // held only to the bounds.
            if (shape >= 1.0f && clip <= 3.0f)
            {
                EXPECT_GT (p->getCompensationGain(), 1.05f) << "a fully softened sine has lost loudness";
            }
        }
    }
}

TEST (QuiroClipClipping, HardShapeLeavesTheCompensationFrozen)
{
    auto p = makeClipper ({ 12.0f, -1.0f, 0.0f, 1.0f, 0.0f });
    const auto input = makeSine (rate, 220.0, 0.9f, 48000);
    process (*p, input, { 512 });
    // Exactly 1: with shape at 0 even heavy clipping must not move the compensation.
    EXPECT_EQ (p->getCompensationGain(), 1.0f);

    // Character raises it; going back to hard holds it where it was.
    setParameter (*p, "shape", 1.0f);
    // The same processor goes on, so its gain state carries over between the three runs.
    process (*p, input, { 512 });
    const float reached = p->getCompensationGain();
    EXPECT_GT (reached, 1.0f);
    setParameter (*p, "shape", 0.0f);
    process (*p, input, { 512 });
    // Exact equality means that not one block of the third run may move the gain, including those
    // right after the switch.
    EXPECT_EQ (p->getCompensationGain(), reached);
}

//==============================================================================
TEST (QuiroClipMeters, RiseAndFallWithTheirTimeConstants)
{
    auto p = makeClipper ({ 0.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    const int block = 480; // 10 ms
    // Block length in seconds, 480 / 48000. The meter formulas below advance by this much per
    // block.
    const float dt = 0.01f;
    juce::AudioBuffer<float> full (2, block);
    full.clear();
    // A single full-scale sample, so the meter has to follow the block's peak and not its average.
    full.setSample (0, 100, 1.0f); // a 0 dB peak
    juce::AudioBuffer<float> quiet (2, block);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> work (full);
    p->processBlock (work, midi);
    const float afterRise = p->inputLevelDb.load();
    // One step from -60 towards 0 with a time constant of 0.08 s: -60 * exp(-0.125) is about
    // -52.95 dB.
    EXPECT_NEAR (afterRise, -60.0f * std::exp (-dt / 0.08f), 1.0e-3f);

    for (int k = 0; k < 39; ++k)
    {
        // Copied afresh because the previous call replaced the contents with processed audio.
        work.makeCopyOf (full);
        p->processBlock (work, midi);
    }
    // Forty blocks in all, or 0.4 s: -60 * exp(-5) is about -0.40 dB, the same as one long step
    // would give.
    EXPECT_NEAR (p->inputLevelDb.load(), -60.0f * std::exp (-40.0f * dt / 0.08f), 1.0e-3f);
    // The output gets a loose bound because the filters spread out a one-sample peak.
    EXPECT_GT (p->outputLevelDb.load(), -10.0f);

    const float top = p->inputLevelDb.load();
    for (int k = 0; k < 50; ++k)
    {
        // Cleared each time, since the call can write delayed signal into the buffer and the next
        // block would then not be silent.
        quiet.clear();
        p->processBlock (quiet, midi);
    }
    // Silence reads -60 dB; the state falls towards it with 0.65 s.
    const float expected = -60.0f + (top + 60.0f) * std::exp (-50.0f * dt / 0.65f);
    // From about -0.40 dB, 0.5 s of falling gives -60 + 59.6 * exp(-0.769), about -32.4 dB.
    EXPECT_NEAR (p->inputLevelDb.load(), expected, 0.02f);
    EXPECT_LT (p->outputLevelDb.load(), -20.0f);

    // The arguments are elapsed seconds, current level and target. A target above the current
    // level uses 0.08 s and one below uses 0.65 s, so the two calls give about -52.95 and -0.92
    // dB.
    EXPECT_FLOAT_EQ (QuiroClipProcessor::smoothMeterLevel (0.01f, -60.0f, 0.0f), -60.0f * std::exp (-0.125f));
    EXPECT_FLOAT_EQ (QuiroClipProcessor::smoothMeterLevel (0.01f, 0.0f, -60.0f), -60.0f * (1.0f - std::exp (-0.01f / 0.65f)));
}

TEST (QuiroClipMeters, ClipHoldKeepsAPeakForTwoSecondsThenFallsTwoAndAHalfDbPerSecond)
{
    auto p = makeClipper ({ 6.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    const int block = 480; // 10 ms
    juce::MidiBuffer midi;

    // Let the drive glide settle on silence, then one burst block.
    juce::AudioBuffer<float> work (2, block);
    for (int k = 0; k < 5; ++k)
    {
        work.clear();
        p->processBlock (work, midi);
    }
    // Silence leaves the hold at exactly 0, so the burst below is the only source of the held
    // value.
    EXPECT_EQ (p->clipAmountDb.load(), 0.0f);

    auto burst = makeSine (rate, 1000.0, 1.0f, block);
    p->processBlock (burst, midi);
    const float held = p->clipAmountDb.load();
    // A full-scale sine driven by 6 dB against a 0 dB ceiling goes over by about 6 dB.
    EXPECT_NEAR (held, 6.0f, 0.25f);

    for (int k = 1; k <= 199; ++k) // 1.99 s of silence
    {
        work.clear();
        p->processBlock (work, midi);
        // Exact equality: during the hold the value must not creep down at all.
        ASSERT_EQ (p->clipAmountDb.load(), held) << k;
    }
    for (int k = 0; k < 101; ++k) // to 3.0 s: about one second of falling
    {
        work.clear();
        p->processBlock (work, midi);
    }
    // 199 + 101 blocks make 3.0 s, so 2 s of hold and 1 s of falling leave about 3.5 dB. The
    // tolerance is little more than one block's fall of 0.025 dB.
    EXPECT_NEAR (p->clipAmountDb.load(), held - 2.5f, 0.03f);

    // Another 3 s is more than the 1.4 s needed to fall from 3.5 dB, so the value must stop at
    // exactly 0 and not go negative.
    for (int k = 0; k < 300; ++k)
    {
        work.clear();
        p->processBlock (work, midi);
    }
    EXPECT_EQ (p->clipAmountDb.load(), 0.0f);
}

//==============================================================================
TEST (QuiroClipMonitor, DecimationFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int decimation;
    };
    // The values fit the sample rate divided by 4000 and rounded, with a floor of 1: 44100 gives
    // 11.025, hence 11, and 1000 gives 0.25, hence 1. Without the floor the lowest rate would give
    // a step of 0.
    const Case cases[] = { { 44100.0, 11 }, { 48000.0, 12 }, { 96000.0, 24 }, { 192000.0, 48 }, { 4000.0, 1 }, { 3000.0, 1 }, { 1000.0, 1 } };

    for (const auto& c : cases)
    {
        auto p = makeClipper ({}, c.rate, 500);
        // Without this flag the ring stays still and the count would remain 0.
        p->monitorActive = true;
        // Neither block size is a multiple of 12, so the position within a step has to carry over
        // between blocks. At 48 kHz the total is 5000 / 12 = 416 whole points; restarting in each
        // block would lose some.
        process (*p, makeNoise (5000, 0.5f), { 500, 77 });
        EXPECT_EQ (p->monitor.writeCount.load(), 5000 / c.decimation) << c.rate;
    }
}

TEST (QuiroClipMonitor, RingMovesOnlyWhileTheEditorFlagIsSet)
{
    auto p = makeClipper ({ 12.0f, -12.0f, 0.0f, 1.0f, 0.0f });
    const auto loud = makeSine (rate, 100.0, 2.0f, 4800);

    // This run comes before the flag is set and must leave no trace in the count.
    process (*p, loud, { 480 });
    EXPECT_EQ (p->monitor.writeCount.load(), 0);

    p->monitorActive = true;
    process (*p, loud, { 480 });
    const int written = p->monitor.writeCount.load();
    // 4800 samples at one point per 12 give 400, so nothing from the first run is included.
    EXPECT_EQ (written, 4800 / 12);

    bool anyClip = false;
    float largest = 0.0f;
    // Searches the whole ring, so the test does not depend on where the writer stopped.
    for (int i = 0; i < ClipMonitor::size; ++i)
    {
        anyClip = anyClip || p->monitor.clipFlags[(size_t) i].load();
        largest = std::max (largest, std::abs (p->monitor.peaks[(size_t) i].load()));
    }
    EXPECT_TRUE (anyClip);
    EXPECT_FLOAT_EQ (largest, 1.35f); // 2.0 over a -12 dB ceiling, clamped

    p->monitorActive = false;
    process (*p, loud, { 480 });
    EXPECT_EQ (p->monitor.writeCount.load(), written);

    // Preparing again must empty the ring and restart its count. Slot 5 is read as a sample of the
    // contents.
    p->prepareToPlay (rate, 512);
    EXPECT_EQ (p->monitor.writeCount.load(), 0);
    EXPECT_EQ (p->monitor.peaks[5].load(), 0.0f);
    EXPECT_FALSE (p->monitor.clipFlags[5].load());
}

//==============================================================================
TEST (QuiroClipBypass, BypassedOutputIsTheInputDelayedByTheLatency)
{
    // Clip, shape and 3 dB of output gain are all set, and none of them may touch the bypassed
    // signal.
    auto p = makeClipper ({ 18.0f, -6.0f, 0.4f, 1.0f, 3.0f });
    const int latency = p->getLatencySamples();
    ASSERT_GT (latency, 0);
    const auto input = makeNoise (10000, 1.0f);
    // The list holds an empty block, which must not move the delay. The final true selects the
    // bypassed route.
    const auto output = process (*p, input, { 512, 3, 0, 200 }, true);

    // Compared from the very first sample, so bypass may not start with a ramp or a fade.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency)) << i;
}

TEST (QuiroClipBypass, SwitchingBypassKeepsTheDelayedSignalContinuous)
{
    // With mix 0 the processed output is the delayed input too, so the whole
    // output must be one seamless delayed copy across both switches.
    auto p = makeClipper ({ 12.0f, -3.0f, 0.0f, 0.0f, 0.0f });
    const int latency = p->getLatencySamples();
    const auto input = makeNoise (6000, 1.0f);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    // Twelve blocks in the pattern processed, bypassed, bypassed, processed. The route changes at
    // samples 500, 1500, 2500 and so on, in both directions.
    for (int pos = 0, k = 0; pos < output.getNumSamples(); pos += 500, ++k)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, pos, 500);
        if (k % 4 == 1 || k % 4 == 2)
            p->processBlockBypassed (view, midi);
        else
            p->processBlock (view, midi);
    }
    // No error is allowed, so both routes must read and write the same delay line. Starting at
    // latency keeps the input index from going negative.
    EXPECT_EQ (alignmentError (input, output, latency, latency, output.getNumSamples()), 0.0f);
}

TEST (QuiroClipBypass, WetPathRecoversCleanlyAfterBypass)
{
    const auto input = makeSine (rate, 200.0, 0.5f, 48000);
    auto p = makeClipper ({ 0.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    const int latency = p->getLatencySamples();
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int pos = 0, k = 0; pos < output.getNumSamples(); pos += 480, ++k)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, pos, 480);
        // Blocks 40 to 59 are bypassed, which is samples 19200 to 28799, or 0.2 s.
        if (k >= 40 && k < 60)
            p->processBlockBypassed (view, midi);
        else
            p->processBlock (view, midi);
    }
    // The wet path is aligned from the very first sample after bypass: the
    // oversampling filters kept running, so nothing drops out.
    EXPECT_LT (alignmentError (input, output, latency, 60 * 480, output.getNumSamples()), 2.0e-3f);
}

//==============================================================================
TEST (QuiroClipBlocks, OversizedBlocksAllocateNothingAndMatchAProcessorPreparedForThem)
{
    for (float shape : { 0.0f, 0.6f })
    {
        const Settings settings { 12.0f, -2.0f, shape, 0.8f, -1.0f };
        const auto input = makeMusicSignal (rate, 12000);
        // Prepared for 64 samples but sent up to 4096, so it has to cope with long blocks using
        // only the memory it set up in advance.
        auto small = makeClipper (settings, rate, 64);
        small->monitorActive = true;
        auto large = makeClipper (settings, rate, 4096);
        large->monitorActive = true;

        // Mixes sizes above, at and below 64. After one round of 8161 samples the list starts
        // again, and the last block is cut to the 774 samples left.
        const std::vector<int> sizes { 3000, 64, 1, 4096, 1000 };
        juce::AudioBuffer<float> viaSmall (input), viaLarge (input);
        juce::MidiBuffer midi;
        int pos = 0;
        for (std::size_t k = 0; pos < input.getNumSamples(); ++k)
        {
            const int n = std::min (sizes[k % sizes.size()], input.getNumSamples() - pos);
            juce::AudioBuffer<float> a (viaSmall.getArrayOfWritePointers(), 2, pos, n);
            juce::AudioBuffer<float> b (viaLarge.getArrayOfWritePointers(), 2, pos, n);
            {
                // The scope surrounds only the small processor's call; the views are built before
                // it, so they are not counted.
                AllocationCounter::Scope scope;
                small->processBlock (a, midi);
                EXPECT_EQ (scope.count(), 0u) << n;
            }
            large->processBlock (b, midi);
            // Meters are compared after each block, so if the small processor divides a long
            // block, the division must not show in their timing.
            EXPECT_EQ (small->clipAmountDb.load(), large->clipAmountDb.load());
            EXPECT_EQ (small->inputLevelDb.load(), large->inputLevelDb.load());
            EXPECT_EQ (small->outputLevelDb.load(), large->outputLevelDb.load());
            pos += n;
        }
        expectBitwiseEqual (viaSmall, viaLarge, "oversized");
        EXPECT_EQ (small->monitor.writeCount.load(), large->monitor.writeCount.load());
    }
}

TEST (QuiroClipBlocks, ZeroLengthBlocksChangeNothing)
{
    const Settings settings { 9.0f, -1.0f, 0.5f, 0.7f, 0.0f };
    const auto input = makeMusicSignal (rate, 9600);
    auto withEmpty = makeClipper (settings);
    auto reference = makeClipper (settings);

    juce::AudioBuffer<float> a (input), b (input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < input.getNumSamples(); pos += 480)
    {
        juce::AudioBuffer<float> viewA (a.getArrayOfWritePointers(), 2, pos, 480);
        juce::AudioBuffer<float> viewB (b.getArrayOfWritePointers(), 2, pos, 480);
        withEmpty->processBlock (viewA, midi);
        reference->processBlock (viewB, midi);

        const float in = withEmpty->inputLevelDb.load(), out = withEmpty->outputLevelDb.load(), held = withEmpty->clipAmountDb.load();
        juce::AudioBuffer<float> empty (a.getArrayOfWritePointers(), 2, 0, 0);
        // Both routes get the empty block, since each has its own way into the shared state.
        withEmpty->processBlock (empty, midi);
        withEmpty->processBlockBypassed (empty, midi);
        ASSERT_EQ (withEmpty->inputLevelDb.load(), in);
        ASSERT_EQ (withEmpty->outputLevelDb.load(), out);
        ASSERT_EQ (withEmpty->clipAmountDb.load(), held);
    }
    // The audio must match as well: a glide or delay that advanced on an empty block would alter
    // the samples after it.
    expectBitwiseEqual (a, b, "zero-length");
}

TEST (QuiroClipBlocks, NonFiniteInputIsTakenAsSilence)
{
    // A processor fed a bad sample must from then on behave exactly like one
    // fed silence in its place: nothing keeps the poison.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };
    // The last bad value, 3.0e38, is finite but close to the float limit of about 3.4e38. A drive
    // of 10 dB, about 3.16 times, would overflow it to infinity, so it has to be treated like the
    // others.
    for (float shape : { 0.0f, 0.7f })
    {
        for (float value : bad)
        {
            const Settings settings { 10.0f, -2.0f, shape, 0.6f, 0.0f };
            auto poisoned = makeClipper (settings);
            auto clean = makeClipper (settings);
            poisoned->monitorActive = true;
            clean->monitorActive = true;

            auto input = makeMusicSignal (rate, 9600);
            auto cleanInput (input);
            // One bad sample per channel at different times. Matching the other processor shows
            // that only that sample is silenced, not its block or the other channel.
            input.setSample (0, 1234, value);
            cleanInput.setSample (0, 1234, 0.0f);
            input.setSample (1, 5000, value);
            cleanInput.setSample (1, 5000, 0.0f);

            const auto a = process (*poisoned, input, { 480 });
            const auto b = process (*clean, cleanInput, { 480 });
            expectBitwiseEqual (a, b, "non-finite");
            EXPECT_EQ (poisoned->inputLevelDb.load(), clean->inputLevelDb.load());
            EXPECT_EQ (poisoned->outputLevelDb.load(), clean->outputLevelDb.load());
            EXPECT_EQ (poisoned->clipAmountDb.load(), clean->clipAmountDb.load());
            EXPECT_EQ (poisoned->getCompensationGain(), clean->getCompensationGain());
            // Two silent outputs would also match, so the tail has to contain signal.
            EXPECT_GT (peakOf (a, 8000, 1600), 1.0e-3f);

            // The bypassed route gets the same bad samples and must not let NaN or infinity
            // through.
            const auto bypassed = process (*poisoned, input, { 480 }, true);
            for (int i = 0; i < bypassed.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (bypassed.getSample (0, i)) && std::isfinite (bypassed.getSample (1, i))) << i;
        }
    }
}

TEST (QuiroClipBlocks, MonoLayoutProcesses)
{
    QuiroClipProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout has to change before prepareToPlay, which sets up processing for the channel
    // count in force.
    ASSERT_TRUE (p.setBusesLayout (mono));
    setParameter (p, "mix", 0.0f);
    p.prepareToPlay (rate, 256);
    const int latency = p.getLatencySamples();

    // The noise is made first and its channel 0 copied into a one-channel buffer, so buffer and
    // layout agree.
    auto input = makeNoise (2000, 0.8f);
    juce::AudioBuffer<float> monoInput (1, 2000);
    monoInput.copyFrom (0, 0, input, 0, 0, 2000);
    const auto output = process (p, monoInput, { 256 });
    EXPECT_EQ (alignmentError (monoInput, output, latency, latency, 2000), 0.0f);
}

TEST (QuiroClipBlocks, BuffersWithFewerChannelsThanPreparedAreSafe)
{
    // Prepared in the default stereo layout and then given one-channel buffers. Mix at 0 makes the
    // expected output the delayed input, although clip and shape are set.
    auto p = makeClipper ({ 12.0f, -3.0f, 0.5f, 0.0f, 0.0f });
    const int latency = p->getLatencySamples();
    const auto input = makeNoise (3000, 0.8f);
    juce::AudioBuffer<float> monoInput (1, 3000);
    monoInput.copyFrom (0, 0, input, 0, 0, 3000);
    const auto output = process (*p, monoInput, { 512, 100 });
    EXPECT_EQ (alignmentError (monoInput, output, latency, latency, 3000), 0.0f);
}

TEST (QuiroClipBlocks, BadRawParameterValuesAreClampedToTheirRanges)
{
    // A host could hand over NaN or out-of-range values; the audio thread
    // reads NaN as the parameter's default and clamps the rest.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bad = makeClipper ({});
    // Holds what the raw values below should turn into: 1000 becomes 24, -5 becomes 0, 3 becomes
    // 1, and the two NaN entries become the defaults -0.3 and 0.
    auto reference = makeClipper ({ 24.0f, -0.3f, 0.0f, 1.0f, 0.0f });
    const std::pair<const char*, float> rawValues[] = { { "clip", 1000.0f }, { "ceiling", nan }, { "shape", -5.0f }, { "mix", 3.0f }, { "output", nan } };
    // Stores straight into the parameter's atomic, past the range handling of the normal setters,
    // so only the reading side can correct the value.
    for (const auto& [id, value] : rawValues)
        bad->parameters.getRawParameterValue (id)->store (value);

    const auto input = makeMusicSignal (rate, 4800);
    // The match must hold from the first sample, although one processor was prepared with clip at
    // 0 and the other at 24. The starting point that prepareToPlay gives the glides must therefore
    // not depend on the clip setting.
    expectBitwiseEqual (process (*bad, input, { 480 }), process (*reference, input, { 480 }), "bad parameters");
}
