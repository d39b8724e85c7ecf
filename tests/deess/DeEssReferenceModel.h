/*
 * Computes a de-esser's expected output in plain scalar code. Call prepare first to clear the
 * history and settle the smoothers, then processBlock, which overwrites the buffer in place. For
 * each sample, a detector pools band and voice energy over the channels into one reduction in dB,
 * and a second pass applies that gain to each channel's delayed signal. Filter states, envelopes
 * and smoothers carry over between blocks, so a result depends on all the calls since prepare.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace deesstest
{
struct ModelSettings
{
    float threshold = -12.0f, range = 6.0f, low = 4500.0f, high = 11000.0f, output = 0.0f;
    bool split = true, lookahead = false, audition = false, bypass = false;
};

// The de-esser written out step by step, one sample and one channel at a
// time, to check the processor's loop against. silenceGivesNoReduction adds
// the one departure: no target while the sibilance band sits at the floor.
struct DeEssModel
{
    bool silenceGivesNoReduction = true;

    double fs = 48000.0;
    int channels = 2;
    // Slots 0 to 5 filter the undelayed input for detection, 6 to 9 the delayed audio. Sharing
    // slots would mix the two histories.
    std::array<std::array<double, 10>, 2> s{};
    std::array<std::array<double, 10>, 2> c{};
    std::array<std::vector<float>, 2> delay{std::vector<float> (4096), std::vector<float> (4096)};
    int writeIndex = 0;
    juce::SmoothedValue<float> thr, rng, out, active, aud, comp;
    float bandEnv = 0, lowEnv = 0, avgBandDb = 0, redEnv = 0, widePow = 0, splitPow = 0;
    float blockMaxReduction = 0;

    static float gainFactor (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
    static float dbOf (float env) { return env > 0.0f ? std::max (20.0f * std::log10 (env), -100.0f) : -100.0f; }

    void prepare (double rate, int numChannels, const ModelSettings& p)
    {
        fs = rate;
        channels = numChannels;
        for (auto& ch : s)
            ch.fill (0.0);
        for (auto& d : delay)
            std::fill (d.begin(), d.end(), 0.0f);
        writeIndex = 0;
        bandEnv = lowEnv = avgBandDb = redEnv = widePow = splitPow = 0;
        thr.reset ((int) std::floor (0.025 * fs));
        rng.reset ((int) std::floor (0.025 * fs));
        out.reset ((int) std::floor (0.025 * fs));
        active.reset ((int) std::floor (0.01 * fs));
        aud.reset ((int) std::floor (0.01 * fs));
        comp.reset ((int) std::floor (0.35 * fs));
        thr.setCurrentAndTargetValue (p.threshold);
        rng.setCurrentAndTargetValue (p.range);
        out.setCurrentAndTargetValue (gainFactor (p.output));
        active.setCurrentAndTargetValue (p.bypass ? 0.0f : 1.0f);
        aud.setCurrentAndTargetValue (p.audition ? 1.0f : 0.0f);
        comp.setCurrentAndTargetValue (1.0f);
    }

    // 5 ms in whole samples, 240 at 48 kHz. The result must stay below the delay length of 4096 or
    // the read index wraps onto the wrong sample.
    int lookaheadSamples (const ModelSettings& p) const { return p.lookahead ? (int) std::round (fs * 0.005) : 0; }

    static double lowPass (double& state, double coefficient, double in)
    {
        state += (in - state) * coefficient;
        return state;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, const ModelSettings& p)
    {
        // Keeps the upper corner at least 8% above the lower one: with both set to 5000 Hz it
        // becomes 5400.
        const float fHigh = std::max (1.08f * p.low, p.high);
        const auto coefficient = [this] (double f)
        { return 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * f / fs); };
        for (auto& ch : c)
        {
            ch[0] = ch[1] = ch[6] = ch[7] = coefficient (p.low);
            ch[2] = ch[3] = ch[8] = ch[9] = coefficient (fHigh);
            ch[4] = ch[5] = coefficient (2000.0);
        }

        thr.setTargetValue (p.threshold);
        rng.setTargetValue (p.range);
        out.setTargetValue (gainFactor (p.output));
        active.setTargetValue (p.bypass ? 0.0f : 1.0f);
        aud.setTargetValue (p.audition ? 1.0f : 0.0f);
        const int L = lookaheadSamples (p);
        blockMaxReduction = 0;

        const auto f = (float) fs;
        const float a = std::exp (-1.0f / (f * 0.0012f));
        const float r = std::exp (-1.0f / (f * 0.055f));
        const float ga = std::exp (-1.0f / (f * 0.00065f));
        const float k = 1.0f - std::exp (-1.0f / (f * 0.5f));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double bandSum = 0, voiceSum = 0;
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& st = s[(size_t) ch];
                auto& co = c[(size_t) ch];
                const double x = buffer.getSample (ch, i);
                const double lp = lowPass (st[1], co[1], lowPass (st[0], co[0], x));
                const double band = lowPass (st[3], co[3], lowPass (st[2], co[2], x - lp));
                const double voice = lowPass (st[5], co[5], lowPass (st[4], co[4], x));
                bandSum += band * band;
                voiceSum += voice * voice;
            }

            // In silence the 1e-14 leaves an RMS of 1e-7, about -140 dB, which dbOf still lifts to
            // its -100 floor.
            const double bandRms = std::sqrt (bandSum / channels + 1e-14);
            const double voiceRms = std::sqrt (voiceSum / channels + 1e-14);
            bandEnv += ((float) bandRms - bandEnv) * ((float) bandRms > bandEnv ? 1.0f - a : 1.0f - r);
            lowEnv += ((float) voiceRms - lowEnv) * ((float) voiceRms > lowEnv ? 0.45f * (1.0f - a) : 0.35f * (1.0f - r));

            const float bandDb = dbOf (bandEnv);
            const float lowDb = dbOf (lowEnv);
            // Taken before the average moves, so a jump counts in full: a steady level stepping up
            // 10 dB gives a rise of 10 now and 8.8 on the next sample.
            const float rise = std::max (bandDb - avgBandDb, 0.0f);
            avgBandDb = 0.88f * avgBandDb + 0.12f * bandDb;
            const float tilt = juce::jlimit (-6.0f, 3.0f, 0.16f * (bandDb + 30.0f));
            const float score = 1.8f * rise + (bandDb - lowDb) + tilt;

            const float excess = score - thr.getNextValue();
            float target = 0.0f;
            // The range smoother steps only while excess is positive, so a new range can take
            // longer than its 25 ms ramp to arrive.
            if (excess > 0.0f)
                target = std::min (0.72f * excess, rng.getNextValue());
            // In lasting silence both levels are -100, rise is 0 and tilt clamps to -6, so score
            // is -6. Against a threshold of -12 that leaves an excess of 6, which would ask for
            // 4.32 dB of reduction.
            if (silenceGivesNoReduction && bandDb <= -100.0f)
                target = 0.0f;

            const float gr = std::exp (-1.0f / (f * (target > 3.0f ? 0.04f : 0.025f)));
            redEnv += (target - redEnv) * (target > redEnv ? 1.0f - ga : 1.0f - gr);
            blockMaxReduction = std::max (blockMaxReduction, redEnv);
            const float gain = std::pow (10.0f, -redEnv / 20.0f);
            const float G = out.getNextValue(), P = active.getNextValue(), A = aud.getNextValue();

            for (int ch = 0; ch < channels; ++ch)
            {
                auto& st = s[(size_t) ch];
                auto& co = c[(size_t) ch];
                auto& d = delay[(size_t) ch];
                // The write must precede the read, because with L at 0 both use the same slot.
                // Adding 4096 keeps the index from going negative: position 10 with L at 240 reads
                // slot 3866.
                d[(size_t) writeIndex] = buffer.getSample (ch, i);
                const float xd = d[(size_t) ((writeIndex - L + 4096) % 4096)];
                const double lp = lowPass (st[7], co[7], lowPass (st[6], co[6], xd));
                const double b = lowPass (st[9], co[9], lowPass (st[8], co[8], xd - lp));
                const auto split = (float) (xd + (gain - 1.0f) * b);
                const float wide = xd * gain;
                splitPow += (split * split - splitPow) * k;
                widePow += (wide * wide - widePow) * k;
                // Matches the wide mode's average power to the split mode's, within about -3 to +6
                // dB. Both averages are shared, so they advance once per channel. Each changed
                // target restarts the 0.35 s ramp from the current value.
                comp.setTargetValue (juce::jlimit (std::pow (10.0f, -0.15f), std::pow (10.0f, 0.3f), std::sqrt ((splitPow + 1e-8f) / (widePow + 1e-8f))));
                float y = p.split ? split : wide * comp.getCurrentValue();
                // Bypass fades to the delayed input, so timing holds while switching, and the
                // output gain still applies.
                y = (xd + (y - xd) * P) * G;
                // With A at 1 the y terms cancel, leaving the band at twice its level whatever the
                // bypass state.
                const float o = y + (2.0f * (float) b * G - y) * A;
                buffer.setSample (ch, i, std::isfinite (o) ? o : 0.0f);
            }

            writeIndex = (writeIndex + 1) % 4096;
            // Stepped after the channel loop so that all channels of a sample use the same
            // compensation value.
            comp.getNextValue();
        }
    }
};
} // namespace deesstest
