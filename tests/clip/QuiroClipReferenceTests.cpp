// The processor's loop is arranged for speed; this checks mono and stereo
// instances against a plain step-by-step reading of the clipper, every
// constant written out, on the same JUCE oversampler and delay line. In
// stereo the character path's one set of energies and compensation smoother
// runs in time order, sample i of every channel before sample i + 1, so that
// the sound does not depend on how the host splits the audio into blocks.
#include "ClipTestHelpers.h"
#include "MusicSignal.h"
#include "QuiroClipKernel.h"
#include "QuiroFastMath.h"
#include "QuiroSimdDispatch.h"

using namespace clipTest;

namespace
{
// Holds the whole state of one clipper instance. Call prepare once, then process for each block in
// order, because filters, ramps and energies carry over from block to block. process works in
// place and leaves its meter readings in inM, outM and clipDb.
struct Ref
{
    std::unique_ptr<juce::dsp::Oversampling<float>> os;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dd{128};
    juce::AudioBuffer<float> dry;
    juce::SmoothedValue<float> drv, ceil, mix, out, comp;
    float hE = 0, sE = 0, coef = 0, held = 0, hold = 0, inM = -60, outM = -60;
    double fs = 0;
    int L = 0;
    void prepare (double r, int N, int C, float mixNow)
    {
        fs = r;
        // The factor 2 is an exponent, so the oversampler runs at four times the host rate; the 4
        // in the two time constants below comes from that. The last argument asks for a
        // whole-sample latency, which an integer delay of the dry path can match.
        os = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) C, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
        os->initProcessing ((size_t) N);
        L = (int) std::round (os->getLatencyInSamples());
        dd.prepare ({r, (juce::uint32) N, (juce::uint32) C});
        dd.setDelay ((float) L);
        dd.reset();
        dry.setSize (C, N);
        for (auto* s : {&drv, &ceil, &mix, &out})
            s->reset (r, 0.015);
        // Drive, ceiling and output ramp from unity to their settings in the first blocks, while
        // mix starts on its setting. The first samples match only if the processor starts the same
        // way.
        drv.setCurrentAndTargetValue (1);
        ceil.setCurrentAndTargetValue (1);
        out.setCurrentAndTargetValue (1);
        mix.setCurrentAndTargetValue (mixNow);
        comp.reset (4 * r, 0.5);
        comp.setCurrentAndTargetValue (1);
        // One-pole coefficient for 0.75 s at the oversampled rate, about 6.9e-6 at 48 kHz. It is
        // applied once per channel and sample, so in stereo the energies settle in half that time.
        coef = 1.0f - std::exp (-1.0f / ((float) r * 0.75f * 4.0f));
    }
    float clipDb = 0;
    void process (juce::AudioBuffer<float>& b, float clip, float ceilingDb, float S, float m, float outDb)
    {
        const int K = b.getNumChannels(), n = b.getNumSamples();
        float Pin = 0, Pout = 0;
        for (int k = 0; k < K; ++k)
            for (int i = 0; i < n; ++i)
            {
                float x = b.getSample (k, i);
                Pin = std::max (Pin, std::abs (x));
                // The dry signal has to be saved here, because downsampling later overwrites b
                // with the wet one. The delay of L samples lines the two up for the mix.
                dry.setSample (k, i, dd.popSample (k));
                dd.pushSample (k, x);
            }
        drv.setTargetValue (juce::Decibels::decibelsToGain (clip));
        ceil.setTargetValue (juce::Decibels::decibelsToGain (ceilingDb));
        mix.setTargetValue (m);
        out.setTargetValue (juce::Decibels::decibelsToGain (outDb));
        juce::dsp::AudioBlock<float> blk (b);
        auto up = os->processSamplesUp (blk);
        // The whole block uses the values the ramps reach at its end. 15 ms is 720 steps at 48
        // kHz, so when clip goes from 9 to 15 dB (gain 2.82 to 5.62), the first 480-sample block
        // uses 4.69 and the next one 5.62.
        drv.skip (n);
        ceil.skip (n);
        const float G = drv.getCurrentValue(), T = ceil.getCurrentValue();
        float E = 0;
        // Time order: sample i of every channel before sample i + 1.
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            for (int k = 0; k < K; ++k)
            {
                float d = G * up.getSample (k, (int) i);
                E = std::max (E, std::abs (d) - T);
                // Scales the ceiling to 1; the lower bound keeps the division finite when the
                // ceiling gain is zero.
                float v = d / std::max (T, 0.0001f);
                float hard = juce::jlimit (-1.0f, 1.0f, v);
                float y;
                // This branch leaves the energies and the compensation alone, so at shape 0 comp
                // stays at 1 for the whole run.
                if (S <= 0.0001f)
                    y = hard;
                else
                {
                    // Shape 0.3 gives p = 6.2, close to a hard clip; shape 1 gives p = 2, where v
                    // = 1 comes out as 0.707.
                    float p = 8 - 6 * S;
                    float soft = v / std::pow (1 + std::pow (std::abs (v), p), 1 / p);
                    float s = hard + (soft - hard) * S;
                    hE += (hard * hard - hE) * coef;
                    sE += (s * s - sE) * coef;
                    // The ratio of RMS levels says how much quieter the blend is than a hard clip.
                    // It is limited to 1 to 1.585 (+4 dB), so it never turns the signal down, and
                    // the 1e-7 terms make it 1 in silence.
                    float R = juce::jlimit (1.0f, std::pow (10.0f, 0.2f), std::sqrt ((hE + 1e-7f) / (sE + 1e-7f)));
                    comp.setTargetValue (R);
                    // Each changed target restarts the ramp, 96000 steps at 48 kHz, and each
                    // channel takes a step of its own, so the order and number of these calls
                    // shape the gain.
                    float c = comp.getNextValue();
                    // The boost fades in between half the ceiling and the ceiling: |v| = 0.75
                    // gives t = 0.5, at shape 1 a boost of 0.325 dB or a gain of 1.038.
                    float t = juce::jlimit (0.0f, 1.0f, (std::abs (v) - 0.5f) * 2.0f);
                    float boost = juce::Decibels::decibelsToGain (S * 0.65f * t);
                    y = boost * c * s;
                }
                up.setSample (k, (int) i, y * T);
            }
        os->processSamplesDown (blk);
        for (int i = 0; i < n; ++i)
        {
            // Stepped once per sample, outside the channel loop; inside it, the ramps would run
            // twice as fast in stereo and the channels would get different gains.
            float mm = mix.getNextValue(), o = out.getNextValue();
            for (int k = 0; k < K; ++k)
            {
                // Compensation, boost and the downsampling filter can carry the wet signal past
                // the ceiling, so it is clamped again. The dry part and the output gain come
                // afterwards and may still exceed T.
                float w = juce::jlimit (-T, T, b.getSample (k, i));
                float y = ((1 - mm) * dry.getSample (k, i) + mm * w) * o;
                b.setSample (k, i, y);
                Pout = std::max (Pout, std::abs (y));
            }
        }
        float dt = (float) n / (float) fs;
        auto lvl = [] (float P)
        { return P <= 0 ? -60.0f : std::max (-60.0f, 20 * std::log10 (P)); };
        inM = QuiroClipProcessor::smoothMeterLevel (dt, inM, lvl (Pin));
        outM = QuiroClipProcessor::smoothMeterLevel (dt, outM, lvl (Pout));
        // The block's peak over the ceiling in decibels: T = 0.708 and a peak of 1.416 give E =
        // 0.708 and A = 6.02 dB.
        float A = E <= 0 ? 0 : std::max (-100.0f, 20 * std::log10 ((T + E) / T));
        if (A >= held)
        {
            // A new maximum is held for two seconds, then falls by 2.5 dB per second, or 0.025 dB
            // per 10 ms block. hold stays at or below zero during the fall, until a block's A
            // reaches held again.
            hold = 2;
            held = A;
        }
        else
        {
            hold -= dt;
            if (hold <= 0)
                held = std::max (0.0f, held - 2.5f * dt);
        }
        clipDb = held;
    }
};
} // namespace
TEST (QuiroClipReference, MonoAndStereoInstancesMatchTheStepByStepClipper)
{
    for (int channels : {1, 2})
        for (float S : {0.0f, 0.3f, 1.0f})
        {
            SCOPED_TRACE ("channels " + std::to_string (channels) + ", shape " + std::to_string (S));
            QuiroClipProcessor p;
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            ASSERT_TRUE (p.setBusesLayout (layout));
            setParameter (p, "clip", 9.0f);
            setParameter (p, "ceiling", -3.0f);
            setParameter (p, "shape", S);
            setParameter (p, "mix", 0.8f);
            setParameter (p, "output", -2.0f);
            p.prepareToPlay (48000, 512);
            Ref r;
            // The settings are read back from the processor, so that both sides work from the very
            // float each parameter holds.
            r.prepare (48000, 512, channels, rawValue (p, "mix"));

            // The two channels differ, so that an exchanged or interleaved
            // channel order would show.
            auto a = makeMusicSignal (48000.0, 48000, channels);
            if (channels == 2)
                a.applyGain (1, 0, 48000, 0.6f);
            juce::AudioBuffer<float> b;
            b.makeCopyOf (a);
            juce::MidiBuffer midi;
            for (int pos = 0; pos < 48000; pos += 480)
            {
                // Block 50, halfway through: the ramps have settled by now, so this checks that
                // they start again from a steady value.
                if (pos == 24000)
                {
                    setParameter (p, "clip", 15.0f);
                    setParameter (p, "output", 1.0f);
                    setParameter (p, "mix", 0.5f);
                }
                // These buffers only refer to the samples of a and b, so both sides write their
                // results back there and the whole signal can be compared after the loop.
                juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), channels, pos, 480), vb (b.getArrayOfWritePointers(), channels, pos, 480);
                p.processBlock (va, midi);
                r.process (vb, rawValue (p, "clip"), rawValue (p, "ceiling"), rawValue (p, "shape"), rawValue (p, "mix"), rawValue (p, "output"));
                ASSERT_EQ (p.inputLevelDb.load(), r.inM) << pos;
                // The processor's soft-curve powers agree with std::pow to a few
                // ulp, which the output peak carries into its meter.
                ASSERT_NEAR (p.outputLevelDb.load(), r.outM, 1.0e-4f) << pos;
                // The overshoot is measured before the soft curve, so no power function enters it
                // and the match can be exact.
                ASSERT_EQ (p.clipAmountDb.load(), r.clipDb) << pos;
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                int mism = 0;
                float maxd = 0;
                for (int i = 0; i < 48000; ++i)
                {
                    float d = std::abs (a.getSample (ch, i) - b.getSample (ch, i));
                    if (d > 0)
                        ++mism;
                    maxd = std::max (maxd, d);
                }
                EXPECT_LE (maxd, 1.0e-6f) << "channel " << ch << ", " << mism << " samples differ";
            }
            // Compares the smoother's final state, which would show a differing number or order of
            // compensation steps.
            EXPECT_FLOAT_EQ (p.getCompensationGain(), r.comp.getCurrentValue());
        }
}

// The character blend's soft curve comes from the shared fast math; over the
// exponents the shape knob reaches and far beyond the levels any drive gives,
// it stays within 2 ulp of the exact curve, and is exactly v where the
// power vanishes next to 1, as std::pow's is.
TEST (QuiroClipReference, SoftCurveIsWithinTwoUlpOfTheExactCurve)
{
    auto ulpsApart = [] (float value, double exact)
    {
        const float rounded = static_cast<float> (exact);
        // The spacing of floats just above the rounded result, the unit of the error: about
        // 1.19e-7 for a result of 1.
        const double ulp = std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity()) - std::abs (rounded);
        return std::abs (value - exact) / ulp;
    };

    double worst = 0.0;
    // The smallest shape lies just above the 0.0001 at which the clipper turns to plain hard
    // clipping; p runs from 7.9988 down to 2.
    for (float shape : {0.0002f, 0.05f, 0.3f, 0.6f, 0.85f, 1.0f})
    {
        const float p = 8.0f - 6.0f * shape;
        // Steps by a constant ratio, so that every decade gets equal coverage: about 19,500
        // magnitudes per exponent.
        for (float magnitude = 1.0e-6f; magnitude < 1.0e5f; magnitude *= 1.0013f)
        {
            for (float v : {magnitude, -magnitude})
            {
                // Worked out in double, reciprocal included, so the rounding of the float 1.0f / p
                // passed to the function counts as part of its error.
                const double exact = v / std::pow (1.0 + std::pow (std::abs ((double) v), (double) p), 1.0 / p);
                worst = std::max (worst, ulpsApart (QuiroFastMath::pNormSoftClip (v, p, 1.0f / p), exact));
            }
        }
        EXPECT_EQ (QuiroFastMath::pNormSoftClip (0.0f, p, 1.0f / p), 0.0f);
        // Even at p = 2 the power is only 1e-8, less than half a float step above 1, so the sum
        // rounds to 1.
        EXPECT_EQ (QuiroFastMath::pNormSoftClip (1.0e-4f, p, 1.0f / p), 1.0e-4f);
    }
    EXPECT_LT (worst, 2.0);
}

// Both builds of the shaping pass (the AVX2 one fuses multiplies and adds)
// give the soft curve within 2 ulp and the boost within 1 ulp of the exact values.
TEST (QuiroClipReference, BothBuildsOfTheShapingPassStayWithinTwoUlp)
{
    auto ulpsApart = [] (float value, double exact)
    {
        const float rounded = static_cast<float> (exact);
        const double ulp = std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity()) - std::abs (rounded);
        return std::abs (value - exact) / ulp;
    };

    constexpr int rowLength = 256;
    std::vector<float> input;
    for (float magnitude = 1.0e-5f; magnitude < 1.0e4f; magnitude *= 1.01f)
        for (float v : {magnitude, -magnitude})
            input.push_back (v);

    using Shape = float (*) (const float* const*, int, int, const QuiroClipKernel::CharacterSettings&, const QuiroClipKernel::CharacterScratch&) noexcept;
    std::vector<std::pair<const char*, Shape>> builds{{"baseline", QuiroClipKernel::baseline::shapeCharacter}};
    // The AVX2 build may run only where the processor has the instructions; elsewhere the call
    // would fault.
    if (QuiroSimd::cpuSupportsAvx2Path())
        builds.emplace_back ("avx2", QuiroClipKernel::avx2::shapeCharacter);

    for (const auto& [name, shapeCharacter] : builds)
    {
        for (float p : {2.0f, 4.4f, 7.99f})
        {
            // With these settings the input itself is v, blended holds the soft curve with no hard
            // part mixed in, and 0.65 is the full boost in decibels.
            const QuiroClipKernel::CharacterSettings settings{1.0f, 1.0f, 1.0f, p, 1.0f / p, 0.65f};
            std::vector<float> hardSquared (rowLength), blended (rowLength), boost (rowLength), workA (rowLength), workB (rowLength);
            const QuiroClipKernel::CharacterScratch scratch{hardSquared.data(), blended.data(), boost.data(), workA.data(), workB.data(), rowLength};

            double worstSoft = 0.0, worstBoost = 0.0;
            for (size_t start = 0; start < input.size(); start += rowLength - 3) // uneven lengths reach the padded tail
            {
                // 253 samples are 31 groups of eight and five over, while the rows keep room for
                // 256.
                const int count = static_cast<int> (std::min<size_t> (rowLength - 3, input.size() - start));
                const float* channels[]{input.data() + start};
                shapeCharacter (channels, 1, count, settings, scratch);
                for (int i = 0; i < count; ++i)
                {
                    const double v = input[start + static_cast<size_t> (i)];
                    const double soft = v / std::pow (1.0 + std::pow (std::abs (v), (double) p), 1.0 / p);
                    const double t = juce::jlimit (0.0, 1.0, (std::abs (v) - 0.5) * 2.0);
                    worstSoft = std::max (worstSoft, ulpsApart (blended[static_cast<size_t> (i)], soft));
                    worstBoost = std::max (worstBoost, ulpsApart (boost[static_cast<size_t> (i)], std::pow (10.0, 0.65 * t / 20.0)));
                }
            }
            EXPECT_LT (worstSoft, 2.0) << name << ", p " << p;
            EXPECT_LT (worstBoost, 1.0) << name << ", p " << p;
        }
    }
}
