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

// Sum of squares of a sub-block: four float lanes (the compiler
// vectorises them), widened to double for the block total.
double sumOfSquares (const float* samples, int numSamples) noexcept
{
    float lanes[4] = {};
    int i = 0;
    for (; i + 3 < numSamples; i += 4)
        for (int k = 0; k < 4; ++k)
            lanes[k] += samples[i + k] * samples[i + k];
    for (; i < numSamples; ++i)
        lanes[0] += samples[i] * samples[i];
    return static_cast<double> ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
}

// The attack/release envelope over a sub-block. Both candidates are
// computed and one is picked by a mask, so the choice is branch-free and
// adds little to the chain from one sample to the next.
float followEnvelope (const float* target, float attack, const float* attackTerm, const float* release, const float* releaseTerm, float envelope, float* envelopeOut, int numSamples) noexcept
{
#if QUIROCOMP_SSE
    __m128 env = _mm_set_ss (envelope);
    const __m128 attackCoefficient = _mm_set_ss (attack);
    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 t = _mm_load_ss (target + i);
        const __m128 attacking = _mm_add_ss (_mm_mul_ss (attackCoefficient, env), _mm_load_ss (attackTerm + i));
        const __m128 releasing = _mm_add_ss (_mm_mul_ss (_mm_load_ss (release + i), env), _mm_load_ss (releaseTerm + i));
        const __m128 rising = _mm_cmpgt_ss (t, env);
        env = _mm_or_ps (_mm_and_ps (rising, attacking), _mm_andnot_ps (rising, releasing));
        _mm_store_ss (envelopeOut + i, env);
    }
    return _mm_cvtss_f32 (env);
#else
    for (int i = 0; i < numSamples; ++i)
    {
        const float attacking = attack * envelope + attackTerm[i];
        const float releasing = release[i] * envelope + releaseTerm[i];
        envelope = target[i] > envelope ? attacking : releasing;
        envelopeOut[i] = envelope;
    }
    return envelope;
#endif
}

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

template <std::size_t NumMain>
void saturate (float (&signal)[NumMain][subBlockCapacity], const float (&warmed)[NumMain][subBlockCapacity], const float* amount, int numSamples, const BlockSettings& settings, LoopState& state) noexcept;

// One sub-block in short passes: the exp/log/tanh stages run as loops the
// compiler vectorises, the recursive stages as tight scalar loops that carry
// several independent chains at once.
template <std::size_t NumDetector, std::size_t NumMain>
void processSubBlock (const ChunkChannels& io, int offset, int n, const BlockSettings& s, LoopState& st, BlockTotals& totals) noexcept
{
    namespace fm = QuiroFastMath;
    const float fs = s.sampleRate;

    // Detector input: the host's channels, or a cleaned copy when this chunk
    // holds broken side-chain samples or the bus has no channels.
    alignas (16) float detectorCopy[NumDetector][subBlockCapacity];
    const float* detector[NumDetector];
    for (std::size_t ch = 0; ch < NumDetector; ++ch)
    {
        if (static_cast<int> (ch) >= io.numDetector)
        {
            std::fill (detectorCopy[ch], detectorCopy[ch] + n, 0.0f);
            detector[ch] = detectorCopy[ch];
        }
        else if (io.detectorHasBrokenSamples)
        {
            std::copy (io.detector[ch] + offset, io.detector[ch] + offset + n, detectorCopy[ch]);
            replaceBrokenSamplesWithZero (detectorCopy[ch], n);
            detector[ch] = detectorCopy[ch];
        }
        else
        {
            detector[ch] = io.detector[ch] + offset;
        }
    }

    // 1. Detector peak, optionally high-passed.
    alignas (16) float peak[subBlockCapacity];
    float lowpass[NumDetector];
    std::copy (st.detector, st.detector + NumDetector, lowpass);

    if (st.cutoff.isSmoothing())
    {
        alignas (16) float cutoffHz[subBlockCapacity], coefficient[subBlockCapacity];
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
    }
    else if (st.cutoff.getCurrentValue() > detectorHighpassOnAboveHz)
    {
        // The recursion per sample, the magnitudes and the peak over the
        // channels in a vectorised pass afterwards.
        const float coefficient = 1.0f - fm::exp (-juce::MathConstants<float>::twoPi * st.cutoff.getCurrentValue() / fs);
        alignas (16) float highpassed[NumDetector][subBlockCapacity];
        for (int i = 0; i < n; ++i)
        {
            for (std::size_t ch = 0; ch < NumDetector; ++ch)
            {
                const float e = detector[ch][i];
                lowpass[ch] += (e - lowpass[ch]) * coefficient;
                highpassed[ch][i] = e - lowpass[ch];
            }
        }

        for (int i = 0; i < n; ++i)
            peak[i] = std::abs (highpassed[0][i]);
        for (std::size_t ch = 1; ch < NumDetector; ++ch)
            for (int i = 0; i < n; ++i)
                peak[i] = std::max (peak[i], std::abs (highpassed[ch][i]));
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
            lowpass[ch] = detector[ch][n - 1];
    }

    std::copy (lowpass, lowpass + NumDetector, st.detector);
    totals.detectorPeak = std::max (totals.detectorPeak, largestNonNegative (peak, n));

    // 2. Level over the threshold and the curve's target change.
    alignas (16) float targetDb[subBlockCapacity], overDb[subBlockCapacity];
    const float thresholdDb = s.thresholdDb;
    for (int i = 0; i < n; ++i)
    {
        const float p = peak[i];
        const float levelDb = std::max (detectorFloorDb, fm::log (p) * decibelsPerNeper);
        overDb[i] = (p > 1.0e-30f ? levelDb : detectorFloorDb) - thresholdDb;
    }

    const GainCurve curve = s.curve;
    if (curve.compresses)
        for (int i = 0; i < n; ++i)
            targetDb[i] = curve.reductionDb (overDb[i]);
    else
        for (int i = 0; i < n; ++i)
            targetDb[i] = curve.liftDb (overDb[i]);

    // 3. Release coefficient per sample: auto release follows the distance from the threshold.
    alignas (16) float releaseCoefficient[subBlockCapacity];
    if (s.autoRelease)
    {
        for (int i = 0; i < n; ++i)
        {
            const float stretch = std::min (1.0f, std::abs (overDb[i]) / 24.0f);
            const float timeMs = std::max ((s.autoReleaseShortestMs + s.autoReleaseSpanMs * stretch) * s.releaseScale, minTimeMs);
            releaseCoefficient[i] = fm::exp (-1.0f / (fs * timeMs * 0.001f));
        }
    }
    else
    {
        std::fill (releaseCoefficient, releaseCoefficient + n, s.releaseCoefficient);
    }

    // 4. Envelope, then the applied gain gliding toward the envelope's gain.
    // The envelope stays within -12..24 dB, so the silence cut-off of the
    // decibel-to-gain conversion never applies.
    alignas (16) float envelopeDb[subBlockCapacity];
    {
        alignas (16) float attackTerm[subBlockCapacity], releaseTerm[subBlockCapacity];
        const float attack = s.attackCoefficient;
        for (int i = 0; i < n; ++i)
        {
            attackTerm[i] = (1.0f - attack) * targetDb[i];
            releaseTerm[i] = (1.0f - releaseCoefficient[i]) * targetDb[i];
        }
        st.envelopeDb = followEnvelope (targetDb, attack, attackTerm, releaseCoefficient, releaseTerm, st.envelopeDb, envelopeDb, n);
    }

    alignas (16) float envelopeGain[subBlockCapacity];
    {
        // A lift counts as no reduction.
        alignas (16) float reductionDb[subBlockCapacity];
        for (int i = 0; i < n; ++i)
            reductionDb[i] = std::max (envelopeDb[i], 0.0f);
        totals.maxReductionDb = std::max (totals.maxReductionDb, largestNonNegative (reductionDb, n));

        for (int i = 0; i < n; ++i)
            envelopeGain[i] = fm::expInRange (-envelopeDb[i] * nepersPerDecibel);
    }

    // 5. Ramps.
    alignas (16) float mix[subBlockCapacity], outGain[subBlockCapacity], amount[subBlockCapacity];
    fillFromRamp (st.mix, mix, n);
    fillFromRamp (st.gain, outGain, n);
    const bool saturationMayRun = st.amount.isSmoothing() || st.amount.getCurrentValue() > saturationOnAbove;
    {
        auto ramp = st.amount;
        for (int i = 0; i < n; ++i)
        {
            amount[i] = ramp.getCurrentValue();
            ramp.getNextValue();
        }
        st.amount = ramp;
    }

    // 6. The applied gain glides toward the envelope's gain and scales the
    // input; while saturation may run, the warmth low-pass follows in the
    // same loop so that the two recursions overlap. Where the amount is at
    // its floor the low-pass rests.
    const float* dry[NumMain];
    for (std::size_t ch = 0; ch < NumMain; ++ch)
        dry[ch] = io.dry[ch] + offset;

    alignas (16) float wet[NumMain][subBlockCapacity], warmed[NumMain][subBlockCapacity];
    {
        float gain = st.applied;
        if (saturationMayRun)
        {
            float warmth[NumMain];
            std::copy (st.warmth, st.warmth + NumMain, warmth);
            for (int i = 0; i < n; ++i)
            {
                gain += (envelopeGain[i] - gain) * gainGlidePerSample;
                const float a = amount[i];
                const bool active = a > saturationOnAbove;
                for (std::size_t ch = 0; ch < NumMain; ++ch)
                {
                    const float y = gain * dry[ch][i];
                    const float updated = warmth[ch] + (y - warmth[ch]) * 0.08f;
                    warmth[ch] = active ? updated : warmth[ch];
                    wet[ch][i] = y;
                    warmed[ch][i] = y + (warmth[ch] - y) * 0.1f * a;
                }
            }
            std::copy (warmth, warmth + NumMain, st.warmth);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                gain += (envelopeGain[i] - gain) * gainGlidePerSample;
                for (std::size_t ch = 0; ch < NumMain; ++ch)
                    wet[ch][i] = gain * dry[ch][i];
            }
        }
        st.applied = gain;
    }

    if (saturationMayRun)
        saturate<NumMain> (wet, warmed, amount, n, s, st);
    else if (st.compensation.isSmoothing())
        st.compensation.skip (n);

    const float limitLow = s.limitLow, limitHigh = s.limitHigh;
    for (std::size_t ch = 0; ch < NumMain; ++ch)
    {
        float* host = io.out[ch] + offset;
        alignas (16) float out[subBlockCapacity];

        for (int i = 0; i < n; ++i)
        {
            const float m = mix[i];
            const float y = ((1.0f - m) * dry[ch][i] + m * wet[ch][i]) * outGain[i];
            out[i] = std::min (std::max (y, limitLow), limitHigh);
        }

        if (io.mainHasBrokenSamples)
            for (int i = 0; i < n; ++i)
                if (! isUsableSample (host[i])) // still the input here
                    out[i] = 0.0f;

        std::copy (out, out + n, host);

        totals.outputPeak = std::max (totals.outputPeak, largestMagnitude (out, n));
        totals.inputSumOfSquares += sumOfSquares (dry[ch], n);
        totals.outputSumOfSquares += sumOfSquares (out, n);
    }
}

// The saturation stage over a sub-block, in place on the gained signal.
template <std::size_t NumMain>
void saturate (float (&signal)[NumMain][subBlockCapacity], const float (&warmed)[NumMain][subBlockCapacity], const float* amount, int n, const BlockSettings& s, LoopState& st) noexcept
{
    namespace fm = QuiroFastMath;

    alignas (16) float saturated[NumMain][subBlockCapacity];
    for (std::size_t ch = 0; ch < NumMain; ++ch)
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = amount[i];
            const float v = warmed[ch][i];
            const float drive = 1.0f + 1.1f * a;
            const float shaped = fm::tanh (drive * v) / drive;
            saturated[ch][i] = v + (shaped - v) * 0.28f * a;
        }
    }

    // Loudness tracking: the two mean squares per channel, then (vectorised)
    // the compensation each channel asks for.
    alignas (16) float ratio[NumMain][subBlockCapacity];
    {
        alignas (16) float inPlusFloor[NumMain][subBlockCapacity], outPlusFloor[NumMain][subBlockCapacity];
        float inPower[NumMain], outPower[NumMain];
        std::copy (st.inPower, st.inPower + NumMain, inPower);
        std::copy (st.outPower, st.outPower + NumMain, outPower);
        const float k = s.powerCoefficient;

        for (int i = 0; i < n; ++i)
        {
            const bool active = amount[i] > saturationOnAbove;
            for (std::size_t ch = 0; ch < NumMain; ++ch)
            {
                const float y = signal[ch][i];
                const float sat = saturated[ch][i];
                const float in = inPower[ch] + (y * y - inPower[ch]) * k;
                const float out = outPower[ch] + (sat * sat - outPower[ch]) * k;
                inPower[ch] = active ? in : inPower[ch];
                outPower[ch] = active ? out : outPower[ch];
                inPlusFloor[ch][i] = inPower[ch] + 1.0e-7f;
                outPlusFloor[ch][i] = outPower[ch] + 1.0e-7f;
            }
        }

        std::copy (inPower, inPower + NumMain, st.inPower);
        std::copy (outPower, outPower + NumMain, st.outPower);

        const float lowest = s.compensationMin, highest = s.compensationMax;
        for (std::size_t ch = 0; ch < NumMain; ++ch)
            for (int i = 0; i < n; ++i)
                ratio[ch][i] = std::min (std::max (std::sqrt (inPlusFloor[ch][i] / outPlusFloor[ch][i]), lowest), highest);
    }

    // The compensation ramp: each channel in turn retargets it (restarting the
    // ramp from where it stands), then it advances once per sample.
    auto ramp = st.compensation;

    for (int i = 0; i < n; ++i)
    {
        if (amount[i] > saturationOnAbove)
        {
            for (std::size_t ch = 0; ch < NumMain; ++ch)
            {
                ramp.setTargetValue (ratio[ch][i]);
                signal[ch][i] = saturated[ch][i] * ramp.getCurrentValue();
            }
        }

        ramp.getNextValue();
    }

    st.compensation = ramp;
}
} // namespace

void processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& s, LoopState& state, BlockTotals& totals) noexcept
{
    const bool stereoDetector = io.numDetector > 1;
    const bool stereoMain = io.numMain > 1;

    constexpr int subBlockSize = static_cast<int> (subBlockCapacity);
    for (int offset = 0; offset < numSamples; offset += subBlockSize)
    {
        const int n = std::min (subBlockSize, numSamples - offset);
        if (stereoDetector)
            stereoMain ? processSubBlock<2, 2> (io, offset, n, s, state, totals) : processSubBlock<2, 1> (io, offset, n, s, state, totals);
        else
            stereoMain ? processSubBlock<1, 2> (io, offset, n, s, state, totals) : processSubBlock<1, 1> (io, offset, n, s, state, totals);
    }
}
