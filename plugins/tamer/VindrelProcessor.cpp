/*
 * Splits each host block into chunks, measures how far each band's level stands out from its
 * neighbours', and cuts the prominent ones with peak filters in series. Within a chunk, control
 * runs from settings to detectors, envelopes and reductions, and only then to the bells, because
 * each step uses what the one before it left in the band structs. The filtered signal is then
 * level-matched, mixed with the saved dry copy and sent to the meter and the spectrum analyser.
 * Results reach the editor through the atomics in display. The buffers, smoothers and shared
 * filter coefficients are set up in prepareToPlay, which has to run before audio is processed.
 */
#include "VindrelProcessor.h"

#include "QuiroBrokenInput.h"
#include "QuiroFactoryPresets.h"
#include "QuiroProcessorState.h"
#include "VindrelEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Equal to the initial value of display.outputLevelDb, so the meter shows the same floor before
// any audio has run.
constexpr float meterFloorDb = -60.0f;
constexpr float maxReductionDb = 18.0f;
constexpr float maxMakeupDb = 6.0f;
// Added to both sides of every level ratio, so that silence gives guard / guard = 1, or 0 dB,
// instead of 0 / 0.
constexpr float guard = 1.0e-5f;

// Highest centre any band is designed at, as a fraction of the rate.
constexpr double highestCentre = 0.495;

// -6 dB gives about 0.501. Anything at or below -100 dB becomes exactly 0, and so does NaN,
// because the comparison is then false.
float decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

// A gain of 0.5 gives about -6.02 dB. Zero never reaches log10, which would return minus infinity;
// it yields the floor directly.
float gainToDecibelsFloored (float gain, float floorDb) noexcept
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), floorDb) : floorDb;
}

// One-pole smoothing factor per sample: the envelope covers about 63% of a step within timeMs. For
// 12 ms at 48 kHz that is 576 samples, so exp(-1 / 576) = 0.9983. timeMs must be above 0, which
// the attack and release ranges ensure by starting at 1 and 30 ms.
float envelopeCoefficient (double sampleRate, float timeMs) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (sampleRate * static_cast<double> (timeMs) * 0.001)));
}

// Sharpness 0 to 1 maps to a Q of 3 to 24; the default 0.55 gives 14.55. Detectors and bells share
// this Q, so a cut is about as narrow as the band that was measured.
float qFromSharpness (float sharpness) noexcept
{
    return 3.0f + 21.0f * sharpness;
}

// The IDs are what the RawParameter members and presetParameterIds look up, so they must match in
// all these places. The displayed names are separate: "depth" is shown as "Tamer" and
// "selectivity" as "Sensitivity".
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // In Range the third number is the step, where 0 means continuous, and the fourth is the skew.
    // A skew below 1 gives more of the control's travel to low values: the middle of Attack is 1 +
    // 79 * 0.5^2, about 20.75 ms, rather than 40.5 ms.
    auto addFloat = [&layout] (const char* id, const char* name, Range range, float defaultValue, const char* label)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue, Attributes().withLabel (label)));
    };

    addFloat ("depth", "Tamer", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.45f, "");
    addFloat ("sharpness", "Sharpness", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.55f, "");
    addFloat ("selectivity", "Sensitivity", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.5f, "");
    addFloat ("attack", "Attack", Range (1.0f, 80.0f, 0.1f, 0.5f), 12.0f, " ms");
    addFloat ("release", "Release", Range (30.0f, 800.0f, 1.0f, 0.5f), 220.0f, " ms");
    addFloat ("low", "Low", Range (20.0f, 10000.0f, 1.0f, 0.32f), 2000.0f, " Hz");
    addFloat ("high", "High", Range (100.0f, 20000.0f, 1.0f, 0.38f), 20000.0f, " Hz");
    addFloat ("mix", "Mix", Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f, "");
    addFloat ("output", "Output", Range (-12.0f, 12.0f, 0.1f, 1.0f), 0.0f, " dB");
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"automakeup", 1}, "Auto Makeup", false));

    return layout;
}
} // namespace

//==============================================================================
// Parameter values and what follows from them, fixed over one block.
struct VindrelProcessor::BlockSettings
{
    float depth, sharpness, selectivity, low, high, mix, outputDb;
    bool autoMakeup;

    // Derived from the parameters in readBlockSettings. activeCount is numBands, or 1 when the low
    // and high edges leave no usable range between them, which is what collapsed marks.
    int activeCount;
    bool collapsed;
    float upper;
    float q;
    float attackCoefficient, releaseCoefficient;
};

// One piece of the block: the main channels (processed in place) and the
// channels the detectors listen to, all already free of unusable samples.
struct VindrelProcessor::Channels
{
    float* main[2]{};
    int numMain = 0;
    // Without a side-chain these point at the same memory as main, so they must be read before the
    // bells rewrite it.
    const float* detector[2]{};
    int numDetector = 0;
    bool mainHadBrokenSamples = false;
};

//==============================================================================
VindrelProcessor::VindrelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
    , depthParameter (parameters, "depth")
    , sharpnessParameter (parameters, "sharpness")
    , selectivityParameter (parameters, "selectivity")
    , attackParameter (parameters, "attack")
    , releaseParameter (parameters, "release")
    , lowParameter (parameters, "low")
    , highParameter (parameters, "high")
    , mixParameter (parameters, "mix")
    , outputParameter (parameters, "output")
    , autoMakeupParameter (parameters, "automakeup")
{
}

VindrelProcessor::~VindrelProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VindrelProcessor::createParameterLayout()
{
    return makeLayout();
}

juce::AudioProcessorEditor* VindrelProcessor::createEditor()
{
    return new VindrelEditor (*this);
}

//==============================================================================
void VindrelProcessor::applyFactoryPreset (int index)
{
    // The preset is written through the parameter tree, so the audio thread picks it up at its
    // next readBlockSettings.
    QuiroFactoryPresets::apply (parameters, presetParameterIds, getFactoryPresets(), index, currentProgram);
}

// This module alone applies the preset when the host changes the program.
void VindrelProcessor::setCurrentProgram (int index)
{
    applyFactoryPreset (index);
}

const juce::String VindrelProcessor::getProgramName (int index)
{
    return QuiroFactoryPresets::programName (getFactoryPresets(), index);
}

void VindrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    QuiroProcessorState::save (parameters, currentProgram.load(), destData);
}

// Stores the program number directly instead of calling applyFactoryPreset, which would overwrite
// the restored parameter values with the preset's. When restore returns no program, the current
// number stays as it was.
void VindrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto program = QuiroProcessorState::restore (parameters, data, sizeInBytes, numFactoryPresets))
        currentProgram.store (*program);
}

bool VindrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return QuiroProcessorState::isLayoutSupported (layouts);
}

//==============================================================================
float VindrelProcessor::bandCentre (int index, int activeCount, float low, float upper, double rate) noexcept
{
    // Dividing by activeCount + 1 keeps the bands off both edges. With 12 bands from 2000 to 20000
    // Hz, band 0 sits at 2000 * 10^(1/13), about 2388 Hz, and band 11 at about 16754 Hz. A single
    // band lands on the geometric mean of the edges. low must be above 0; its parameter starts at
    // 20 Hz.
    const double position = static_cast<double> (index + 1) / static_cast<double> (activeCount + 1);
    const double centre = static_cast<double> (low) * std::pow (static_cast<double> (upper) / static_cast<double> (low), position);
    // The cap matters when a collapsed range lies above the usable band: at a 16 kHz rate with low
    // at 10000 Hz, the centre of about 10050 Hz is brought down to 7920 Hz.
    return static_cast<float> (std::min (centre, highestCentre * rate));
}

// Points run logarithmically from 20 Hz to 20 kHz. At 44.1 kHz, point 0 falls on 0.93 and reads
// bin 1, and point 127 falls on 928.8 and reads bin 929. The limits keep out DC and stay below the
// Nyquist bin at low rates, so neighbouring points can share a bin.
int VindrelProcessor::spectrumBin (int point, double rate) noexcept
{
    const double frequency = 20.0 * std::pow (1000.0, static_cast<double> (point) / (numSpectrumPoints - 1));
    const auto bin = static_cast<int> (std::round (frequency * fftSize / rate));
    return juce::jlimit (1, fftSize / 2 - 1, bin);
}

// Writing through the left filter's pointer redesigns the right one as well, since prepareToPlay
// made both point to one object. The filters' own states are kept, so the sound carries on across
// the change.
void VindrelProcessor::designDetector (TamerBand& band, float q) const noexcept
{
    *band.detectorLeft.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, band.frequency, q);
}

void VindrelProcessor::designBell (TamerBand& band, float q, float gainDb) const noexcept
{
    const float gain = decibelsToGain (gainDb);
    auto& coefficients = *band.bellLeft.coefficients;
    coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, band.frequency, q, gain);

    // At unity gain numerator and denominator are the same design, but b0 / a0
    // can round one step below 1; make the idle bell pass the signal untouched.
    if (juce::exactlyEqual (gain, 1.0f))
        coefficients.getRawCoefficients()[0] = 1.0f;
}

//==============================================================================
void VindrelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Both values are settled first because the buffer sizes, filter designs, ramp lengths and
    // spectrum bins below are derived from them.
    sampleRate = QuiroParameterReading::sanitiseSampleRate (newSampleRate);
    chunkCapacity = QuiroParameterReading::sanitiseBlockSize (maximumExpectedSamplesPerBlock);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != chunkCapacity)
        dryBuffer.setSize (2, chunkCapacity);
    // One flag per sample, with channel ch starting at ch * chunkCapacity.
    brokenSamples.assign (static_cast<size_t> (2 * chunkCapacity), 0);
    detectorScratch.setSize (2, chunkCapacity);

    for (auto& band : bands)
    {
        // Placeholder designs that fix the second-order size. placeAndDesignDetectors and
        // updateReductions overwrite them with real frequencies before the filters run.
        Coefficients::Ptr detector = new Coefficients (ArrayCoefficients::makeBandPass (sampleRate, 1000.0f, 2.0f));
        Coefficients::Ptr bell = new Coefficients (ArrayCoefficients::makePeakFilter (sampleRate, 1000.0f, 2.0f, 1.0f));
        band.detectorLeft.coefficients = band.detectorRight.coefficients = detector;
        band.bellLeft.coefficients = band.bellRight.coefficients = bell;

        // Has to follow the coefficient assignment, because reset sizes a filter's state from the
        // order of its coefficients. Doing it here keeps that allocation off the audio thread.
        // Left and right share a design but each needs its own state.
        for (auto* filter : {&band.detectorLeft, &band.detectorRight, &band.bellLeft, &band.bellRight})
            filter->reset();
    }

    // Mix and output glide over 20 ms and make-up over 200 ms. Mix starts at its parameter value,
    // while output and make-up start at unity gain and move to their targets from there.
    mixSmoother.reset (sampleRate, 0.02);
    outputSmoother.reset (sampleRate, 0.02);
    makeupSmoother.reset (sampleRate, 0.2);
    mixSmoother.setCurrentAndTargetValue (mixParameter.read());
    outputSmoother.setCurrentAndTargetValue (1.0f);
    makeupSmoother.setCurrentAndTargetValue (1.0f);

    inputFifo.fill (0.0f);
    outputFifo.fill (0.0f);
    fifoIndex = 0;
    for (int i = 0; i < numSpectrumPoints; ++i)
        spectrumBins[static_cast<size_t> (i)] = spectrumBin (i, sampleRate);

    dryRms = 0.0f;
    wetRms = 0.0f;
}

//==============================================================================
void VindrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filters and envelopes drift towards denormal numbers, which can be very slow to
    // compute, so they are flushed to zero during the block.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numMain = std::min ({getMainBusNumInputChannels(), buffer.getNumChannels(), 2});

    // chunkCapacity is 0 until prepareToPlay has run. Without this exit the chunk loop would take
    // 0 samples per turn and never reach the end of the block.
    if (chunkCapacity == 0 || numMain == 0)
    {
        buffer.clear();
        return;
    }

    Channels io;
    io.numMain = numMain;
    for (int ch = 0; ch < numMain; ++ch)
        io.main[ch] = buffer.getWritePointer (ch);

    // The side-chain keys the detectors whenever the host has it enabled.
    int numSidechain = 0, firstSidechain = 0;
    if (getBusCount (true) > 1 && getBus (true, 1)->isEnabled())
    {
        firstSidechain = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        // If the buffer has no channels left for the side-chain, this is 0 or less and the
        // detectors fall back to the main input.
        numSidechain = std::min ({getBus (true, 1)->getNumberOfChannels(), buffer.getNumChannels() - firstSidechain, 2});
    }

    // A host may send more samples than it announced, so the block is cut to fit the scratch
    // buffers: 1200 samples with a capacity of 512 become 512, 512 and 176. The do loop also runs
    // once for an empty block, which still reads the settings and updates the reductions.
    int offset = 0;
    do
    {
        const int n = std::min (numSamples - offset, chunkCapacity);
        Channels chunk = io;
        for (int ch = 0; ch < numMain; ++ch)
            chunk.main[ch] = io.main[ch] + offset;

        if (numSidechain > 0)
        {
            chunk.numDetector = numSidechain;
            for (int ch = 0; ch < numSidechain; ++ch)
            {
                auto* key = buffer.getWritePointer (firstSidechain + ch) + offset;
                // A NaN or infinity entering a recursive filter would keep circulating in its
                // state, and from there in the envelope. The key is cleaned in place before any
                // detector sees it.
                if (QuiroBrokenInput::containsBrokenSamples (key, n))
                    QuiroBrokenInput::replaceBrokenSamplesWithZero (key, n);
                chunk.detector[ch] = key;
            }
        }
        else
        {
            // Detection reads the main channels before they are changed.
            chunk.numDetector = numMain;
            for (int ch = 0; ch < numMain; ++ch)
                chunk.detector[ch] = chunk.main[ch];
        }

        processChunk (chunk, n);
        offset += n;
    } while (offset < numSamples);

    // Output channels beyond the processed ones still hold whatever the host passed in. They are
    // cleared only after the loop because side-chain channels can occupy the same slots and must
    // be readable until then.
    for (int ch = numMain; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);
}

void VindrelProcessor::processChunk (const Channels& input, int numSamples)
{
    // A local copy, because the broken-sample flag is set per chunk while the caller's struct is
    // const.
    Channels io = input;

    // The dry copy, with unusable input samples read as 0 everywhere and
    // remembered so that their output is 0.
    for (int ch = 0; ch < io.numMain; ++ch)
    {
        auto* dry = dryBuffer.getWritePointer (ch);
        std::copy (io.main[ch], io.main[ch] + numSamples, dry);

        if (QuiroBrokenInput::containsBrokenSamples (dry, numSamples))
        {
            io.mainHadBrokenSamples = true;
            auto* broken = brokenSamples.data() + ch * chunkCapacity;
            for (int i = 0; i < numSamples; ++i)
                broken[i] = QuiroBrokenInput::isUsableSample (dry[i]) ? 0 : 1;

            QuiroBrokenInput::replaceBrokenSamplesWithZero (dry, numSamples);
            // When the detectors listen to the main channels they point at this same memory, so
            // this cleans their input too.
            QuiroBrokenInput::replaceBrokenSamplesWithZero (io.main[ch], numSamples);
        }
    }

    const auto settings = readBlockSettings();

    // The order matters. Detection comes before reduce, which overwrites the main channels the
    // detectors may be reading, and updateReductions needs the fresh envelopes to design the bells
    // that reduce runs.
    placeAndDesignDetectors (settings);
    detect (io, numSamples, settings);
    updateReductions (settings);
    reduce (io, numSamples, settings);

    mixSmoother.setTargetValue (settings.mix);
    outputSmoother.setTargetValue (decibelsToGain (settings.outputDb));

    // Needs the dry copy and the filtered signal side by side, so it runs before mixAndPublish
    // blends them, and it sets the make-up target that the blend uses.
    matchLevels (io, numSamples);
    mixAndPublish (io, numSamples);
    feedAnalyser (io, numSamples);
}

VindrelProcessor::BlockSettings VindrelProcessor::readBlockSettings() const noexcept
{
    BlockSettings s{};
    s.depth = depthParameter.read();
    s.sharpness = sharpnessParameter.read();
    s.selectivity = selectivityParameter.read();
    s.low = lowParameter.read();
    s.high = highParameter.read();
    s.mix = mixParameter.read();
    s.outputDb = outputParameter.read();
    s.autoMakeup = autoMakeupParameter.isOn();

    // The range is open only if the upper limit is more than 1% above low. With low at 10000 and
    // high at 100 Hz, the limit 100 is below the edge 10100, so one band remains at about 10050
    // Hz. Written as a negated comparison, the test also treats NaN as collapsed.
    const float limit = std::min (static_cast<float> (highestCentre * sampleRate), s.high);
    const float edge = 1.01f * s.low;
    s.collapsed = ! (limit > edge);
    s.activeCount = s.collapsed ? 1 : numBands;
    s.upper = s.collapsed ? edge : limit;
    s.q = qFromSharpness (s.sharpness);
    s.attackCoefficient = envelopeCoefficient (sampleRate, attackParameter.read());
    s.releaseCoefficient = envelopeCoefficient (sampleRate, releaseParameter.read());
    return s;
}

// This block's frequencies and detector designs. The bells are designed once
// the block's reductions are known, before they run.
void VindrelProcessor::placeAndDesignDetectors (const BlockSettings& s) noexcept
{
    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[static_cast<size_t> (i)];

        // An idle band is reset to 0 dB, so that when the range opens again its cut builds up from
        // nothing, and the editor stops showing its last value.
        if (i >= s.activeCount)
        {
            band.reductionDb = 0.0f;
            display.bandReductionDb[static_cast<size_t> (i)].store (0.0f);
            continue;
        }

        band.frequency = bandCentre (i, s.activeCount, s.low, s.upper, sampleRate);
        display.bandFrequency[static_cast<size_t> (i)].store (band.frequency);
        designDetector (band, s.q);
    }
}

// Each detector filters the whole chunk at once (JUCE keeps its coefficients
// in registers that way), then the envelope follows the two outputs.
void VindrelProcessor::detect (const Channels& io, int numSamples, const BlockSettings& s) noexcept
{
    if (numSamples == 0)
        return;

    // A single detector channel feeds both filters, so the average taken below equals that
    // channel's level and thresholds behave the same in mono and stereo.
    const float* inputs[] = {io.detector[0], io.numDetector > 1 ? io.detector[1] : io.detector[0]};
    float* outputs[] = {detectorScratch.getWritePointer (0), detectorScratch.getWritePointer (1)};
    const float attack = s.attackCoefficient;
    const float release = s.releaseCoefficient;
    const auto length = static_cast<size_t> (numSamples);

    for (int b = 0; b < s.activeCount; ++b)
    {
        auto& band = bands[static_cast<size_t> (b)];
        juce::dsp::IIR::Filter<float>* detectors[] = {&band.detectorLeft, &band.detectorRight};

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const juce::dsp::AudioBlock<const float> in (&inputs[ch], 1, length);
            juce::dsp::AudioBlock<float> out (&outputs[ch], 1, length);
            detectors[ch]->process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
        }

        float envelope = band.envelope;
        for (int i = 0; i < numSamples; ++i)
        {
            // The two sides are rectified before averaging, so signals in opposite phase do not
            // cancel: 0.4 and -0.2 give 0.3.
            const float level = (std::abs (outputs[0][i]) + std::abs (outputs[1][i])) * 0.5f;
            // The coefficient is the share of the old envelope that is kept, so the attack one
            // applies while the level rises and the release one while it falls or holds.
            const float c = level > envelope ? attack : release;
            envelope = c * envelope + (1.0f - c) * level;
        }
        band.envelope = envelope;
    }
}

// Turns the envelopes into a target cut per band, moves each band's actual cut part of the way
// there and redesigns its bell. In a collapsed range there are no neighbours to compare with, so
// the target stays 0 and any remaining cut fades out.
void VindrelProcessor::updateReductions (const BlockSettings& s) noexcept
{
    const int count = s.activeCount;
    const float depthFactor = std::pow (s.depth, 1.6f);
    // Selectivity 0 to 1 lowers the threshold from 5.5 to 0.6 dB; the default 0.5 gives 3.05 dB.
    const float threshold = 5.5f - 4.9f * s.selectivity;

    std::array<float, numBands> targets{};
    if (! s.collapsed)
    {
        // Indices outside the active bands repeat the edge band. Band 0 therefore supplies half
        // the weight of its own neighbour average, (0.45 + 1) / 2.9, which limits its excess to
        // about 6 dB.
        auto e = [this, count] (int j)
        { return bands[static_cast<size_t> (juce::jlimit (0, count - 1, j))].envelope; };

        for (int j = 0; j < count; ++j)
        {
            // The nearest bands weigh 1 and the next ones 0.45; dividing by their sum, 2.9, makes
            // equal levels give a ratio of 1 and an excess of 0 dB.
            const float neighbours = (0.45f * e (j - 2) + e (j - 1) + e (j + 1) + 0.45f * e (j + 2)) / 2.9f;
            const float ratio = (e (j) + guard) / (neighbours + guard);
            const float excess = ratio > 0.0f ? std::max (20.0f * std::log10 (ratio), -100.0f) : -100.0f;
            // The cut reaches its maximum 9 dB above the threshold, and squaring makes it start
            // gently. At threshold 3.05, an excess of 7.55 dB gives u = 0.5 and 0.25 * 18 = 4.5
            // dB, which the default depth of 0.45 (factor about 0.28) scales to about 1.25 dB.
            const float u = juce::jlimit (0.0f, 1.0f, (excess - threshold) / 9.0f);
            targets[static_cast<size_t> (j)] = u * u * maxReductionDb * depthFactor;
        }
    }

    for (int j = 0; j < count; ++j)
    {
        auto& band = bands[static_cast<size_t> (j)];
        const float target = targets[static_cast<size_t> (j)];
        // One step per chunk, fast when the cut deepens and slow when it recedes. From 0 towards
        // 10 dB it goes to 6.2 and then 8.56; from 10 back towards 0 it goes to 8.2 and then 6.72.
        band.reductionDb += (target - band.reductionDb) * (target > band.reductionDb ? 0.62f : 0.18f);
        designBell (band, s.q, -band.reductionDb);
        display.bandReductionDb[static_cast<size_t> (j)].store (band.reductionDb);
    }
}

// The bells in series, lowest band first.
void VindrelProcessor::reduce (const Channels& io, int numSamples, const BlockSettings& s) noexcept
{
    if (numSamples == 0)
        return;

    for (int b = 0; b < s.activeCount; ++b)
    {
        auto& band = bands[static_cast<size_t> (b)];
        juce::dsp::IIR::Filter<float>* bells[] = {&band.bellLeft, &band.bellRight};

        // Only channels that exist are filtered, each with its own state, and each bell works on
        // the output of the one before it.
        for (int ch = 0; ch < io.numMain; ++ch)
        {
            float* channels[] = {io.main[ch]};
            juce::dsp::AudioBlock<float> block (channels, 1, static_cast<size_t> (numSamples));
            bells[ch]->process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }
}

// Block RMS of the dry and the filtered signal, smoothed, and the make-up
// that brings the filtered level back to the dry one.
void VindrelProcessor::matchLevels (const Channels& io, int numSamples) noexcept
{
    double drySquares = 0.0, wetSquares = 0.0;
    for (int ch = 0; ch < io.numMain; ++ch)
    {
        const float* dry = dryBuffer.getReadPointer (ch);
        const float* wet = io.main[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            drySquares += static_cast<double> (dry[i]) * static_cast<double> (dry[i]);
            wetSquares += static_cast<double> (wet[i]) * static_cast<double> (wet[i]);
        }
    }

    // At least 1, so that an empty chunk does not divide 0 by 0.
    const double count = std::max (io.numMain * numSamples, 1);
    const auto dryBlockRms = static_cast<float> (std::sqrt (drySquares / count));
    const auto wetBlockRms = static_cast<float> (std::sqrt (wetSquares / count));
    // The weight depends on the chunk length, so the averages follow a 0.65 s time constant
    // whatever the block size: 512 samples at 48 kHz give k of about 0.984. An empty chunk gives k
    // = 1 and leaves both averages unchanged.
    const auto k = static_cast<float> (std::exp (-numSamples / (sampleRate * 0.65)));
    dryRms = k * dryRms + (1.0f - k) * dryBlockRms;
    wetRms = k * wetRms + (1.0f - k) * wetBlockRms;

    // The averages above run even while make-up is off, so switching it on starts from current
    // levels.
    float makeupDb = 0.0f;
    if (autoMakeupParameter.isOn())
    {
        const float t = std::max (20.0f * std::log10 ((dryRms + guard) / (wetRms + guard)), -100.0f);
        // Make-up never turns the signal down and stops at 6 dB. It is scaled by mix because a
        // partly dry signal has lost less level: a 4 dB deficit at mix 0.5 gives 2 dB.
        makeupDb = juce::jlimit (0.0f, maxMakeupDb, t) * mixParameter.read();
    }

    display.makeupDb.store (makeupDb);
    makeupSmoother.setTargetValue (decibelsToGain (makeupDb));
}

void VindrelProcessor::mixAndPublish (const Channels& io, int numSamples) noexcept
{
    const bool ramping = mixSmoother.isSmoothing() || makeupSmoother.isSmoothing() || outputSmoother.isSmoothing();
    const float* dry[] = {dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1)};

    if (ramping)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Each smoother advances once per sample, outside the channel loop, so both channels
            // get the same gain and the ramps keep their length.
            const float m = mixSmoother.getNextValue();
            const float k = makeupSmoother.getNextValue();
            const float g = outputSmoother.getNextValue();
            for (int ch = 0; ch < io.numMain; ++ch)
                io.main[ch][i] = g * k * ((1.0f - m) * dry[ch][i] + m * io.main[ch][i]);
        }
    }
    else
    {
        // With all three smoothers at rest their values are constant, so the loop needs only one
        // combined gain.
        const float m = mixSmoother.getCurrentValue();
        const float gain = outputSmoother.getCurrentValue() * makeupSmoother.getCurrentValue();
        for (int ch = 0; ch < io.numMain; ++ch)
        {
            float* out = io.main[ch];
            const float* d = dry[ch];
            for (int i = 0; i < numSamples; ++i)
                out[i] = gain * ((1.0f - m) * d[i] + m * out[i]);
        }
    }

    float peak = 0.0f;
    for (int ch = 0; ch < io.numMain; ++ch)
    {
        float* out = io.main[ch];

        if (io.mainHadBrokenSamples)
        {
            const auto* broken = brokenSamples.data() + ch * chunkCapacity;
            for (int i = 0; i < numSamples; ++i)
                out[i] = broken[i] != 0 ? 0.0f : out[i];
        }

        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (out[i]));
    }

    // The peak is taken after output gain and make-up, and covers the latest chunk only.
    display.outputLevelDb.store (gainToDecibelsFloored (peak, meterFloorDb));
}

//==============================================================================
void VindrelProcessor::feedAnalyser (const Channels& io, int numSamples) noexcept
{
    // The spectra show the first main channel only, dry against final output.
    const float* dry = dryBuffer.getReadPointer (0);
    const float* out = io.main[0];

    for (int done = 0; done < numSamples;)
    {
        // Never copies past the end of the frame: with 1000 samples collected, a chunk of 1500
        // supplies 1048, triggers an analysis, and its last 452 start the next frame. fifoIndex
        // stays below fftSize between calls, so n is at least 1 and the loop advances.
        const int n = std::min (numSamples - done, fftSize - fifoIndex);
        std::copy (dry + done, dry + done + n, inputFifo.data() + fifoIndex);
        std::copy (out + done, out + done + n, outputFifo.data() + fifoIndex);
        fifoIndex += n;
        done += n;

        if (fifoIndex == fftSize)
        {
            analyseSpectrum (inputFifo.data(), display.inputSpectrum);
            analyseSpectrum (outputFifo.data(), display.outputSpectrum);
            // The transform works in place and uses the whole double-length array, so both halves
            // are cleared before the next frame is collected.
            inputFifo.fill (0.0f);
            outputFifo.fill (0.0f);
            fifoIndex = 0;
        }
    }
}

// Overwrites collector, first with the windowed samples and then with the magnitudes, so the
// caller must have finished with its contents.
void VindrelProcessor::analyseSpectrum (float* collector, std::array<std::atomic<float>, numSpectrumPoints>& destination) noexcept
{
    window.multiplyWithWindowingTable (collector, static_cast<size_t> (fftSize));
    fft.performFrequencyOnlyForwardTransform (collector);

    for (size_t i = 0; i < destination.size(); ++i)
    {
        const float magnitude = collector[spectrumBins[i]] / static_cast<float> (fftSize);
        // Levels are floored at -90 dB and then lifted by 42 dB for display: a magnitude of 0.001
        // is -60 dB and shows as -18, and silence settles at -48.
        const float level = gainToDecibelsFloored (magnitude, -90.0f);
        const float value = juce::jlimit (-90.0f, 0.0f, level + 42.0f);
        // Each frame moves a point 28% of the way to its new value, which steadies the curve. A
        // separate load and store is enough because only the audio thread writes here.
        destination[i].store (0.28f * value + 0.72f * destination[i].load());
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VindrelProcessor();
}
