/*
 * Clips audio at an oversampled rate, mixes it with a delayed dry copy and reports levels to the
 * editor. prepareToPlay must come first: it builds the oversampler, sizes the scratch buffers and
 * picks the kernels. processBlock silences unusable samples, fixes drive, ceiling and shape for
 * the block, then takes each piece through dry delay, upsampling, one of two clipping paths,
 * downsampling and the mix. Filters, delay, smoothers and energies carry over from block to block.
 * Meter values and monitor entries reach the editor through atomics.
 */
#include "QuiroClipProcessor.h"

#include "QuiroClipEditor.h"
#include "QuiroProcessorState.h"

#include <cmath>

namespace
{
// Keeps the division by the ceiling finite, whatever the smoothed ceiling is.
constexpr float minimumCeilingDivisor = 0.0001f;
// The shape parameter moves in steps of 0.01, so in practice zero takes the hard path and the
// first step above it takes the blend.
constexpr float hardShapeLimit = 0.0001f;
constexpr float meterFloorDb = -60.0f;
constexpr float clipHoldSeconds = 2.0f;
constexpr float clipFallDbPerSecond = 2.5f;
constexpr float monitorRange = 1.35f;
// Oversampled frames per pass of the character blend: its scratch stays
// small and in the first-level cache whatever the block size.
constexpr int characterChunk = 256;

// Anything beyond this is no audio signal (about +180 dBFS); such samples,
// and NaN or infinity, are taken as silence so they cannot poison the
// filters, delay and energies.
constexpr float largestUsableSample = 1.0e9f;

void replaceUnusableSamples (float* samples, int numSamples) noexcept
{
    // The comparison is written so that NaN fails it and falls to the zero branch; testing for
    // "greater than the limit" instead would let NaN through.
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::abs (samples[i]) <= largestUsableSample ? samples[i] : 0.0f;
}

float peakToMeterDb (float peak) noexcept
{
    // The logarithm of 0 is minus infinity, so silence returns early. A peak of 0.5 gives -6.02
    // dB, and anything under 0.001 rests on the floor.
    if (peak <= 0.0f)
        return meterFloorDb;
    return std::max (meterFloorDb, 20.0f * std::log10 (peak));
}
} // namespace

// This is the order of the values in each factory preset; applyFactoryPreset pairs the two lists
// by index.
const std::array<const char*, 5> QuiroClipProcessor::presetParameterIds{"clip", "ceiling", "shape", "mix", "output"};

const std::array<QuiroClipProcessor::FactoryPreset, QuiroClipProcessor::numFactoryPresets>& QuiroClipProcessor::getFactoryPresets()
{
    // A preset's position is its program number, which the editor's box uses and the saved state
    // stores. Inserting or reordering entries would make numbers in existing sessions name other
    // presets.
    static const std::array<FactoryPreset, numFactoryPresets> presets{{
        {"Transparent Peak Control", {2.5f, -0.3f, 0.05f, 1.0f, 0.0f}},
        {"Drum Bus", {5.0f, -0.5f, 0.18f, 1.0f, -0.5f}},
        {"Kick Control", {4.0f, -0.3f, 0.08f, 1.0f, 0.0f}},
        {"Snare Punch", {6.0f, -0.4f, 0.12f, 0.9f, 0.0f}},
        {"Bass Control", {4.5f, -0.5f, 0.22f, 1.0f, -0.5f}},
        {"Mix Bus Gentle", {2.0f, -0.3f, 0.08f, 1.0f, 0.0f}},
        {"Mastering Light", {1.2f, -0.2f, 0.04f, 1.0f, 0.0f}},
        {"Warm Clip", {4.0f, -0.7f, 0.55f, 1.0f, -0.5f}},
        {"Dense Clip", {7.0f, -1.0f, 0.35f, 0.85f, -1.0f}},
    }};
    return presets;
}

juce::AudioProcessorValueTreeState::ParameterLayout QuiroClipProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, float start, float end, float interval, float defaultValue, const char* unit)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1},
                                                                 name,
                                                                 juce::NormalisableRange<float> (start, end, interval),
                                                                 defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (unit)));
    };

    // The ids tie the layout to the preset table, the RawParameter handles and the editor's knobs,
    // and saved states refer to them too, so a rename has to reach all of these and breaks older
    // sessions.
    addFloat ("clip", "Clip", 0.0f, 24.0f, 0.1f, 0.0f, " dB");
    addFloat ("ceiling", "Ceiling", -12.0f, 0.0f, 0.1f, -0.3f, " dB");
    addFloat ("shape", "Character", 0.0f, 1.0f, 0.01f, 0.0f, "");
    addFloat ("mix", "Mix", 0.0f, 1.0f, 0.01f, 1.0f, "");
    addFloat ("output", "Output", -18.0f, 6.0f, 0.1f, 0.0f, " dB");
    return layout;
}

QuiroClipProcessor::QuiroClipProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
{
    monitor.clear();
    // The handles are bound once, after the parameter tree exists, so the audio thread does not
    // name the ids again.
    clipParameter = RawParameter (parameters, "clip");
    ceilingParameter = RawParameter (parameters, "ceiling");
    shapeParameter = RawParameter (parameters, "shape");
    mixParameter = RawParameter (parameters, "mix");
    outputParameter = RawParameter (parameters, "output");
}

juce::AudioProcessorEditor* QuiroClipProcessor::createEditor()
{
    return new QuiroClipEditor (*this);
}

//==============================================================================
void QuiroClipProcessor::setCurrentProgram (int index)
{
    // The cast turns a negative index into a huge number, so one comparison rejects both ends: -1
    // becomes 4294967295. Only the number is stored here; no parameter moves, unlike in
    // applyFactoryPreset.
    if (static_cast<unsigned> (index) < static_cast<unsigned> (numFactoryPresets))
        currentProgram.store (index);
}

const juce::String QuiroClipProcessor::getProgramName (int index)
{
    if (static_cast<unsigned> (index) < static_cast<unsigned> (numFactoryPresets))
        return getFactoryPresets()[static_cast<size_t> (index)].name;
    return {};
}

void QuiroClipProcessor::applyFactoryPreset (int index)
{
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (numFactoryPresets))
        return;

    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
    {
        if (auto* parameter = parameters.getParameter (presetParameterIds[i]))
        {
            const auto& range = parameter->getNormalisableRange();
            // The host is notified in normalised values, so the preset value is first snapped to
            // the parameter's step and then mapped to 0..1. A ceiling of -0.3 dB in -12..0 becomes
            // 11.7 / 12 = 0.975.
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (preset.values[i])));
        }
    }
    currentProgram.store (index);
}

void QuiroClipProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    QuiroProcessorState::save (parameters, currentProgram.load(), destData);
}

void QuiroClipProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The program number changes only when restore yields one; otherwise the current number stays.
    if (const auto program = QuiroProcessorState::restore (parameters, data, sizeInBytes, numFactoryPresets))
        currentProgram.store (*program);
}

bool QuiroClipProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return QuiroProcessorState::isLayoutSupported (layouts);
}

//==============================================================================
void QuiroClipProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The rate and block size are sanitised before anything is derived from them, because
    // divisions, buffer sizes and the step of the piece loop depend on them.
    const double fs = QuiroParameterReading::sanitiseSampleRate (sampleRate);
    const int maxBlock = QuiroParameterReading::sanitiseBlockSize (maximumExpectedSamplesPerBlock);
    const int channels = std::max (1, getTotalNumOutputChannels());

    currentSampleRate = fs;
    pieceSize = maxBlock;
    preparedChannels = channels;

    // The last argument asks for a whole-sample latency, so the dry path can be aligned by a delay
    // of whole samples and the rounding below loses nothing of substance.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (static_cast<size_t> (channels),
                                                                    static_cast<size_t> (oversamplingStages),
                                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                    false,
                                                                    true);
    oversampler->initProcessing (static_cast<size_t> (maxBlock));

    const int latency = static_cast<int> (std::round (oversampler->getLatencyInSamples()));
    setLatencySamples (latency);

    // The delay length comes from the oversampler's latency, so this has to follow the
    // oversampler's preparation.
    dryDelay.prepare ({fs, static_cast<juce::uint32> (maxBlock), static_cast<juce::uint32> (channels)});
    dryDelay.setDelay (static_cast<float> (std::min (latency, maximumDryDelay)));
    dryDelay.reset();

    heldClipDb = 0.0f;
    holdTimeLeft = 0.0f;
    inputMeterDb = meterFloorDb;
    outputMeterDb = meterFloorDb;

    // One ring entry covers about a quarter of a millisecond: 12 input samples at 48 kHz, 11 at
    // 44.1 kHz. The 256 slots together hold about 64 ms of signal.
    monitorDecimation = std::max (1, static_cast<int> (std::round (fs / 4000.0)));
    monitorSampleCount = 0;
    pendingPeak = 0.0f;
    pendingClip = false;
    monitor.clear();

    // Both buffers are allocated here so that the audio thread has no need to. The scratch has
    // five rows, one per CharacterScratch pointer, each holding 256 samples for every channel.
    dryBuffer.setSize (channels, pieceSize, false, true, false);
    characterScratch.setSize (5, channels * characterChunk, false, true, false);
    kernels = &QuiroClipKernel::selectKernels();

    for (auto* smoother : {&driveSmoother, &ceilingSmoother, &mixSmoother, &outputSmoother})
        smoother->reset (fs, 0.015);
    // Drive, ceiling and output start at unity and ramp to their parameters over the first 15 ms
    // of audio, while the mix starts at its parameter's value.
    driveSmoother.setCurrentAndTargetValue (1.0f);
    ceilingSmoother.setCurrentAndTargetValue (1.0f);
    outputSmoother.setCurrentAndTargetValue (1.0f);
    mixSmoother.setCurrentAndTargetValue (mixParameter.read());

    // This smoother steps at the oversampled rate, hence the factor of 4; it has to agree with
    // oversamplingStages, as does the factor in energyCoefficient.
    compensationSmoother.reset (4.0 * fs, 0.5);
    compensationSmoother.setCurrentAndTargetValue (1.0f);
    hardEnergy = 0.0f;
    softEnergy = 0.0f;

    // The one-pole step for a time constant of 0.75 s at four times the sample rate. At 48 kHz
    // that is 1 / 144000, about 0.0000069 per update.
    energyCoefficient = 1.0f - std::exp (-1.0f / (static_cast<float> (fs) * 0.75f * 4.0f));
}

void QuiroClipProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (oversampler == nullptr)
        return;

    const int numChannels = std::min (buffer.getNumChannels(), preparedChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        replaceUnusableSamples (buffer.getWritePointer (ch), buffer.getNumSamples());

    // This must run while the buffer still holds the undelayed input, because the wet path's
    // filters expect to hear that.
    keepOversamplerRunning (buffer, numChannels);

    // The line that aligns the dry path, so leaving bypass continues it.
    LatencyCompensatedBypass::process (dryDelay, buffer, numChannels);
}

// While bypassed, the oversampling filters go on hearing the input (the result
// is thrown away), so the wet path resumes without a gap when bypass ends.
void QuiroClipProcessor::keepOversamplerRunning (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int start = 0; start < buffer.getNumSamples(); start += pieceSize)
    {
        const int length = std::min (pieceSize, buffer.getNumSamples() - start);
        // dryBuffer serves as the scratch here, so the caller's buffer stays untouched; it holds
        // pieceSize samples, which is why the input is copied piece by piece.
        for (int ch = 0; ch < numChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, start, length);

        auto scratch = juce::dsp::AudioBlock<float> (dryBuffer)
                           .getSubsetChannelBlock (0, static_cast<size_t> (numChannels))
                           .getSubBlock (0, static_cast<size_t> (length));
        oversampler->processSamplesUp (scratch);
        oversampler->processSamplesDown (scratch);
    }
}

void QuiroClipProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), preparedChannels);
    // Returning on zero samples or channels also keeps the channel average in gatherMonitor from
    // dividing by zero.
    if (numSamples <= 0 || numChannels <= 0 || oversampler == nullptr)
        return;

    // This comes before all processing because one NaN would stay in the recursive filters and the
    // running energies long after its block.
    for (int ch = 0; ch < numChannels; ++ch)
        replaceUnusableSamples (buffer.getWritePointer (ch), numSamples);

    // beginBlock also clears the three peak accumulators that the pieces add to, so it has to run
    // before the first piece.
    const auto settings = beginBlock (numSamples);
    const bool monitorOn = monitorActive.load();

    // The block goes through in pieces no longer than the oversampler was
    // prepared for, whatever its length; everything per block (drive,
    // ceiling, meters, hold) still spans the whole block.
    for (int start = 0; start < numSamples; start += pieceSize)
        processPiece (buffer, numChannels, start, std::min (pieceSize, numSamples - start), settings, monitorOn);

    const float blockSeconds = static_cast<float> (numSamples) / static_cast<float> (currentSampleRate);
    publishMeters (blockSeconds, inputPeak, outputPeak);
    updateClipHold (blockSeconds, overshoot, settings.ceiling);
}

QuiroClipProcessor::BlockSettings QuiroClipProcessor::beginBlock (int numSamples)
{
    driveSmoother.setTargetValue (driveGain.of (clipParameter.read()));
    ceilingSmoother.setTargetValue (ceilingGain.of (ceilingParameter.read()));
    const float shape = shapeParameter.read();
    mixSmoother.setTargetValue (mixParameter.read());
    outputSmoother.setTargetValue (outputGain.of (outputParameter.read()));

    // Drive and ceiling jump to the value their ramps reach at the block's end and hold it for the
    // whole block. Mix and output only receive targets here, as mixWithDry advances them sample by
    // sample.
    driveSmoother.skip (numSamples);
    ceilingSmoother.skip (numSamples);

    overshoot = 0.0f;
    inputPeak = 0.0f;
    outputPeak = 0.0f;
    return {driveSmoother.getCurrentValue(), ceilingSmoother.getCurrentValue(), shape};
}

void QuiroClipProcessor::processPiece (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length, const BlockSettings& settings, bool monitorOn)
{
    // The dry copy must be taken first: processSamplesDown later overwrites this stretch of the
    // buffer with the wet signal.
    delayDryPath (buffer, numChannels, start, length);

    auto piece = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, static_cast<size_t> (numChannels))
                     .getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
    auto upsampled = oversampler->processSamplesUp (piece).getSubsetChannelBlock (0, static_cast<size_t> (numChannels));

    // The buffer still holds the input at this point, so the monitor shows the signal before
    // clipping, measured against the ceiling.
    if (monitorOn)
        gatherMonitor (buffer, numChannels, start, length, settings);

    // The hard path leaves the blend's energies and compensation as they are, so a later change to
    // a non-zero shape carries on from those values.
    if (settings.shape <= hardShapeLimit)
    {
        for (size_t ch = 0; ch < upsampled.getNumChannels(); ++ch)
            overshoot = std::max (overshoot, clipHard (upsampled.getChannelPointer (ch), static_cast<int> (upsampled.getNumSamples()), settings));
    }
    else
    {
        overshoot = std::max (overshoot, clipWithCharacter (upsampled, settings));
    }

    oversampler->processSamplesDown (piece);
    outputPeak = std::max (outputPeak, mixWithDry (buffer, numChannels, start, length, settings.ceiling));
}

// Each dry sample is read before the input sample is written, so the line's
// delay is the whole-sample latency.
void QuiroClipProcessor::delayDryPath (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int length)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* input = buffer.getReadPointer (ch, start);
        auto* dry = dryBuffer.getWritePointer (ch);
        float peak = inputPeak; // gathered in this loop rather than in a pass of its own
        for (int i = 0; i < length; ++i)
        {
            // dryBuffer holds one piece and is filled from index 0 whatever start is; mixWithDry
            // reads it from 0 as well.
            dry[i] = dryDelay.popSample (ch);
            dryDelay.pushSample (ch, input[i]);
            peak = std::max (peak, std::abs (input[i]));
        }
        inputPeak = peak;
    }
}

void QuiroClipProcessor::gatherMonitor (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int length, const BlockSettings& settings)
{
    const float divisor = std::max (settings.ceiling, minimumCeilingDivisor);
    const float channelCount = static_cast<float> (numChannels);

    for (int i = start; i < start + length; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += buffer.getSample (ch, i);
        // The monitor shows the average of the channels in units of the ceiling: 0.5 and 0.3 under
        // a ceiling of 0.8 give 0.5, which is flagged as clipping once the drive exceeds 2.
        const float v = (sum / channelCount) / divisor;

        // Magnitudes are compared but the signed value is kept, so the trace swings to both sides
        // of the zero line.
        if (std::abs (v) >= std::abs (pendingPeak))
            pendingPeak = v;
        pendingClip = pendingClip || std::abs (v * settings.drive) > 1.0f;

        // The count and the pending values are members, so an entry may begin in one block and be
        // completed in the next.
        if (++monitorSampleCount >= monitorDecimation)
        {
            monitorSampleCount = 0;
            // fetch_add returns the count before the increment, which is the slot to fill. The
            // mask keeps it within 0..255 even after the counter has wrapped to negative values.
            const int slot = monitor.writeCount.fetch_add (1) & (ClipMonitor::size - 1);
            monitor.peaks[static_cast<size_t> (slot)].store (juce::jlimit (-monitorRange, monitorRange, pendingPeak));
            monitor.clipFlags[static_cast<size_t> (slot)].store (pendingClip);
            pendingPeak = 0.0f;
            pendingClip = false;
        }
    }
}

// The block's overshoot |G x| - T, clipped at 0 below. As |G x| rises with
// |x|, its largest value comes from the largest |x|.
static float overshootOf (float largestMagnitude, float drive, float ceiling) noexcept
{
    // With drive 2, a largest sample of 0.8 and a ceiling of 0.9, the overshoot is 1.6 - 0.9 =
    // 0.7; a driven peak below the ceiling gives 0.
    return std::max (0.0f, drive * largestMagnitude - ceiling);
}

float QuiroClipProcessor::clipHard (float* samples, int numSamples, const BlockSettings& settings) const noexcept
{
    const float divisor = std::max (settings.ceiling, minimumCeilingDivisor);
    const float largest = kernels->clipHard (samples, numSamples, settings.drive, divisor, settings.ceiling);
    return overshootOf (largest, settings.drive, settings.ceiling);
}

float QuiroClipProcessor::clipWithCharacter (juce::dsp::AudioBlock<float>& upsampled, const BlockSettings& settings) noexcept
{
    const int numSamples = static_cast<int> (upsampled.getNumSamples());

    float largest = 0.0f;
    for (int start = 0; start < numSamples; start += characterChunk)
    {
        auto chunk = upsampled.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (std::min (characterChunk, numSamples - start)));
        // Chunks must go through in time order because blendCharacter carries its energies and
        // glide from one to the next.
        largest = std::max (largest, blendCharacter (chunk, settings));
    }
    return overshootOf (largest, settings.drive, settings.ceiling);
}

// The energies and the compensation glide are shared by the channels and
// advance in time order (sample i of every channel before sample i + 1), so
// the result does not depend on how the audio is split into blocks.
//
// The work runs in passes, so that the independent parts (scaling, the soft
// curve's power functions, the final gain) are free of the one loop that has
// to run sample after sample (energies and glide). Every sample sees the
// arithmetic of a single per-sample loop. Returns the chunk's largest |sample|.
float QuiroClipProcessor::blendCharacter (juce::dsp::AudioBlock<float>& chunk, const BlockSettings& settings) noexcept
{
    const int numChannels = static_cast<int> (chunk.getNumChannels());
    const int numSamples = static_cast<int> (chunk.getNumSamples());

    jassert (numChannels <= maximumChannels);
    float* channels[maximumChannels]{};
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = chunk.getChannelPointer (static_cast<size_t> (ch));

    // The pointers follow the field order of CharacterScratch. The last value is the stride:
    // channel ch starts ch x 256 floats into a row, however short the chunk is.
    const QuiroClipKernel::CharacterScratch scratch{characterScratch.getWritePointer (0),
                                                    characterScratch.getWritePointer (1),
                                                    characterScratch.getWritePointer (2),
                                                    characterScratch.getWritePointer (3),
                                                    characterScratch.getWritePointer (4),
                                                    characterChunk};

    QuiroClipKernel::CharacterSettings shaping;
    shaping.drive = settings.drive;
    shaping.divisor = std::max (settings.ceiling, minimumCeilingDivisor);
    shaping.shape = settings.shape;
    // The exponent falls from almost 8 at the smallest shape to 2 at full shape, so it cannot
    // reach 0 and its reciprocal is defined.
    shaping.exponent = 8.0f - 6.0f * settings.shape;
    shaping.inverseExponent = 1.0f / shaping.exponent;
    shaping.boostDb = settings.shape * 0.65f;
    const float largest = kernels->shapeCharacter (channels, numChannels, numSamples, shaping, scratch);

    // The three passes depend on this order: the shaping pass uses the compensation and ratio rows
    // as working space, this one fills the compensation, and applyCharacter then reads it.
    followCompensation (scratch, numChannels, numSamples);

    kernels->applyCharacter (channels, numChannels, numSamples, settings.ceiling, scratch);
    return largest;
}

// The energies and the glide are two chains that must each run sample after
// sample; the glide's is the longer (a division per step). They run in
// stretches, the energies one stretch ahead of the glide in the same loop, so
// that the core works on both chains at once, and the ratios between them
// (vectorised) are ready before the glide's retargeting branches on them.
void QuiroClipProcessor::followCompensation (const QuiroClipKernel::CharacterScratch& scratch, int numChannels, int numSamples) noexcept
{
    constexpr int stretch = 32;
    // The compensation and ratio rows double as storage for the two energies. Each slot's energies
    // are consumed by findRatios before glide writes the final compensation there, so the order of
    // the three steps must not change.
    float* const hardPlusFloor = scratch.compensation;
    float* const softPlusFloor = scratch.ratio;
    const float coefficient = energyCoefficient;
    // The running state is kept in locals during the loops, since writes through the float
    // pointers could otherwise force the compiler to reload the members. It is written back at the
    // end.
    float hardLevel = hardEnergy;
    float softLevel = softEnergy;
    auto compensationGlide = compensationSmoother;

    auto followEnergies = [&] (int i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const int j = ch * scratch.stride + i;
            const float blended = scratch.blended[j];
            hardLevel += (scratch.hardSquared[j] - hardLevel) * coefficient;
            softLevel += (blended * blended - softLevel) * coefficient;
            // The small floor keeps silence from becoming 0 / 0: with both energies at 0 the ratio
            // is 1, so no compensation is asked for.
            hardPlusFloor[j] = hardLevel + 1.0e-7f;
            softPlusFloor[j] = softLevel + 1.0e-7f;
        }
    };

    // The gain is held between 1 and 10^0.2 = 1.585, which is 4 dB, so it can raise the blend but
    // not lower it. Energies of 0.25 and 0.16 ask for 1.25; 0.25 and 0.05 would ask for 2.24 and
    // get 1.585.
    const float maximumCompensation = std::pow (10.0f, 0.2f);
    auto findRatios = [&] (int begin, int end)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const int row = ch * scratch.stride;
            for (int j = row + begin; j < row + end; ++j)
                scratch.ratio[j] = std::min (std::max (std::sqrt (hardPlusFloor[j] / softPlusFloor[j]), 1.0f), maximumCompensation);
        }
    };

    auto glide = [&] (int i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const int j = ch * scratch.stride + i;
            // A changed target restarts the ramp at its full length, so while the ratio keeps
            // moving each step covers only a small fraction of the remaining distance. At 48 kHz
            // the ramp has 96000 steps. The channels take turns on the one glide, in order within
            // each frame.
            compensationGlide.setTargetValue (scratch.ratio[j]);
            scratch.compensation[j] = compensationGlide.getNextValue();
        }
    };

    // The first stretch has no glide to pair with, so its energies and ratios are prepared before
    // the main loop starts.
    int end = std::min (stretch, numSamples);
    for (int i = 0; i < end; ++i)
        followEnergies (i);
    findRatios (0, end);

    for (int begin = 0; begin < numSamples; begin = end)
    {
        // With 80 samples, the first pass glides 0-31 beside energies 32-63. The second glides
        // 32-47 beside energies 64-79, then finishes 48-63 alone. The third glides 64-79 with
        // nothing left ahead.
        end = std::min (begin + stretch, numSamples);
        const int nextEnd = std::min (end + stretch, numSamples);
        const int ahead = nextEnd - end;

        for (int k = 0; k < ahead; ++k)
        {
            glide (begin + k);
            followEnergies (end + k);
        }
        for (int i = begin + ahead; i < end; ++i)
            glide (i);

        // These ratios must be complete before the next pass, whose glide starts at end. On the
        // last pass the range is empty.
        findRatios (end, nextEnd);
    }

    // Without this write-back the next chunk would start again from the old energies and glide,
    // and the result would depend on the chunk size.
    hardEnergy = hardLevel;
    softEnergy = softLevel;
    compensationSmoother = compensationGlide;
}

// The wet signal is limited to the ceiling once more, then mixed with the
// aligned dry one. Returns the piece's output peak.
float QuiroClipProcessor::mixWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length, float ceiling)
{
    float peak = 0.0f;
    // With both ramps at rest the gains are constant, so a whole channel can go through the vector
    // kernel in one call. Otherwise the slower loop below follows the ramps.
    if (! mixSmoother.isSmoothing() && ! outputSmoother.isSmoothing())
    {
        const float m = mixSmoother.getTargetValue();
        const float o = outputSmoother.getTargetValue();
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, kernels->mixSteady (buffer.getWritePointer (ch, start), dryBuffer.getReadPointer (ch), length, ceiling, m, o));
        return peak;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* wet = buffer.getWritePointer (ch, start);
        // The limit applies to the wet signal alone. The dry share and the output gain come after
        // it, so the ceiling does not bound the mixed result.
        juce::FloatVectorOperations::clip (wet, wet, -ceiling, ceiling, length);
    }

    // Time is the outer loop because both smoothers must advance once per frame. With the channels
    // outside, the second channel would get later points of the ramp than the first.
    for (int i = 0; i < length; ++i)
    {
        const float m = mixSmoother.getNextValue();
        const float o = outputSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* wet = buffer.getWritePointer (ch, start);
            // At mix 0.85 this is 0.15 x dry + 0.85 x wet, and the output gain then scales the
            // sum.
            wet[i] = ((1.0f - m) * dryBuffer.getSample (ch, i) + m * wet[i]) * o;
        }
    }

    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, start, length));
    return peak;
}

float QuiroClipProcessor::smoothMeterLevel (float blockSeconds, float currentDb, float newDb) noexcept
{
    // The level rises with a time constant of 80 ms and falls with one of 650 ms. A block of 512
    // samples at 48 kHz gives c = 0.875 when rising, so a jump from -60 to 0 dB moves the meter to
    // -52.5 dB.
    const float timeConstant = newDb > currentDb ? 0.08f : 0.65f;
    const float c = std::exp (-blockSeconds / timeConstant);
    return (1.0f - c) * newDb + c * currentDb;
}

// smoothMeterLevel with its two coefficients kept for the block length, which
// hosts mostly keep.
float QuiroClipProcessor::MeterBallistics::follow (float blockSeconds, float currentDb, float newDb) noexcept
{
    // The input and output meters are followed with the same block length, so the second call
    // reuses the exponentials that the first one may have computed.
    if (! juce::exactlyEqual (blockSeconds, seconds))
    {
        seconds = blockSeconds;
        rising = std::exp (-blockSeconds / 0.08f);
        falling = std::exp (-blockSeconds / 0.65f);
    }
    const float c = newDb > currentDb ? rising : falling;
    return (1.0f - c) * newDb + c * currentDb;
}

void QuiroClipProcessor::publishMeters (float blockSeconds, float inputPeakLevel, float outputPeakLevel)
{
    inputMeterDb = meterBallistics.follow (blockSeconds, inputMeterDb, peakToMeterDb (inputPeakLevel));
    outputMeterDb = meterBallistics.follow (blockSeconds, outputMeterDb, peakToMeterDb (outputPeakLevel));
    // The smoothing state stays in plain members; the atomics are copies for the editor to read.
    inputLevelDb.store (inputMeterDb);
    outputLevelDb.store (outputMeterDb);
}

void QuiroClipProcessor::updateClipHold (float blockSeconds, float excess, float ceiling)
{
    // The excess is turned back into the ratio of driven peak to ceiling: with a ceiling of 0.9
    // and an excess of 0.7, 1.6 / 0.9 gives 5.0 dB.
    const float amountDb = excess <= 0.0f ? 0.0f : std::max (-100.0f, 20.0f * std::log10 ((ceiling + excess) / ceiling));

    // An amount equal to the held one restarts the two seconds as well, so steady clipping keeps
    // the readout still. A smaller amount does not extend the hold.
    if (amountDb >= heldClipDb)
    {
        holdTimeLeft = clipHoldSeconds;
        heldClipDb = amountDb;
    }
    else
    {
        holdTimeLeft -= blockSeconds;
        // After the hold the value falls by 2.5 dB per second whatever the block length, so a held
        // 5 dB takes another two seconds to reach 0 unless a new amount catches it on the way.
        if (holdTimeLeft <= 0.0f)
            heldClipDb = std::max (0.0f, heldClipDb - clipFallDbPerSecond * blockSeconds);
    }
    clipAmountDb.store (heldClipDb);
}

// JUCE's plugin wrapper calls this to create each instance, and it takes ownership of the returned
// processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuiroClipProcessor();
}
