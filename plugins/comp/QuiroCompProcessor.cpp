/*
 * Runs a two-channel compressor in a JUCE plugin, with metering, presets and saved state around
 * it. processBlock reads the parameters once, turns them into cached block settings, copies the
 * input to a dry buffer and hands chunks to the sample loop chosen in prepareToPlay. Envelope,
 * filter and smoother state lives in members, and processChunk copies it into a local struct
 * before the loop and back after it, so it carries on across chunks and blocks. Totals gathered
 * over the block then drive the meters, which reach the editor through atomics. prepareToPlay must
 * run again when the sample rate changes, because ramps and coefficients depend on it.
 */
#include "QuiroCompProcessor.h"

#include "QuiroProcessorState.h"

#include "QuiroCompEditor.h"

#include <cmath>
#include <limits>

namespace
{
using namespace QuiroCompKernel;

// Silence reads as this level instead of minus infinity, which would otherwise stay in the
// smoothed meters for good.
constexpr float meterFloorDb = -60.0f;
// Multiplies the release time in Opto mode: 220 ms becomes 297 ms.
constexpr float opto = 1.35f;
// A linear amplitude, about -0.1 dB.
constexpr float limitCeiling = 0.988f;

float envelopeCoefficient (float timeMs, float sampleRate) noexcept
{
    // One-pole factor: after timeMs, 1/e (about 37%) of the distance to the target remains. 12 ms
    // at 48 kHz is 576 samples, giving exp(-1/576), about 0.9983. The lower bound on the time
    // prevents a division by zero.
    return std::exp (-1.0f / (sampleRate * std::max (timeMs, minTimeMs) * 0.001f));
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The last Range argument is the skew: below 1 it gives low values more of the knob's travel.
    // Attack with 0.35 sits near 28 ms at half travel, not 100 ms.
    auto addFloat = [&layout] (const char* id, const char* name, Range range, const char* label, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue, Attributes().withLabel (label)));
    };

    addFloat ("threshold", "Threshold", Range (-60.0f, 0.0f, 0.1f, 1.0f), " dB", -18.0f);
    // The range must stay above zero, since GainCurve divides by the ratio. Values under 1 switch
    // the curve from reduction to lift.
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
bool QuiroCompProcessor::ParameterValues::sameAs (const ParameterValues& other) const noexcept
{
    // Both arrays must list the same fields in the same order. A field added to ParameterValues
    // has to be compared here too, or deriveSettings keeps using old settings when only that field
    // changes.
    const float mine[] = {thresholdDb, ratio, attackMs, releaseMs, makeupDb, mix, trimDb, character, sidechainHpfHz};
    const float theirs[] = {other.thresholdDb, other.ratio, other.attackMs, other.releaseMs, other.makeupDb, other.mix, other.trimDb, other.character, other.sidechainHpfHz};
    for (size_t k = 0; k < std::size (mine); ++k)
        if (! juce::exactlyEqual (mine[k], theirs[k]))
            return false;

    return autoRelease == other.autoRelease && optoMode == other.optoMode && warm == other.warm && limit == other.limit;
}

//==============================================================================
QuiroCompProcessor::QuiroCompProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
{
    // These IDs must match the ones in makeLayout. The lookups rely on parameters having been
    // built in the initialiser list.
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
    // Static because the constructor calls it in the initialiser list, before the processor is
    // fully built.
    return makeLayout();
}

juce::AudioProcessorEditor* QuiroCompProcessor::createEditor()
{
    // The caller takes ownership of the editor, which keeps a reference to this processor and so
    // must be destroyed first.
    return new QuiroCompEditor (*this);
}

//==============================================================================
float QuiroCompProcessor::computeTargetChangeDb (float overDb, float ratio) noexcept
{
    // At ratio 4 and 12 dB over, the slope is 0.75 and the result 0.75 * (12 - 3) = 6.75 dB of
    // reduction. At ratio 0.5 and 20 dB under, the lift is 20 * 0.35 = 7 dB, returned as -7.
    return GainCurve (ratio).targetChangeDb (overDb);
}

float QuiroCompProcessor::ballisticSmooth (float blockSeconds, float current, float target, float riseSeconds, float fallSeconds) noexcept
{
    // Using the block's duration keeps the meter speed the same at any block size. A 10 ms block
    // falling from -10 towards -60 with 0.35 s gives c of about 0.972 and a result near -11.4. A
    // block of zero length gives c = 1 and leaves the value alone; both times must be above zero.
    const float c = std::exp (-blockSeconds / (target > current ? riseSeconds : fallSeconds));
    return (1.0f - c) * target + c * current;
}

//==============================================================================
void QuiroCompProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = QuiroParameterReading::sanitiseSampleRate (sampleRate);

    const int capacity = QuiroParameterReading::sanitiseBlockSize (maximumExpectedSamplesPerBlock);
    // Reallocates only when the size changes. The capacity also sets the longest chunk
    // processBlock passes on.
    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != capacity)
        dryBuffer.setSize (2, capacity);

    // Clears what the previous run left behind, so old audio cannot shape the start of the new
    // one. The gain is linear, so 1 means no change.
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

    // Ramp lengths are in seconds: 0.02 is 960 samples at 48 kHz.
    dryWetMix.reset (currentSampleRate, 0.02);
    outputGain.reset (currentSampleRate, 0.02);
    saturationAmount.reset (currentSampleRate, 0.04);
    saturationCompensation.reset (currentSampleRate, 0.5);
    sidechainCutoff.reset (currentSampleRate, 0.03);

    // Mix and cutoff start at their parameter values without a ramp. Output gain starts at unity
    // and saturation at zero, so both glide to the targets that the first processBlock sets.
    const auto values = readParameters();
    dryWetMix.setCurrentAndTargetValue (values.mix);
    outputGain.setCurrentAndTargetValue (1.0f);
    saturationAmount.setCurrentAndTargetValue (0.0f);
    saturationCompensation.setCurrentAndTargetValue (1.0f);
    sidechainCutoff.setCurrentAndTargetValue (values.sidechainHpfHz);

    processChunkKernel = QuiroCompKernel::selectChunkFunction();
    // The cache compares parameter values only, not the sample rate, so coefficients for the old
    // rate would survive if it were not dropped here.
    derived.reset();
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

    // The initialisers are positional and must follow the member order of BlockSettings. With a
    // release of 220 ms the auto-release range starts at 121 ms and spans 275 ms, ending at 396
    // ms; the Opto scale is passed separately and not included in these two. Infinite limits let
    // every finite sample through when the limiter is off. The power average has a time constant
    // of 0.75 s, and the compensation bounds of -1.5 and +1.5 dB are gains of about 0.84 and 1.19.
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

const QuiroCompProcessor::DerivedSettings& QuiroCompProcessor::deriveSettings (const ParameterValues& values) noexcept
{
    // Trim and makeup add in decibels before conversion: -3 and +6 give +3 dB, a gain of about
    // 1.41. The returned reference points into the cache and lasts only until the next emplace or
    // reset.
    if (! derived.has_value() || ! derived->values.sameAs (values))
        derived.emplace (DerivedSettings{values, makeBlockSettings (values), juce::Decibels::decibelsToGain (values.trimDb + values.makeupDb)});

    return *derived;
}

//==============================================================================
void QuiroCompProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals to zero, since filter and envelope states decaying into silence could
    // otherwise slow the CPU sharply.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // Capped at two because the dry buffer, the channel pointers and the per-channel state all
    // have two entries.
    const int numMain = std::min ({getMainBusNumInputChannels(), getMainBusNumOutputChannels(), buffer.getNumChannels(), 2});

    // The side-chain keys the detector whenever the host has enabled its bus.
    bool keyedBySidechain = false;
    int sidechainOffset = 0, numSidechain = 0;
    if (getBusCount (true) > 1)
    {
        if (auto* bus = getBus (true, 1); bus != nullptr && bus->isEnabled())
        {
            // Set even if no side-chain channel fits in the buffer; the detector then gets zero
            // channels and does not fall back to the main input.
            keyedBySidechain = true;
            // Side-chain channels follow the main ones in the same buffer, so with a stereo main
            // input the offset is 2.
            sidechainOffset = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            numSidechain = juce::jlimit (0, 2, std::min (bus->getNumberOfChannels(), buffer.getNumChannels() - sidechainOffset));
        }
    }

    const auto values = readParameters();
    const auto& block = deriveSettings (values);
    // Warm acts as a floor under the character amount: 0.2 becomes 0.5, while 0.8 stays 0.8.
    saturationAmount.setTargetValue (std::max (values.warm ? 0.5f : 0.0f, values.character));
    dryWetMix.setTargetValue (values.mix);
    outputGain.setTargetValue (block.outputGain);
    sidechainCutoff.setTargetValue (values.sidechainHpfHz);

    const auto& settings = block.settings;
    BlockTotals totals;

    // Only reached when the host never called prepareToPlay.
    if (dryBuffer.getNumChannels() < 2 || dryBuffer.getNumSamples() == 0)
        dryBuffer.setSize (2, std::max (1, numSamples));

    // Longer blocks than prepared run in pieces that fit the dry copy. A
    // buffer without main channels has nothing to process.
    const int chunkCapacity = dryBuffer.getNumSamples();

    // With a capacity of 512, a block of 1200 samples runs as 512, 512 and 176. Smoothers and
    // totals carry on from chunk to chunk.
    for (int start = 0; numMain > 0 && start < numSamples; start += chunkCapacity)
    {
        const int n = std::min (chunkCapacity, numSamples - start);
        ChunkChannels io;
        io.numMain = numMain;

        for (int ch = 0; ch < numMain; ++ch)
        {
            // The host's buffer holds the input and receives the output, so the input must be
            // copied before the loop overwrites it.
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
                // Read in place from the host's buffer, so broken samples are only flagged here,
                // not replaced as in the dry copy.
                io.detector[ch] = buffer.getReadPointer (sidechainOffset + ch, start);
                io.detectorHasBrokenSamples = io.detectorHasBrokenSamples || containsBrokenSamples (io.detector[ch], n);
            }
        }
        else
        {
            // Without a side-chain the detector reads the dry copies, already cleared of broken
            // samples, so its own flag stays false.
            io.numDetector = numMain;
            for (int ch = 0; ch < numMain; ++ch)
                io.detector[ch] = io.dry[ch];
        }

        processChunk (io, n, settings, totals);
    }

    // Also runs when there are no main channels: the totals are then zero and the meters fall
    // towards their floor.
    updateDisplays (totals, numSamples, numMain);
}

void QuiroCompProcessor::processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& s, BlockTotals& totals) noexcept
{
    // Every member copied in here must be copied back below. One left out would restart from its
    // old value at the next chunk, which could be heard as a jump in gain or filtering.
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

    processChunkKernel (io, numSamples, s, state, totals);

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

void QuiroCompProcessor::updateDisplays (const BlockTotals& totals, int numSamples, int numMainChannels) noexcept
{
    const float blockSeconds = static_cast<float> (numSamples) / static_cast<float> (currentSampleRate);

    // The level meters rise with 15 ms and fall with 350 ms, so short peaks remain visible. The
    // input meter takes the detector's peak, not the input's sum of squares.
    inputMeterDb = ballisticSmooth (blockSeconds, inputMeterDb, juce::Decibels::gainToDecibels (totals.detectorPeak, meterFloorDb), 0.015f, 0.35f);
    outputMeterDb = ballisticSmooth (blockSeconds, outputMeterDb, juce::Decibels::gainToDecibels (totals.outputPeak, meterFloorDb), 0.015f, 0.35f);
    reductionMeterDb = ballisticSmooth (blockSeconds, reductionMeterDb, totals.maxReductionDb, 0.02f, 0.35f);

    inputLevelDb.store (inputMeterDb);
    outputLevelDb.store (outputMeterDb);
    gainReductionDb.store (reductionMeterDb);

    // The mean is taken over all channels and samples together. The lower bound of 1 avoids
    // dividing zero by zero on an empty block.
    const double count = std::max (1, numMainChannels * numSamples);
    const float inputRms = juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (totals.inputSumOfSquares / count)), meterFloorDb);
    const float outputRms = juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (totals.outputSumOfSquares / count)), meterFloorDb);
    // A slow average with a 1.5 s time constant, applied to the decibel values rather than to the
    // power.
    const float c = std::exp (-blockSeconds / 1.5f);
    inputRmsDb = c * inputRmsDb + (1.0f - c) * inputRms;
    outputRmsDb = c * outputRmsDb + (1.0f - c) * outputRms;

    // An input average of -18 dB and an output average of -22 dB suggest +4 dB. When both rest on
    // the meter floor the suggestion is 0.
    suggestedClipGainDb.store (juce::jlimit (-18.0f, 18.0f, inputRmsDb - outputRmsDb));
}

//==============================================================================
void QuiroCompProcessor::applyFactoryPreset (int index)
{
    if (index < 0 || index >= numFactoryPresets)
        return;

    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    // Presets hold plain units, while the host expects 0 to 1: a threshold of -30 dB is sent as
    // 0.5. An ID without a parameter is skipped.
    for (size_t k = 0; k < presetParameterIds.size(); ++k)
        if (auto* parameter = parameters.getParameter (presetParameterIds[k]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[k]));

    currentProgram.store (index);
}

void QuiroCompProcessor::setCurrentProgram (int index)
{
    // Records the index only and leaves the parameters as they are; applyFactoryPreset is what
    // loads a preset's values.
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
    // If restore returns no program, the current index is kept.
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
    // The plugin wrapper calls createPluginFilter for each new instance and owns the result.
    return new QuiroCompProcessor();
}
