// The compressor's sample loop. Included twice by QuiroCompKernels.cpp, each
// time inside its own namespace and with its own target instructions; it
// therefore has no include guard and includes nothing itself.

namespace
{
// For non-negative floats the bit patterns order like the values, and an
// integer maximum vectorises where a float one does not.
float largestNonNegative (const float* values, int numSamples) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, values + i, sizeof (bits));
        largest = std::max (largest, bits);
    }
    float result;
    std::memcpy (&result, &largest, sizeof (result));
    return result;
}

float largestMagnitude (const float* values, int numSamples) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, values + i, sizeof (bits));
        largest = std::max (largest, bits & 0x7fffffff);
    }
    float result;
    std::memcpy (&result, &largest, sizeof (result));
    return result;
}

// Sums of squares over a chunk in sixteen float lanes, so that the
// compiler's vectors carry independent sums; they are folded and widened to
// double once per chunk.
struct SquareSums
{
    static constexpr int numLanes = 16;
    float lanes[numLanes] = {};

    void add (const float* samples, int numSamples) noexcept
    {
        int i = 0;
        for (; i + numLanes <= numSamples; i += numLanes)
            for (int k = 0; k < numLanes; ++k)
                lanes[k] += samples[i + k] * samples[i + k];
        for (int k = 0; i < numSamples; ++i, ++k)
            lanes[k] += samples[i] * samples[i];
    }

    double total() const noexcept
    {
        double sum = 0.0;
        for (const float lane : lanes)
            sum += static_cast<double> (lane);
        return sum;
    }
};

// The ramp's next values, as getNextValue would give them one by one.
void fillFromRamp (juce::SmoothedValue<float>& ramp, float* values, int numSamples) noexcept
{
    if (! ramp.isSmoothing())
    {
        std::fill (values, values + numSamples, ramp.getTargetValue());
        return;
    }

    auto local = ramp;
    for (int i = 0; i < numSamples; ++i)
        values[i] = local.getNextValue();
    ramp = local;
}

// What a sub-block carries from one stage of the loop to the next.
template <std::size_t NumDetector, std::size_t NumMain>
struct SubBlock
{
    int offset = 0, n = 0;
    bool saturationMayRun = false;
    bool saturationRunsThroughout = false; // the amount rests above its floor
    bool highpassRuns = false;             // the fixed-cutoff detector filter is still to run
    const float* detector[NumDetector]{};
    alignas (32) float detectorCopy[NumDetector][subBlockCapacity];
    alignas (32) float highpassed[subBlockCapacity][NumDetector];
    alignas (32) float peak[subBlockCapacity], overDb[subBlockCapacity], targetDb[subBlockCapacity];
    alignas (32) float releaseCoefficient[subBlockCapacity], attackTerm[subBlockCapacity], releaseTerm[subBlockCapacity];
    alignas (32) float envelopeDb[subBlockCapacity], envelopeGain[subBlockCapacity];
    alignas (32) float mix[subBlockCapacity], outGain[subBlockCapacity], amount[subBlockCapacity];
    alignas (32) float wet[NumMain][subBlockCapacity], warmth[NumMain][subBlockCapacity], saturated[NumMain][subBlockCapacity];
    alignas (32) float ratio[NumMain][subBlockCapacity];
    alignas (32) float power[subBlockCapacity][2 * NumMain]; // per sample: the mean squares before, then after
    alignas (32) float compensationGain[subBlockCapacity];
};

// The recursions, one sample per step. Each keeps its state in members so
// that several can run side by side in one loop.
template <std::size_t NumDetector>
struct HighpassRun
{
    const float* input[NumDetector]{};
    float (*output)[NumDetector] = nullptr;
    float lowpass[NumDetector]{};
    float coefficient = 0.0f;

    void start (const float* state, float k) noexcept
    {
        std::copy (state, state + NumDetector, lowpass);
        coefficient = k;
    }

    void finish (float* state) const noexcept
    {
        std::copy (lowpass, lowpass + NumDetector, state);
    }

    void step (int i) noexcept
    {
        for (std::size_t ch = 0; ch < NumDetector; ++ch)
        {
            const float e = input[ch][i];
            lowpass[ch] += (e - lowpass[ch]) * coefficient;
            output[i][ch] = e - lowpass[ch];
        }
    }
};

#if QUIROCOMP_SSE
// Both channels' filters in the low lanes of one vector.
template <>
struct HighpassRun<2>
{
    const float* input[2]{};
    float (*output)[2] = nullptr;
    __m128 lowpass{}, coefficient{};

    void start (const float* state, float k) noexcept
    {
        lowpass = _mm_setr_ps (state[0], state[1], 0.0f, 0.0f);
        coefficient = _mm_set1_ps (k);
    }

    void finish (float* state) const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, lowpass);
        state[0] = lanes[0];
        state[1] = lanes[1];
    }

    void step (int i) noexcept
    {
        const __m128 e = _mm_setr_ps (input[0][i], input[1][i], 0.0f, 0.0f);
        lowpass = _mm_add_ps (lowpass, _mm_mul_ps (_mm_sub_ps (e, lowpass), coefficient));
        _mm_storel_pi (reinterpret_cast<__m64*> (output[i]), _mm_sub_ps (e, lowpass));
    }
};
#endif

// Both candidates are computed and one is picked by a mask, so the choice
// adds little to the chain from one sample to the next. The runs reach their
// sub-block's arrays through one pointer, so that the loops that carry
// several runs keep their addresses in registers.
template <typename Block>
struct EnvelopeRun
{
    Block* b = nullptr;
#if QUIROCOMP_SSE
    __m128 attack{}, envelope{};

    void start (float attackCoefficient, float envelopeDb) noexcept
    {
        attack = _mm_set_ss (attackCoefficient);
        envelope = _mm_set_ss (envelopeDb);
    }

    float last() const noexcept
    {
        return _mm_cvtss_f32 (envelope);
    }

    void step (int i) noexcept
    {
        const __m128 t = _mm_load_ss (b->targetDb + i);
        const __m128 attacking = _mm_add_ss (_mm_mul_ss (attack, envelope), _mm_load_ss (b->attackTerm + i));
        const __m128 releasing = _mm_add_ss (_mm_mul_ss (_mm_load_ss (b->releaseCoefficient + i), envelope), _mm_load_ss (b->releaseTerm + i));
        const __m128 rising = _mm_cmpgt_ss (t, envelope);
        envelope = _mm_or_ps (_mm_and_ps (rising, attacking), _mm_andnot_ps (rising, releasing));
        _mm_store_ss (b->envelopeDb + i, envelope);
    }
#else
    float attack = 0.0f, envelope = 0.0f;

    void start (float attackCoefficient, float envelopeDb) noexcept
    {
        attack = attackCoefficient;
        envelope = envelopeDb;
    }

    float last() const noexcept
    {
        return envelope;
    }

    void step (int i) noexcept
    {
        const float attacking = attack * envelope + b->attackTerm[i];
        const float releasing = b->releaseCoefficient[i] * envelope + b->releaseTerm[i];
        envelope = b->targetDb[i] > envelope ? attacking : releasing;
        b->envelopeDb[i] = envelope;
    }
#endif
};

// The applied gain glides toward the envelope's gain and scales the input;
// while saturation may run, the warmth low-pass follows (resting where the
// amount is at its floor).
template <typename Block, std::size_t NumMain>
struct GlideRun
{
    Block* b = nullptr;
    const float* dry[NumMain]{};
    float gain = 1.0f;
    float warmth[NumMain]{};
    bool withWarmth = false;
    bool runsThroughout = false; // the saturation, at every sample

    void step (int i) noexcept
    {
        gain += (b->envelopeGain[i] - gain) * gainGlidePerSample;
        if (withWarmth)
        {
            const bool active = runsThroughout || b->amount[i] > saturationOnAbove;
            for (std::size_t ch = 0; ch < NumMain; ++ch)
            {
                const float y = gain * dry[ch][i];
                const float updated = warmth[ch] + (y - warmth[ch]) * 0.08f;
                warmth[ch] = active ? updated : warmth[ch];
                b->wet[ch][i] = y;
                b->warmth[ch][i] = warmth[ch];
            }
        }
        else
        {
            for (std::size_t ch = 0; ch < NumMain; ++ch)
                b->wet[ch][i] = gain * dry[ch][i];
        }
    }
};

// Loudness tracking of the saturation: the mean squares before and after it.
template <typename Block, std::size_t NumMain>
struct PowerRun
{
    Block* b = nullptr;
    float inPower[NumMain]{}, outPower[NumMain]{};
    float coefficient = 0.0f;
    bool runsThroughout = false;

    void start (const float* in, const float* out, float k) noexcept
    {
        std::copy (in, in + NumMain, inPower);
        std::copy (out, out + NumMain, outPower);
        coefficient = k;
    }

    void finish (float* in, float* out) const noexcept
    {
        std::copy (inPower, inPower + NumMain, in);
        std::copy (outPower, outPower + NumMain, out);
    }

    void step (int i) noexcept
    {
        const bool active = runsThroughout || b->amount[i] > saturationOnAbove;
        for (std::size_t ch = 0; ch < NumMain; ++ch)
        {
            const float y = b->wet[ch][i];
            const float sat = b->saturated[ch][i];
            const float in = inPower[ch] + (y * y - inPower[ch]) * coefficient;
            const float out = outPower[ch] + (sat * sat - outPower[ch]) * coefficient;
            inPower[ch] = active ? in : inPower[ch];
            outPower[ch] = active ? out : outPower[ch];
            b->power[i][ch] = inPower[ch];
            b->power[i][NumMain + ch] = outPower[ch];
        }
    }
};

#if QUIROCOMP_SSE
// In stereo the four mean squares share one vector, with the same
// arithmetic in every lane as in the loop above.
template <typename Block>
struct PowerRun<Block, 2>
{
    Block* b = nullptr;
    __m128 levels{}, coefficient{};
    bool runsThroughout = false;

    void start (const float* in, const float* out, float k) noexcept
    {
        levels = _mm_setr_ps (in[0], in[1], out[0], out[1]);
        coefficient = _mm_set1_ps (k);
    }

    void finish (float* in, float* out) const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, levels);
        in[0] = lanes[0];
        in[1] = lanes[1];
        out[0] = lanes[2];
        out[1] = lanes[3];
    }

    void step (int i) noexcept
    {
        const __m128 x = _mm_setr_ps (b->wet[0][i], b->wet[1][i], b->saturated[0][i], b->saturated[1][i]);
        const __m128 updated = _mm_add_ps (levels, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (x, x), levels), coefficient));
        if (runsThroughout)
        {
            levels = updated;
        }
        else
        {
            const __m128 active = _mm_cmpgt_ps (_mm_set1_ps (b->amount[i]), _mm_set1_ps (saturationOnAbove));
            levels = _mm_or_ps (_mm_and_ps (active, updated), _mm_andnot_ps (active, levels));
        }
        _mm_store_ps (b->power[i], levels);
    }
};
#endif

// The compensation ramp: each channel in turn retargets it (restarting the
// ramp from where it stands), then it advances once per sample.
template <typename Block, std::size_t NumMain>
struct CompensationRun
{
    Block* b = nullptr;
    juce::SmoothedValue<float> ramp;
    bool runsThroughout = false;

    // Stores the ramp's value where the amount is above its floor.
    void step (int i) noexcept
    {
        if (runsThroughout || b->amount[i] > saturationOnAbove)
        {
            for (std::size_t ch = 0; ch < NumMain; ++ch)
                ramp.setTargetValue (b->ratio[ch][i]);
            b->compensationGain[i] = ramp.getCurrentValue();
        }

        ramp.getNextValue();
    }
};

struct NoRun
{
    void step (int) noexcept {}
};

template <typename... Runs>
void runTogether (int n, Runs&... runs) noexcept
{
    for (int i = 0; i < n; ++i)
        (runs.step (i), ...);
}

template <typename Run>
void runFrom (int start, int n, Run& run) noexcept
{
    for (int i = start; i < n; ++i)
        run.step (i);
}

// Independent recursions in one loop, so that their chains overlap in the
// core; a run of length 0 takes no part. The state lives in locals meanwhile,
// out of reach of the stores to the arrays.
template <typename A, typename B, typename C>
void runSideBySide (A& a, int na, B& b, int nb, C& c, int nc) noexcept
{
    auto la = a;
    auto lb = b;
    auto lc = c;
    int common = 0;
    if (na > 0 && nb > 0 && nc > 0)
        runTogether (common = std::min ({na, nb, nc}), la, lb, lc);
    else if (na > 0 && nb > 0)
        runTogether (common = std::min (na, nb), la, lb);
    else if (na > 0 && nc > 0)
        runTogether (common = std::min (na, nc), la, lc);
    else if (nb > 0 && nc > 0)
        runTogether (common = std::min (nb, nc), lb, lc);

    runFrom (common, na, la);
    runFrom (common, nb, lb);
    runFrom (common, nc, lc);
    a = la;
    b = lb;
    c = lc;
}

// Detector input and, but for the fixed-cutoff filter, the detector peak.
template <std::size_t NumDetector, std::size_t NumMain>
void startDetector (SubBlock<NumDetector, NumMain>& b, const ChunkChannels& io, const BlockSettings& s, LoopState& st) noexcept
{
    namespace fm = QuiroFastMath;
    const int n = b.n;
    const float fs = s.sampleRate;

    // The host's channels, or a cleaned copy when this chunk holds broken
    // side-chain samples or the bus has no channels.
    auto& detector = b.detector;
    for (std::size_t ch = 0; ch < NumDetector; ++ch)
    {
        if (static_cast<int> (ch) >= io.numDetector)
        {
            std::fill (b.detectorCopy[ch], b.detectorCopy[ch] + n, 0.0f);
            detector[ch] = b.detectorCopy[ch];
        }
        else if (io.detectorHasBrokenSamples)
        {
            std::copy (io.detector[ch] + b.offset, io.detector[ch] + b.offset + n, b.detectorCopy[ch]);
            replaceBrokenSamplesWithZero (b.detectorCopy[ch], n);
            detector[ch] = b.detectorCopy[ch];
        }
        else
        {
            detector[ch] = io.detector[ch] + b.offset;
        }
    }

    b.highpassRuns = false;
    float* peak = b.peak;
    if (st.cutoff.isSmoothing())
    {
        float lowpass[NumDetector];
        std::copy (st.detector, st.detector + NumDetector, lowpass);
        alignas (32) float cutoffHz[subBlockCapacity], coefficient[subBlockCapacity];
        fillFromRamp (st.cutoff, cutoffHz, n);
        for (int i = 0; i < n; ++i)
            coefficient[i] = 1.0f - fm::exp (-juce::MathConstants<float>::twoPi * cutoffHz[i] / fs);

        for (int i = 0; i < n; ++i)
        {
            const bool filtered = cutoffHz[i] > detectorHighpassOnAboveHz;
            float p = 0.0f;
            for (std::size_t ch = 0; ch < NumDetector; ++ch)
            {
                const float e = detector[ch][i];
                lowpass[ch] = filtered ? lowpass[ch] + (e - lowpass[ch]) * coefficient[i] : e;
                p = std::max (p, std::abs (filtered ? e - lowpass[ch] : e));
            }
            peak[i] = p;
        }
        std::copy (lowpass, lowpass + NumDetector, st.detector);
    }
    else if (st.cutoff.getCurrentValue() > detectorHighpassOnAboveHz)
    {
        b.highpassRuns = true; // beside the other recursions, then finishDetector
    }
    else
    {
        for (int i = 0; i < n; ++i)
            peak[i] = std::abs (detector[0][i]);
        for (std::size_t ch = 1; ch < NumDetector; ++ch)
            for (int i = 0; i < n; ++i)
                peak[i] = std::max (peak[i], std::abs (detector[ch][i]));

        // Tracks the input so that switching the filter on starts without a jump.
        for (std::size_t ch = 0; ch < NumDetector; ++ch)
            st.detector[ch] = detector[ch][n - 1];
    }
}

// The fixed-cutoff filter's coefficient, worked out again only when the
// cutoff has moved: the exp would otherwise delay every sub-block's filter.
struct HighpassCoefficient
{
    bool known = false;
    float cutoffHz = 0.0f, value = 0.0f;

    float forCutoff (float hz, float sampleRate) noexcept
    {
        if (! known || ! juce::exactlyEqual (hz, cutoffHz))
        {
            known = true;
            cutoffHz = hz;
            value = 1.0f - QuiroFastMath::exp (-juce::MathConstants<float>::twoPi * hz / sampleRate);
        }
        return value;
    }
};

template <std::size_t NumDetector, std::size_t NumMain>
HighpassRun<NumDetector> makeHighpassRun (SubBlock<NumDetector, NumMain>& b, const BlockSettings& s, const LoopState& st, HighpassCoefficient& coefficient) noexcept
{
    HighpassRun<NumDetector> run;
    run.start (st.detector, coefficient.forCutoff (st.cutoff.getCurrentValue(), s.sampleRate));
    std::copy (b.detector, b.detector + NumDetector, run.input);
    run.output = b.highpassed;
    return run;
}

// The detector peak (after the filter), the level over the threshold, the
// curve's target change and the release coefficient per sample.
template <std::size_t NumDetector, std::size_t NumMain>
void finishDetector (SubBlock<NumDetector, NumMain>& b, const BlockSettings& s, BlockTotals& totals) noexcept
{
    namespace fm = QuiroFastMath;
    const int n = b.n;
    const float fs = s.sampleRate;

    if (b.highpassRuns)
    {
        for (int i = 0; i < n; ++i)
        {
            float p = std::abs (b.highpassed[i][0]);
            for (std::size_t ch = 1; ch < NumDetector; ++ch)
                p = std::max (p, std::abs (b.highpassed[i][ch]));
            b.peak[i] = p;
        }
    }

    totals.detectorPeak = std::max (totals.detectorPeak, largestNonNegative (b.peak, n));

    const float thresholdDb = s.thresholdDb;
    for (int i = 0; i < n; ++i)
    {
        const float p = b.peak[i];
        const float levelDb = std::max (detectorFloorDb, fm::log (p) * decibelsPerNeper);
        b.overDb[i] = (p > 1.0e-30f ? levelDb : detectorFloorDb) - thresholdDb;
    }

    const GainCurve curve = s.curve;
    if (curve.compresses)
        for (int i = 0; i < n; ++i)
            b.targetDb[i] = curve.reductionDb (b.overDb[i]);
    else
        for (int i = 0; i < n; ++i)
            b.targetDb[i] = curve.liftDb (b.overDb[i]);

    // Auto release follows the distance from the threshold.
    if (s.autoRelease)
    {
        for (int i = 0; i < n; ++i)
        {
            const float stretch = std::min (1.0f, std::abs (b.overDb[i]) / 24.0f);
            const float timeMs = std::max ((s.autoReleaseShortestMs + s.autoReleaseSpanMs * stretch) * s.releaseScale, minTimeMs);
            b.releaseCoefficient[i] = fm::exp (-1.0f / (fs * timeMs * 0.001f));
        }
    }
    else
    {
        std::fill (b.releaseCoefficient, b.releaseCoefficient + n, s.releaseCoefficient);
    }

    const float attack = s.attackCoefficient;
    for (int i = 0; i < n; ++i)
    {
        b.attackTerm[i] = (1.0f - attack) * b.targetDb[i];
        b.releaseTerm[i] = (1.0f - b.releaseCoefficient[i]) * b.targetDb[i];
    }
}

template <typename Block>
EnvelopeRun<Block> makeEnvelopeRun (Block& b, const BlockSettings& s, const LoopState& st) noexcept
{
    EnvelopeRun<Block> run;
    run.b = &b;
    run.start (s.attackCoefficient, st.envelopeDb);
    return run;
}

// The envelope's gain and the ramps' values for the sub-block. The envelope
// stays within -12..24 dB, so the silence cut-off of the decibel-to-gain
// conversion never applies.
template <std::size_t NumDetector, std::size_t NumMain>
void finishEnvelope (SubBlock<NumDetector, NumMain>& b, LoopState& st, BlockTotals& totals) noexcept
{
    const int n = b.n;
    {
        // A lift counts as no reduction.
        alignas (32) float reductionDb[subBlockCapacity];
        for (int i = 0; i < n; ++i)
            reductionDb[i] = std::max (b.envelopeDb[i], 0.0f);
        totals.maxReductionDb = std::max (totals.maxReductionDb, largestNonNegative (reductionDb, n));
    }

    for (int i = 0; i < n; ++i)
        b.envelopeGain[i] = QuiroFastMath::expInRange (-b.envelopeDb[i] * nepersPerDecibel);

    fillFromRamp (st.mix, b.mix, n);
    fillFromRamp (st.gain, b.outGain, n);
    b.saturationMayRun = st.amount.isSmoothing() || st.amount.getCurrentValue() > saturationOnAbove;
    b.saturationRunsThroughout = ! st.amount.isSmoothing() && st.amount.getCurrentValue() > saturationOnAbove;
    if (st.amount.isSmoothing())
    {
        auto ramp = st.amount;
        for (int i = 0; i < n; ++i)
        {
            b.amount[i] = ramp.getCurrentValue();
            ramp.getNextValue();
        }
        st.amount = ramp;
    }
    else
    {
        std::fill (b.amount, b.amount + n, st.amount.getCurrentValue());
    }
}

template <std::size_t NumDetector, std::size_t NumMain>
GlideRun<SubBlock<NumDetector, NumMain>, NumMain> makeGlideRun (SubBlock<NumDetector, NumMain>& b, const ChunkChannels& io, const LoopState& st) noexcept
{
    GlideRun<SubBlock<NumDetector, NumMain>, NumMain> run;
    run.b = &b;
    run.gain = st.applied;
    run.withWarmth = b.saturationMayRun;
    run.runsThroughout = b.saturationRunsThroughout;
    for (std::size_t ch = 0; ch < NumMain; ++ch)
    {
        run.dry[ch] = io.dry[ch] + b.offset;
        run.warmth[ch] = st.warmth[ch];
    }
    return run;
}

template <std::size_t NumDetector, std::size_t NumMain>
void shape (SubBlock<NumDetector, NumMain>& b) noexcept
{
    for (std::size_t ch = 0; ch < NumMain; ++ch)
    {
        for (int i = 0; i < b.n; ++i)
        {
            const float a = b.amount[i];
            const float y = b.wet[ch][i];
            const float v = y + (b.warmth[ch][i] - y) * 0.1f * a;
            const float drive = 1.0f + 1.1f * a;
            const float shaped = QuiroFastMath::tanh (drive * v) / drive;
            b.saturated[ch][i] = v + (shaped - v) * 0.28f * a;
        }
    }
}

template <std::size_t NumDetector, std::size_t NumMain>
PowerRun<SubBlock<NumDetector, NumMain>, NumMain> makePowerRun (SubBlock<NumDetector, NumMain>& b, const BlockSettings& s, const LoopState& st) noexcept
{
    PowerRun<SubBlock<NumDetector, NumMain>, NumMain> run;
    run.b = &b;
    run.start (st.inPower, st.outPower, s.powerCoefficient);
    run.runsThroughout = b.saturationRunsThroughout;
    return run;
}

// The compensation each channel asks for.
template <std::size_t NumDetector, std::size_t NumMain>
void compensationRatios (SubBlock<NumDetector, NumMain>& b, const BlockSettings& s) noexcept
{
    const float lowest = s.compensationMin, highest = s.compensationMax;
    for (int i = 0; i < b.n; ++i)
        for (std::size_t ch = 0; ch < NumMain; ++ch)
            b.ratio[ch][i] = std::min (std::max (std::sqrt ((b.power[i][ch] + 1.0e-7f) / (b.power[i][NumMain + ch] + 1.0e-7f)), lowest), highest);
}

template <std::size_t NumDetector, std::size_t NumMain>
CompensationRun<SubBlock<NumDetector, NumMain>, NumMain> makeCompensationRun (SubBlock<NumDetector, NumMain>& b, const LoopState& st) noexcept
{
    CompensationRun<SubBlock<NumDetector, NumMain>, NumMain> run;
    run.b = &b;
    run.ramp = st.compensation;
    run.runsThroughout = b.saturationRunsThroughout;
    return run;
}

// The saturated signal times the compensation, where the amount is above its floor.
template <std::size_t NumDetector, std::size_t NumMain>
void compensate (SubBlock<NumDetector, NumMain>& b) noexcept
{
    for (std::size_t ch = 0; ch < NumMain; ++ch)
        for (int i = 0; i < b.n; ++i)
            b.wet[ch][i] = b.amount[i] > saturationOnAbove ? b.saturated[ch][i] * b.compensationGain[i] : b.wet[ch][i];
}

// Dry/wet mix, output gain and limit into the host's channels, and the totals.
template <std::size_t NumDetector, std::size_t NumMain>
void writeOutput (const SubBlock<NumDetector, NumMain>& b, const ChunkChannels& io, const BlockSettings& s, BlockTotals& totals, SquareSums& inputSums, SquareSums& outputSums) noexcept
{
    const int n = b.n;
    const float limitLow = s.limitLow, limitHigh = s.limitHigh;
    for (std::size_t ch = 0; ch < NumMain; ++ch)
    {
        const float* dry = io.dry[ch] + b.offset;
        float* host = io.out[ch] + b.offset;

        // Straight into the host's channel, unless its input is still needed
        // to find the broken samples.
        alignas (32) float scratch[subBlockCapacity];
        float* out = io.mainHasBrokenSamples ? scratch : host;

        for (int i = 0; i < n; ++i)
        {
            const float m = b.mix[i];
            const float y = ((1.0f - m) * dry[i] + m * b.wet[ch][i]) * b.outGain[i];
            out[i] = std::min (std::max (y, limitLow), limitHigh);
        }

        if (io.mainHasBrokenSamples)
        {
            for (int i = 0; i < n; ++i)
                if (! isUsableSample (host[i])) // still the input here
                    out[i] = 0.0f;

            std::copy (out, out + n, host);
        }

        totals.outputPeak = std::max (totals.outputPeak, largestMagnitude (out, n));
        inputSums.add (dry, n);
        outputSums.add (out, n);
    }
}

// The chunk as a pipeline over sub-blocks: at each step the newest sub-block
// runs the detector and envelope stages, the one before it the gain and
// saturation stages, the one before that the compensation and output. The
// recursions of the three stand side by side in one loop, so that the core
// overlaps their chains. Every sample sees the same arithmetic in the same
// order as in a plain loop over the chunk.
template <std::size_t NumDetector, std::size_t NumMain>
void processPipelined (const ChunkChannels& io, int numSamples, const BlockSettings& s, LoopState& st, BlockTotals& totals) noexcept
{
    using Block = SubBlock<NumDetector, NumMain>;
    constexpr int stages = 3;
    const int size = numSamples >= 4 * static_cast<int> (subBlockCapacity) ? static_cast<int> (subBlockCapacity) : static_cast<int> (subBlockCapacity) / 2;
    Block blocks[stages];
    SquareSums inputSums, outputSums;
    HighpassCoefficient highpassCoefficient;

    const int numBlocks = (numSamples + size - 1) / size;
    for (int step = 0; step < numBlocks + stages - 1; ++step)
    {
        Block* front = step < numBlocks ? &blocks[step % stages] : nullptr;
        Block* middle = step >= 1 && step - 1 < numBlocks ? &blocks[(step - 1) % stages] : nullptr;
        Block* back = step >= 2 && step - 2 < numBlocks ? &blocks[(step - 2) % stages] : nullptr;

        if (front != nullptr)
        {
            front->offset = step * size;
            front->n = std::min (size, numSamples - front->offset);
            startDetector (*front, io, s, st);
        }

        // Detector filter, gain glide and compensation ramp.
        {
            HighpassRun<NumDetector> highpass;
            GlideRun<Block, NumMain> glide;
            CompensationRun<Block, NumMain> compensation;
            const bool highpassRuns = front != nullptr && front->highpassRuns;
            const bool compensationRuns = back != nullptr && back->saturationMayRun;
            if (highpassRuns)
                highpass = makeHighpassRun (*front, s, st, highpassCoefficient);
            if (middle != nullptr)
                glide = makeGlideRun (*middle, io, st);
            if (compensationRuns)
                compensation = makeCompensationRun (*back, st);
            else if (back != nullptr && st.compensation.isSmoothing())
                st.compensation.skip (back->n);

            runSideBySide (highpass, highpassRuns ? front->n : 0, glide, middle != nullptr ? middle->n : 0, compensation, compensationRuns ? back->n : 0);

            if (highpassRuns)
                highpass.finish (st.detector);
            if (middle != nullptr)
            {
                st.applied = glide.gain;
                if (glide.withWarmth)
                    std::copy (glide.warmth, glide.warmth + NumMain, st.warmth);
            }
            if (compensationRuns)
                st.compensation = compensation.ramp;
        }

        if (front != nullptr)
            finishDetector (*front, s, totals);
        if (middle != nullptr && middle->saturationMayRun)
            shape (*middle);
        if (back != nullptr)
        {
            if (back->saturationMayRun)
                compensate (*back);
            writeOutput (*back, io, s, totals, inputSums, outputSums);
        }

        // Envelope and loudness tracking.
        {
            EnvelopeRun<Block> envelope;
            PowerRun<Block, NumMain> power;
            NoRun none;
            const bool powerRuns = middle != nullptr && middle->saturationMayRun;
            if (front != nullptr)
                envelope = makeEnvelopeRun (*front, s, st);
            if (powerRuns)
                power = makePowerRun (*middle, s, st);

            runSideBySide (envelope, front != nullptr ? front->n : 0, power, powerRuns ? middle->n : 0, none, 0);

            if (front != nullptr)
                st.envelopeDb = envelope.last();
            if (powerRuns)
            {
                power.finish (st.inPower, st.outPower);
            }
        }

        if (front != nullptr)
            finishEnvelope (*front, st, totals);
        if (middle != nullptr && middle->saturationMayRun)
            compensationRatios (*middle, s);
    }

    totals.inputSumOfSquares += inputSums.total();
    totals.outputSumOfSquares += outputSums.total();
}
} // namespace

void processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& s, LoopState& state, BlockTotals& totals) noexcept
{
    const bool stereoDetector = io.numDetector > 1;
    const bool stereoMain = io.numMain > 1;

    if (stereoDetector)
        stereoMain ? processPipelined<2, 2> (io, numSamples, s, state, totals) : processPipelined<2, 1> (io, numSamples, s, state, totals);
    else
        stereoMain ? processPipelined<1, 2> (io, numSamples, s, state, totals) : processPipelined<1, 1> (io, numSamples, s, state, totals);
}
