#include "QuiroCompProcessor.h"

#include "QuiroProcessorState.h"

#include "QuiroCompEditor.h"
#include "QuiroCompFastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QUIROCOMP_SSE 1
#else
#define QUIROCOMP_SSE 0
#endif

namespace
{
constexpr float detectorFloorDb = -90.0f;
constexpr float meterFloorDb = -60.0f;
constexpr float kneeWidthDb = 6.0f;
constexpr float maxLiftDb = 12.0f;
constexpr float minChangeDb = -12.0f;
constexpr float maxChangeDb = 24.0f;
constexpr float minTimeMs = 0.1f;
constexpr float opto = 1.35f;
constexpr float gainGlidePerSample = 0.0025f;
constexpr float saturationOnAbove = 0.0001f;
constexpr float limitCeiling = 0.988f;
constexpr float detectorHighpassOnAboveHz = 1.0f;

// 20 / ln 10 and its inverse: the sample loop converts decibels through
// the natural log and exp, which are cheaper than log10 and pow and agree
// with them to float rounding.
constexpr float decibelsPerNeper = 8.685889638065037f;
constexpr float nepersPerDecibel = 0.11512925464970229f;

// Non-finite samples, and finite ones so large (2^49, about 294 dB over
// full scale) that their squares would overflow the filter and power
// states, count as broken: they are read as 0 and give silence.
inline bool isUsableSample (float x) noexcept
{
    return std::abs (x) < 562949953421312.0f; // 2^49
}

// Integer test on the exponent bits, so the loop vectorises.
bool containsBrokenSamples (const float* samples, int numSamples) noexcept
{
    std::uint32_t flags = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        flags |= (bits & 0x7f800000u) + 0x28000000u; // carries into bit 31 once the exponent reaches 2^49
    }
    return (flags & 0x80000000u) != 0;
}

void replaceBrokenSamplesWithZero (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = isUsableSample (samples[i]) ? samples[i] : 0.0f;
}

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

float envelopeCoefficient (float timeMs, float sampleRate) noexcept
{
    return std::exp (-1.0f / (sampleRate * std::max (timeMs, minTimeMs) * 0.001f));
}

// The gain computer with its per-ratio constants worked out once.
struct GainCurve
{
    explicit GainCurve (float ratio) noexcept
        : compresses (ratio >= 1.0f)
        , slope (1.0f - 1.0f / ratio)
        , liftFactor (1.0f / ratio - 1.0f)
    {
    }

    float targetChangeDb (float overDb) const noexcept
    {
        return compresses ? reductionDb (overDb) : liftDb (overDb);
    }

    // Branch-free, so that loops over a block vectorise.
    float reductionDb (float overDb) const noexcept
    {
        const float knee = slope * overDb * overDb / (kneeWidthDb * 2.0f);
        const float line = slope * (overDb - kneeWidthDb * 0.5f);
        const float reduction = overDb >= kneeWidthDb ? line : (overDb > 0.0f ? knee : 0.0f);
        return std::min (reduction, maxChangeDb);
    }

    float liftDb (float overDb) const noexcept
    {
        const float lift = std::min (maxLiftDb, liftFactor * -overDb * 0.35f);
        return overDb < 0.0f ? std::max (-lift, minChangeDb) : 0.0f;
    }

    bool compresses;
    float slope;
    float liftFactor;
};

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, Range range, const char* label, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue, Attributes().withLabel (label)));
    };

    addFloat ("threshold", "Threshold", Range (-60.0f, 0.0f, 0.1f, 1.0f), " dB", -18.0f);
    addFloat ("ratio", "Ratio", Range (0.5f, 20.0f, 0.01f, 0.35f), "", 2.0f);
    addFloat ("attack", "Attack", Range (0.1f, 200.0f, 0.1f, 0.35f), " ms", 12.0f);
    addFloat ("release", "Release", Range (20.0f, 2000.0f, 1.0f, 0.35f), " ms", 220.0f);
    addFloat ("makeup", "Makeup", Range (0.0f, 18.0f, 0.1f, 1.0f), " dB", 0.0f);
    addFloat ("mix", "Mix", Range (0.0f, 1.0f, 0.01f, 1.0f), "", 1.0f);
    addFloat ("trim", "Trim", Range (-18.0f, 18.0f, 0.1f, 1.0f), " dB", 0.0f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"auto", 1}, "Auto Release", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Character", juce::StringArray{"Electro", "Opto"}, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"warm", 1}, "Warm", false));
    addFloat ("character", "Character", Range (0.0f, 1.0f, 0.01f, 1.0f), "", 0.0f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"limit", 1}, "Peak Limit", false));
    addFloat ("schpf", "Sidechain HPF", Range (0.0f, 500.0f, 1.0f, 0.4f), " Hz", 0.0f);

    return layout;
}
} // namespace

//==============================================================================
// Parameter values of one block, read once and kept inside their ranges.
struct QuiroCompProcessor::ParameterValues
{
    float thresholdDb, ratio, attackMs, releaseMs, makeupDb, mix, trimDb, character, sidechainHpfHz;
    bool autoRelease, optoMode, warm, limit;
};

// Everything the sample loop needs that stays fixed over a block.
struct QuiroCompProcessor::BlockSettings
{
    float sampleRate;
    float thresholdDb;
    GainCurve curve;
    float attackCoefficient;
    float releaseCoefficient; // used while auto release is off
    bool autoRelease;
    float autoReleaseShortestMs, autoReleaseSpanMs, releaseScale;
    float limitLow, limitHigh;
    float powerCoefficient;
    float compensationMin, compensationMax;
};

struct QuiroCompProcessor::BlockTotals
{
    float detectorPeak = 0.0f;
    float outputPeak = 0.0f;
    float maxReductionDb = 0.0f;
    double inputSumOfSquares = 0.0;
    double outputSumOfSquares = 0.0;
};

// One piece of the block: the sanitised dry copy is the input, the host's
// main channels receive the output.
struct QuiroCompProcessor::ChunkChannels
{
    const float* dry[2]{};
    float* out[2]{};
    const float* detector[2]{};
    int numMain = 0;
    int numDetector = 0;
    bool mainHasBrokenSamples = false;
    bool detectorHasBrokenSamples = false;
};

//==============================================================================
QuiroCompProcessor::QuiroCompProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
{
    thresholdValue = RawParameter (parameters, "threshold");
    ratioValue = RawParameter (parameters, "ratio");
    attackValue = RawParameter (parameters, "attack");
    releaseValue = RawParameter (parameters, "release");
    makeupValue = RawParameter (parameters, "makeup");
    mixValue = RawParameter (parameters, "mix");
    trimValue = RawParameter (parameters, "trim");
    autoReleaseValue = RawParameter (parameters, "auto");
    modeValue = RawParameter (parameters, "mode");
    warmValue = RawParameter (parameters, "warm");
    characterValue = RawParameter (parameters, "character");
    limitValue = RawParameter (parameters, "limit");
    sidechainHpfValue = RawParameter (parameters, "schpf");
}

QuiroCompProcessor::~QuiroCompProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuiroCompProcessor::createParameterLayout()
{
    return makeLayout();
}

juce::AudioProcessorEditor* QuiroCompProcessor::createEditor()
{
    return new QuiroCompEditor (*this);
}

//==============================================================================
float QuiroCompProcessor::computeTargetChangeDb (float overDb, float ratio) noexcept
{
    return GainCurve (ratio).targetChangeDb (overDb);
}

float QuiroCompProcessor::ballisticSmooth (float blockSeconds, float current, float target, float riseSeconds, float fallSeconds) noexcept
{
    const float c = std::exp (-blockSeconds / (target > current ? riseSeconds : fallSeconds));
    return (1.0f - c) * target + c * current;
}

//==============================================================================
void QuiroCompProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = QuiroParameterReading::sanitiseSampleRate (sampleRate);

    const int capacity = QuiroParameterReading::sanitiseBlockSize (maximumExpectedSamplesPerBlock);
    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != capacity)
        dryBuffer.setSize (2, capacity);

    reductionEnvelopeDb = 0.0f;
    appliedGain = 1.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        warmthLowpass[ch] = 0.0f;
        detectorLowpass[ch] = 0.0f;
        saturationInPower[ch] = 0.0f;
        saturationOutPower[ch] = 0.0f;
    }
    inputRmsDb = outputRmsDb = meterFloorDb;
    inputMeterDb = outputMeterDb = meterFloorDb;
    reductionMeterDb = 0.0f;
    suggestedClipGainDb.store (0.0f);

    dryWetMix.reset (currentSampleRate, 0.02);
    outputGain.reset (currentSampleRate, 0.02);
    saturationAmount.reset (currentSampleRate, 0.04);
    saturationCompensation.reset (currentSampleRate, 0.5);
    sidechainCutoff.reset (currentSampleRate, 0.03);

    const auto values = readParameters();
    dryWetMix.setCurrentAndTargetValue (values.mix);
    outputGain.setCurrentAndTargetValue (1.0f);
    saturationAmount.setCurrentAndTargetValue (0.0f);
    saturationCompensation.setCurrentAndTargetValue (1.0f);
    sidechainCutoff.setCurrentAndTargetValue (values.sidechainHpfHz);
}

QuiroCompProcessor::ParameterValues QuiroCompProcessor::readParameters() const noexcept
{
    ParameterValues v;
    v.thresholdDb = thresholdValue.read();
    v.ratio = ratioValue.read();
    v.attackMs = attackValue.read();
    v.releaseMs = releaseValue.read();
    v.makeupDb = makeupValue.read();
    v.mix = mixValue.read();
    v.trimDb = trimValue.read();
    v.character = characterValue.read();
    v.sidechainHpfHz = sidechainHpfValue.read();
    v.autoRelease = autoReleaseValue.isOn();
    v.optoMode = modeValue.isOn();
    v.warm = warmValue.isOn();
    v.limit = limitValue.isOn();
    return v;
}

QuiroCompProcessor::BlockSettings QuiroCompProcessor::makeBlockSettings (const ParameterValues& v) const noexcept
{
    const float fs = static_cast<float> (currentSampleRate);
    const float releaseScale = v.optoMode ? opto : 1.0f;
    const float infinity = std::numeric_limits<float>::infinity();

    return BlockSettings{
        fs,
        v.thresholdDb,
        GainCurve (v.ratio),
        envelopeCoefficient (v.attackMs, fs),
        envelopeCoefficient (v.releaseMs * releaseScale, fs),
        v.autoRelease,
        0.55f * v.releaseMs,
        1.8f * v.releaseMs - 0.55f * v.releaseMs,
        releaseScale,
        v.limit ? -limitCeiling : -infinity,
        v.limit ? limitCeiling : infinity,
        1.0f - std::exp (-1.0f / (0.75f * fs)),
        juce::Decibels::decibelsToGain (-1.5f),
        juce::Decibels::decibelsToGain (1.5f),
    };
}

//==============================================================================
void QuiroCompProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numMain = std::min ({getMainBusNumInputChannels(), getMainBusNumOutputChannels(), buffer.getNumChannels(), 2});

    // The side-chain keys the detector whenever the host has enabled its bus.
    bool keyedBySidechain = false;
    int sidechainOffset = 0, numSidechain = 0;
    if (getBusCount (true) > 1)
    {
        if (auto* bus = getBus (true, 1); bus != nullptr && bus->isEnabled())
        {
            keyedBySidechain = true;
            sidechainOffset = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            numSidechain = juce::jlimit (0, 2, std::min (bus->getNumberOfChannels(), buffer.getNumChannels() - sidechainOffset));
        }
    }

    const auto values = readParameters();
    saturationAmount.setTargetValue (std::max (values.warm ? 0.5f : 0.0f, values.character));
    dryWetMix.setTargetValue (values.mix);
    outputGain.setTargetValue (juce::Decibels::decibelsToGain (values.trimDb + values.makeupDb));
    sidechainCutoff.setTargetValue (values.sidechainHpfHz);

    const auto settings = makeBlockSettings (values);
    BlockTotals totals;

    // Only reached when the host never called prepareToPlay.
    if (dryBuffer.getNumChannels() < 2 || dryBuffer.getNumSamples() == 0)
        dryBuffer.setSize (2, std::max (1, numSamples));

    // Longer blocks than prepared run in pieces that fit the dry copy. A
    // buffer without main channels has nothing to process.
    const int chunkCapacity = dryBuffer.getNumSamples();

    for (int start = 0; numMain > 0 && start < numSamples; start += chunkCapacity)
    {
        const int n = std::min (chunkCapacity, numSamples - start);
        ChunkChannels io;
        io.numMain = numMain;

        for (int ch = 0; ch < numMain; ++ch)
        {
            auto* dry = dryBuffer.getWritePointer (ch);
            juce::FloatVectorOperations::copy (dry, buffer.getReadPointer (ch, start), n);

            if (containsBrokenSamples (dry, n))
            {
                replaceBrokenSamplesWithZero (dry, n);
                io.mainHasBrokenSamples = true;
            }

            io.dry[ch] = dry;
            io.out[ch] = buffer.getWritePointer (ch, start);
        }

        if (keyedBySidechain)
        {
            io.numDetector = numSidechain;
            for (int ch = 0; ch < numSidechain; ++ch)
            {
                io.detector[ch] = buffer.getReadPointer (sidechainOffset + ch, start);
                io.detectorHasBrokenSamples = io.detectorHasBrokenSamples || containsBrokenSamples (io.detector[ch], n);
            }
        }
        else
        {
            io.numDetector = numMain;
            for (int ch = 0; ch < numMain; ++ch)
                io.detector[ch] = io.dry[ch];
        }

        processChunk (io, n, settings, totals);
    }

    updateDisplays (totals, numSamples, numMain);
}

// The evolving processing state, copied into locals for a chunk so that the
// output writes cannot alias it.
struct QuiroCompProcessor::LoopState
{
    juce::SmoothedValue<float> mix, gain, amount, compensation, cutoff;
    float envelopeDb = 0.0f, applied = 1.0f;
    float detector[2]{}, warmth[2]{}, inPower[2]{}, outPower[2]{};
};

void QuiroCompProcessor::processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& s, BlockTotals& totals) noexcept
{
    LoopState state;
    state.mix = dryWetMix;
    state.gain = outputGain;
    state.amount = saturationAmount;
    state.compensation = saturationCompensation;
    state.cutoff = sidechainCutoff;
    state.envelopeDb = reductionEnvelopeDb;
    state.applied = appliedGain;
    for (int ch = 0; ch < 2; ++ch)
    {
        state.detector[ch] = detectorLowpass[ch];
        state.warmth[ch] = warmthLowpass[ch];
        state.inPower[ch] = saturationInPower[ch];
        state.outPower[ch] = saturationOutPower[ch];
    }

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

    dryWetMix = state.mix;
    outputGain = state.gain;
    saturationAmount = state.amount;
    saturationCompensation = state.compensation;
    sidechainCutoff = state.cutoff;
    reductionEnvelopeDb = state.envelopeDb;
    appliedGain = state.applied;
    for (int ch = 0; ch < 2; ++ch)
    {
        detectorLowpass[ch] = state.detector[ch];
        warmthLowpass[ch] = state.warmth[ch];
        saturationInPower[ch] = state.inPower[ch];
        saturationOutPower[ch] = state.outPower[ch];
    }
}

// One sub-block in short passes: the exp/log/tanh stages run as loops the
// compiler vectorises, the recursive stages as tight scalar loops that carry
// several independent chains at once.
template <std::size_t NumDetector, std::size_t NumMain>
void QuiroCompProcessor::processSubBlock (const ChunkChannels& io, int offset, int n, const BlockSettings& s, LoopState& st, BlockTotals& totals) noexcept
{
    namespace fm = quirocomp::fastmath;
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
void QuiroCompProcessor::saturate (float (&signal)[NumMain][subBlockCapacity], const float (&warmed)[NumMain][subBlockCapacity], const float* amount, int n, const BlockSettings& s, LoopState& st) noexcept
{
    namespace fm = quirocomp::fastmath;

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

void QuiroCompProcessor::updateDisplays (const BlockTotals& totals, int numSamples, int numMainChannels) noexcept
{
    const float blockSeconds = static_cast<float> (numSamples) / static_cast<float> (currentSampleRate);

    inputMeterDb = ballisticSmooth (blockSeconds, inputMeterDb, juce::Decibels::gainToDecibels (totals.detectorPeak, meterFloorDb), 0.015f, 0.35f);
    outputMeterDb = ballisticSmooth (blockSeconds, outputMeterDb, juce::Decibels::gainToDecibels (totals.outputPeak, meterFloorDb), 0.015f, 0.35f);
    reductionMeterDb = ballisticSmooth (blockSeconds, reductionMeterDb, totals.maxReductionDb, 0.02f, 0.35f);

    inputLevelDb.store (inputMeterDb);
    outputLevelDb.store (outputMeterDb);
    gainReductionDb.store (reductionMeterDb);

    const double count = std::max (1, numMainChannels * numSamples);
    const float inputRms = juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (totals.inputSumOfSquares / count)), meterFloorDb);
    const float outputRms = juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (totals.outputSumOfSquares / count)), meterFloorDb);
    const float c = std::exp (-blockSeconds / 1.5f);
    inputRmsDb = c * inputRmsDb + (1.0f - c) * inputRms;
    outputRmsDb = c * outputRmsDb + (1.0f - c) * outputRms;

    suggestedClipGainDb.store (juce::jlimit (-18.0f, 18.0f, inputRmsDb - outputRmsDb));
}

//==============================================================================
void QuiroCompProcessor::applyFactoryPreset (int index)
{
    if (index < 0 || index >= numFactoryPresets)
        return;

    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    for (size_t k = 0; k < presetParameterIds.size(); ++k)
        if (auto* parameter = parameters.getParameter (presetParameterIds[k]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[k]));

    currentProgram.store (index);
}

void QuiroCompProcessor::setCurrentProgram (int index)
{
    if (index >= 0 && index < numFactoryPresets)
        currentProgram.store (index);
}

const juce::String QuiroCompProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPresets)
        return {};
    return getFactoryPresets()[static_cast<size_t> (index)].name;
}

//==============================================================================
void QuiroCompProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    QuiroProcessorState::save (parameters, currentProgram.load(), destData);
}

void QuiroCompProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto program = QuiroProcessorState::restore (parameters, data, sizeInBytes, numFactoryPresets))
        currentProgram.store (*program);
}

bool QuiroCompProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return QuiroProcessorState::isLayoutSupported (layouts);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuiroCompProcessor();
}
