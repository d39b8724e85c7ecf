// The processor's block loop is restructured for speed; this checks it against
// a plain per-sample reading of the algorithm, with every constant written out.
#include "QuiroCompProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace
{
// Settings in real units: dB, milliseconds, Hz and a plain ratio. The field order matters, because
// read() and the test's base fill this struct by position.
struct P
{
    float thr, ratio, att, rel, makeup, mix, trim;
    bool autoR, opto, warm;
    float character;
    bool limit;
    float schpf;
};

// Converts each real-unit value to the 0 to 1 scale before setting it. Booleans reach the lambda
// as 0 or 1.
void apply (QuiroCompProcessor& p, const P& v)
{
    auto set = [&] (const char* id, float x)
    { auto* q = p.parameters.getParameter (id); q->setValueNotifyingHost (q->convertTo0to1 (x)); };
    set ("threshold", v.thr);
    set ("ratio", v.ratio);
    set ("attack", v.att);
    set ("release", v.rel);
    set ("makeup", v.makeup);
    set ("mix", v.mix);
    set ("trim", v.trim);
    set ("auto", v.autoR);
    set ("mode", v.opto);
    set ("warm", v.warm);
    set ("character", v.character);
    set ("limit", v.limit);
    set ("schpf", v.schpf);
}

// Reads the settings back once the parameters have taken them. The reference is fed these values
// and not the requested ones, so a parameter that rounds or clamps its input does not show up as a
// difference in the audio.
P read (QuiroCompProcessor& p)
{
    auto r = [&] (const char* id)
    { return p.parameters.getRawParameterValue (id)->load(); };
    return {r ("threshold"), r ("ratio"), r ("attack"), r ("release"), r ("makeup"), r ("mix"), r ("trim"), r ("auto") > 0.5f, r ("mode") > 0.5f, r ("warm") > 0.5f, r ("character"), r ("limit") > 0.5f, r ("schpf")};
}

struct Ref
{
    float fs = 44100;
    juce::SmoothedValue<float> mixR, gainR, amtR, compR, cutR;
    // env is the gain change in dB, positive for reduction and negative for boost; applied is the
    // linear gain that trails it. Each array has one slot for the first channel and one shared by
    // any later channels.
    float env = 0, applied = 1, warm[2]{}, det[2]{}, pin[2]{}, pout[2]{};
    // inL, outL and gr get their values at the end of process(), so read them only after a block
    // has run.
    float inRms = -60, outRms = -60, inM = -60, outM = -60, redM = 0, inL, outL, gr, clip;

    void prepare (double sr, const P& v)
    {
        fs = (float) sr;
        mixR.reset (sr, 0.02);
        gainR.reset (sr, 0.02);
        amtR.reset (sr, 0.04);
        compR.reset (sr, 0.5);
        cutR.reset (sr, 0.03);
        // Mix and cutoff start at their targets, while the gain ramps from unity and the
        // saturation amount from zero. At 48 kHz the gain ramp lasts 960 samples.
        mixR.setCurrentAndTargetValue (v.mix);
        gainR.setCurrentAndTargetValue (1);
        amtR.setCurrentAndTargetValue (0);
        compR.setCurrentAndTargetValue (1);
        cutR.setCurrentAndTargetValue (v.schpf);
        clip = 0;
    }
    // One meter step for a block lasting B seconds. A 512-sample block at 48 kHz is 10.7 ms, so a
    // 15 ms rise covers about 51% of the distance and a 350 ms fall about 3%.
    static float ball (float B, float cur, float tgt, float rise, float fall)
    {
        const float c = std::exp (-B / (tgt > cur ? rise : fall));
        return (1 - c) * tgt + c * cur;
    }
    void process (juce::AudioBuffer<float>& buf, const P& v)
    {
        const int nCh = buf.getNumChannels(), n = buf.getNumSamples();
        juce::AudioBuffer<float> dry (buf);
        amtR.setTargetValue (std::max (v.warm ? 0.5f : 0.0f, v.character));
        mixR.setTargetValue (v.mix);
        gainR.setTargetValue (juce::Decibels::decibelsToGain (v.trim + v.makeup));
        cutR.setTargetValue (v.schpf);
        float detMax = 0, outMax = 0, redMax = 0;
        double inSum = 0, outSum = 0;
        for (int i = 0; i < n; ++i)
        {
            const float fc = cutR.getNextValue();
            // A cutoff of 1 Hz or less turns the detector's high-pass off. At 80 Hz and 48 kHz, a
            // is about 0.0104.
            const float a = fc > 1 ? 1 - std::exp (-juce::MathConstants<float>::twoPi * fc / fs) : 0;
            float p = 0;
            for (int ch = 0; ch < nCh; ++ch)
            {
                const float e = dry.getSample (ch, i);
                float& L = det[std::min (ch, 1)];
                float c;
                if (fc > 1)
                {
                    L += (e - L) * a;
                    c = std::abs (e - L);
                }
                else
                {
                    // Tracking the input while the filter is off means it starts from the latest
                    // sample, not from an old state, when the cutoff ramps back above 1 Hz.
                    L = e;
                    c = std::abs (e);
                }
                // The loudest channel drives one gain for all channels, so the stereo image does
                // not shift.
                p = std::max (p, c);
            }
            for (int ch = 0; ch < nCh; ++ch)
            {
                const float d = dry.getSample (ch, i);
                inSum += (double) d * d;
            }
            detMax = std::max (detMax, p);
            const float level = juce::Decibels::gainToDecibels (p, -90.0f), over = level - v.thr;
            const float slope = 1 - 1 / v.ratio;
            float T = 0;
            // Ratios below 1 boost what lies under the threshold. At ratio 0.5, 20 dB below gives
            // -7 dB, and the 12 dB cap is reached about 34 dB below.
            if (v.ratio >= 1)
            {
                // The knee spans the 6 dB above the threshold. Both branches give 3 * slope at 6
                // dB, so the curve has no step; at ratio 4, 10 dB over gives 5.25 dB.
                if (over > 0 && over < 6)
                    T = slope * over * over / 12;
                else if (over >= 6)
                    T = slope * (over - 3);
            }
            else if (over < 0)
                T = -std::min (12.0f, (1 / v.ratio - 1) * (-over) * 0.35f);
            T = juce::jlimit (-12.0f, 24.0f, T);
            float t = v.rel;
            // Auto release stretches with the distance from the threshold: a 150 ms setting runs
            // from 82.5 ms at the threshold to 270 ms at 24 dB or more away.
            if (v.autoR)
                t = 0.55f * v.rel + (1.8f * v.rel - 0.55f * v.rel) * std::min (1.0f, std::abs (over) / 24);
            if (v.opto)
                t *= 1.35f;
            // Attack replaces the whole release time, so auto and opto have no effect while
            // reduction grows or a boost shrinks.
            if (T > env)
                t = v.att;
            t = std::max (t, 0.1f);
            const float c = std::exp (-1 / (fs * t * 0.001f));
            env = c * env + (1 - c) * T;
            // A second smoothing on the linear gain, with a time constant of about 400 samples at
            // any sample rate.
            applied += (juce::Decibels::decibelsToGain (-env) - applied) * 0.0025f;
            // redMax starts at 0, so a boost shows as no reduction.
            redMax = std::max (redMax, env);
            const float m = mixR.getNextValue(), G = gainR.getNextValue();
            for (int ch = 0; ch < nCh; ++ch)
            {
                const float u = buf.getSample (ch, i), d = dry.getSample (ch, i), y = applied * u;
                // The amount is read here and advanced after the channel loop, so both channels
                // share one value and a ramp's first step takes effect one sample later than for
                // mix and gain.
                const float A = amtR.getCurrentValue();
                float w = y;
                const int k = std::min (ch, 1);
                if (A > 0.0001f)
                {
                    warm[k] += (y - warm[k]) * 0.08f;
                    const float vv = y + (warm[k] - y) * 0.1f * A;
                    const float D = 1 + 1.1f * A;
                    const float shaped = std::tanh (D * vv) / D;
                    const float s = vv + (shaped - vv) * 0.28f * A;
                    const float kk = 1 - std::exp (-1 / (0.75f * fs));
                    pin[k] += (y * y - pin[k]) * kk;
                    pout[k] += (s * s - pout[k]) * kk;
                    // The small offsets keep the ratio at 1 in silence and avoid 0 / 0. The
                    // correction stays within 1.5 dB either way.
                    const float r = juce::jlimit (juce::Decibels::decibelsToGain (-1.5f), juce::Decibels::decibelsToGain (1.5f), std::sqrt ((pin[k] + 1e-7f) / (pout[k] + 1e-7f)));
                    // With two channels, the second one sets the target last, so the shared ramp
                    // follows its ratio.
                    compR.setTargetValue (r);
                    w = s * compR.getCurrentValue();
                }
                // Makeup and trim scale the dry part too, and the limiter comes after both.
                float out = ((1 - m) * d + m * w) * G;
                if (v.limit)
                    out = juce::jlimit (-0.988f, 0.988f, out);
                buf.setSample (ch, i, out);
                outSum += (double) out * out;
                outMax = std::max (outMax, std::abs (out));
            }
            amtR.getNextValue();
            compR.getNextValue();
        }
        // The meters move once per block, so their values depend on the block size and both sides
        // must get the same blocks.
        const float B = (float) n / fs;
        inM = ball (B, inM, juce::Decibels::gainToDecibels (detMax, -60.0f), 0.015f, 0.35f);
        outM = ball (B, outM, juce::Decibels::gainToDecibels (outMax, -60.0f), 0.015f, 0.35f);
        redM = ball (B, redM, redMax, 0.02f, 0.35f);
        inL = inM;
        outL = outM;
        gr = redM;
        const double cnt = std::max (1, nCh * n);
        const float ir = juce::Decibels::gainToDecibels ((float) std::sqrt (inSum / cnt), -60.0f);
        const float orr = juce::Decibels::gainToDecibels ((float) std::sqrt (outSum / cnt), -60.0f);
        const float c = std::exp (-B / 1.5f);
        inRms = c * inRms + (1 - c) * ir;
        outRms = c * outRms + (1 - c) * orr;
        clip = juce::jlimit (-18.0f, 18.0f, inRms - outRms);
    }
};

void runCase (const char* name, std::vector<P> phases, int blockSize, float amp)
{
    QuiroCompProcessor proc;
    Ref ref;
    apply (proc, phases[0]);
    proc.prepareToPlay (48000, 512);
    // The reference must start from the settings the processor was prepared with, since mix and
    // cutoff begin there without a ramp.
    ref.prepare (48000, read (proc));
    std::mt19937 rng (1);
    std::normal_distribution<float> noise (0, 1);
    double worst = 0, worstDisp = 0;
    int total = 0;
    juce::MidiBuffer midi;
    // Nothing is prepared again between phases, so each later phase checks how ramps and filter
    // states carry over a settings change.
    for (auto& ph : phases)
    {
        apply (proc, ph);
        const P v = read (proc);
        for (int b = 0; b < 60; ++b)
        {
            juce::AudioBuffer<float> x (2, blockSize);
            for (int i = 0; i < blockSize; ++i, ++total)
            {
                // The level switches by 20 dB every 9000 samples. A phase of 512-sample blocks is
                // 30720 samples and crosses this several times; three phases of 37-sample blocks
                // total 6660 and stay in the quiet part.
                const float env = (total / 9000) % 2 ? 1.0f : 0.1f;
                x.setSample (0, i, amp * env * (0.6f * std::sin (total * 0.03f) + 0.2f * noise (rng) + 0.1f));
                x.setSample (1, i, amp * env * (0.5f * std::sin (total * 0.017f) + 0.2f * noise (rng)));
            }
            auto y = x;
            proc.processBlock (x, midi);
            ref.process (y, v);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    worst = std::max (worst, (double) std::abs (x.getSample (ch, i) - y.getSample (ch, i)));
            worstDisp = std::max ({worstDisp, (double) std::abs (proc.inputLevelDb.load() - ref.inL), (double) std::abs (proc.outputLevelDb.load() - ref.outL), (double) std::abs (proc.gainReductionDb.load() - ref.gr), (double) std::abs (proc.suggestedClipGainDb.load() - ref.clip)});
        }
    }
    // Samples are compared on the linear scale and the displays in dB, each by the worst
    // difference over all phases.
    EXPECT_LT (worst, 1e-4) << name << ", block " << blockSize;
    EXPECT_LT (worstDisp, 1e-3) << name << ", block " << blockSize;
}
} // namespace

TEST (QuiroCompReference, BlockLoopMatchesThePerSampleAlgorithm)
{
    const P base{-24, 4, 5, 150, 3, 1, 0, false, false, false, 0, false, 0};
    for (int bs : {512, 37, 1})
    {
        P a = base;
        a.character = 0.7f;
        a.autoR = true;
        a.opto = true;
        a.schpf = 80;
        a.mix = 0.6f;
        a.limit = true;
        P b = a;
        // With character at 0, warm alone holds the saturation amount at 0.5, and the low cutoff
        // asks for the detector filter's bypass. The next phase reverses both.
        b.character = 0;
        b.warm = true;
        b.schpf = 0.5f;
        P c = b;
        c.warm = false;
        c.schpf = 30;
        c.mix = 1;
        runCase ("sat+auto+opto+hpf+mix+limit", {a, b, c}, bs, 0.7f);
        P u = base;
        u.thr = -30;
        u.ratio = 0.72f;
        u.autoR = true;
        u.character = 0.3f;
        P u2 = u;
        u2.ratio = 0.5f;
        u2.character = 0.0f;
        u2.schpf = 2;
        runCase ("upward", {u, u2}, bs, 0.05f);
        P h = base;
        // With a -50 dB threshold and ratio 20, a full-scale peak asks for 44.65 dB, which the 24
        // dB limit cuts. Makeup and trim cancel to unity gain.
        h.ratio = 20;
        h.thr = -50;
        h.att = 0.1f;
        h.rel = 20;
        h.makeup = 18;
        h.trim = -18;
        h.schpf = 500;
        runCase ("hard", {h, base}, bs, 1.0f);
        P hot = base;
        // Ratio 1 makes the slope zero, so the saturation is tested without compression. Character
        // 1 already exceeds the 0.5 from warm.
        hot.ratio = 1;
        hot.character = 1;
        hot.warm = true;
        hot.makeup = 12;
        runCase ("hot saturation", {hot}, bs, 1.0f);
    }
}
