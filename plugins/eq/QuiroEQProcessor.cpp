/*
 * Filters audio in place through a cascade of up to six biquad bands per channel, with an output
 * gain, a ramped band solo, peak meters and a sample feed for the spectrum display. For each
 * block, processBlock reads the parameters, moves the filter coefficients one step toward their
 * targets and passes on to filterBlock. That packs the BandFilter objects into cascades, runs the
 * chosen kernel over short pieces and writes the filter states back. prepareToPlay has to come
 * before the first block, because it sets the rate, picks the kernels and marks every band for
 * redesign. Analyser samples cross from processBlock to readAnalyzerSamples through a FIFO.
 */
#include "QuiroEQProcessor.h"

#include "QuiroEQEditor.h"
#include "QuiroProcessorState.h"

#include <algorithm>
#include <cmath>

namespace
{
// Paired by index with the fields array in applyFactoryPreset, so both must keep the same order.
const char* const bandSuffixes[] = {"on", "type", "freq", "gain", "q"};
// One entry per band, read by band index in createParameterLayout, so it needs at least numBands
// values.
constexpr float defaultBandFrequencies[] = {70.0f, 220.0f, 650.0f, 1800.0f, 5200.0f, 12000.0f};
// Indexed by the "bandcount" choice, so the order has to follow that parameter's strings: index 1
// gives 4 bands.
constexpr int bandCountChoices[] = {2, 4, 6};

// A time constant, not a total duration: after 4 ms a coefficient has covered about 63 % of the
// way to its target.
constexpr double glideTimeSeconds = 0.004;
constexpr double outputRampSeconds = 0.03;
constexpr double soloRampSeconds = 0.012;
// Both values keep a corrected filter strictly inside the stability triangle, as its edge would
// leave a pole on the unit circle.
constexpr double stabilityLimitA2 = 0.9999;
constexpr double stabilityMarginA1 = 0.00001;

// Samples handled per piece of a block; bounds the stack used for the
// per-sample gain and mix values, whatever the block length.
constexpr int pieceLength = 256;

// At -100 dB and below the result is exactly 0, and a NaN fails the comparison and gives 0 as
// well. Otherwise -6 dB gives about 0.501.
float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

// The share of the remaining distance that one step of stepLength samples covers. At 48000 Hz the
// time constant is 192 samples, so a block of 64 gives 1 - exp(-1/3), about 0.28, and a block of
// 512 about 0.93.
double glideAlpha (int stepLength, double sampleRate) noexcept
{
    const auto alpha = 1.0 - std::exp (-static_cast<double> (stepLength) / (sampleRate * glideTimeSeconds));
    // A NaN fails the first comparison and becomes 0, which leaves the coefficients where they
    // are. An empty block also gives 0.
    return alpha > 0.0 ? (alpha < 1.0 ? alpha : 1.0) : 0.0;
}

// Changes only the targets. The coefficients in use follow through glideTowardTarget, so a
// parameter change does not jump straight into the filter.
void setTarget (BandFilter& f, const BiquadCoefficients& c) noexcept
{
    f.targetB0 = c.b0;
    f.targetB1 = c.b1;
    f.targetB2 = c.b2;
    f.targetA1 = c.a1;
    f.targetA2 = c.a2;
}

// There is no tolerance: as long as one coefficient differs from its target in the last bit,
// glideTowardTarget keeps working on the filter.
bool isSettled (const BandFilter& f) noexcept
{
    using juce::exactlyEqual;
    return exactlyEqual (f.b0, f.targetB0) && exactlyEqual (f.b1, f.targetB1) && exactlyEqual (f.b2, f.targetB2)
           && exactlyEqual (f.a1, f.targetA1) && exactlyEqual (f.a2, f.targetA2);
}

// For the denominator 1 + a1 z^-1 + a2 z^-2 both poles lie inside the unit circle exactly when
// this holds. With a2 = 0.9, a1 = -1.95 fails because 1.95 is not below 1.9. NaN fails too.
bool isInsideStabilityTriangle (double a1, double a2) noexcept
{
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

// Every design is finite and stable, and so is each step between two of
// them, so this only acts on coefficients that really went bad.
void keepCoefficientsUsable (BandFilter& f) noexcept
{
    // One test covers all five, since an infinity or NaN in any of them makes the sum non-finite,
    // even when infinities of opposite sign meet.
    if (! std::isfinite (f.b0 + f.b1 + f.b2 + f.a1 + f.a2))
    {
        // Gives up the glide and jumps to the target, because a step from a non-finite value would
        // stay non-finite.
        f.b0 = f.targetB0;
        f.b1 = f.targetB1;
        f.b2 = f.targetB2;
        f.a1 = f.targetA1;
        f.a2 = f.targetA2;
    }

    if (! isInsideStabilityTriangle (f.a1, f.a2))
    {
        // a2 is limited first because the range for a1 depends on it. For a2 = 1.2 it becomes
        // 0.9999 and a1 may then reach ±1.99989. At the other end, a2 = -0.9999 still leaves
        // ±0.00009, so the lower limit stays below the upper one.
        f.a2 = juce::jlimit (-stabilityLimitA2, stabilityLimitA2, f.a2);
        f.a1 = juce::jlimit (-1.0 - f.a2 + stabilityMarginA1, 1.0 + f.a2 - stabilityMarginA1, f.a1);
    }
}

void glideTowardTarget (BandFilter& f, double alpha) noexcept
{
    if (isSettled (f))
        return;

    // Each step covers a fixed share of what is left, so the glide slows as it nears the target:
    // from 1.0 to 2.0 with alpha 0.25 it passes 1.25 and then 1.4375.
    f.b0 += alpha * (f.targetB0 - f.b0);
    f.b1 += alpha * (f.targetB1 - f.b1);
    f.b2 += alpha * (f.targetB2 - f.b2);
    f.a1 += alpha * (f.targetA1 - f.a1);
    f.a2 += alpha * (f.targetA2 - f.a2);
    keepCoefficientsUsable (f);
}

// JUCE normalises a choice by dividing by its last index, which is 0 for a
// single choice; the host must still be told a number.
class SingleChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    // Index 0 is the only choice, so its normalised value is fixed instead of being worked out as
    // 0 / 0, which is NaN.
    float getValue() const override { return 0.0f; }
    float getDefaultValue() const override { return 0.0f; }
};

// Drops only the signal history. Coefficients, targets and cached parameters stay, so the filter
// goes on with the same response from silence.
void clearState (BandFilter& f) noexcept
{
    f.z1 = 0.0;
    f.z2 = 0.0;
}

//==============================================================================
template <typename Lane>
void packFilter (quiroeq::BiquadLanes<Lane>& lanes, const BandFilter* const* filters) noexcept
{
    // The caller must supply one valid pointer per lane: two for StereoLane, one for double.
    // values is laid out by field and then by lane, so that each row can become one Lane.
    constexpr int count = quiroeq::laneCount<Lane>();
    double values[7][static_cast<size_t> (count)];
    for (int lane = 0; lane < count; ++lane)
    {
        const auto& f = *filters[lane];
        // This order is the order in which the brace list below fills BiquadLanes, so the two have
        // to change together.
        const double fields[] = {f.b0, f.b1, f.b2, f.a1, f.a2, f.z1, f.z2};
        for (int field = 0; field < 7; ++field)
            values[field][lane] = fields[field];
    }

    // Passed along only for its type, which tells makeLanes what kind of lane to build.
    auto* none = static_cast<Lane*> (nullptr);
    lanes = {quiroeq::makeLanes (values[0], none), quiroeq::makeLanes (values[1], none), quiroeq::makeLanes (values[2], none), quiroeq::makeLanes (values[3], none), quiroeq::makeLanes (values[4], none), quiroeq::makeLanes (values[5], none), quiroeq::makeLanes (values[6], none)};
}

// The counterpart of packFilter for z1 and z2 alone. The coefficients are not copied back, as the
// glide works on those in BandFilter.
template <typename Lane>
void unpackState (const quiroeq::BiquadLanes<Lane>& lanes, BandFilter* const* filters) noexcept
{
    for (int lane = 0; lane < quiroeq::laneCount<Lane>(); ++lane)
    {
        filters[lane]->z1 = quiroeq::getLane (lanes.z1, lane);
        filters[lane]->z2 = quiroeq::getLane (lanes.z2, lane);
    }
}
} // namespace

//==============================================================================
QuiroEQProcessor::QuiroEQProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
    , analyzerBuffer (1, analyzerCapacity)
    , analyzerFifo (analyzerCapacity)
{
    for (int c = 0; c < numChannels; ++c)
    {
        inputLevelDb[static_cast<size_t> (c)].store (meterFloorDb);
        outputLevelDb[static_cast<size_t> (c)].store (meterFloorDb);
    }

    // A new AudioBuffer does not initialise its samples.
    analyzerBuffer.clear();

    for (int c = 0; c < numChannels; ++c)
    {
        for (int b = 0; b < numBands; ++b)
        {
            // The ID strings are resolved once here, so the audio thread reads through these
            // handles and builds no strings.
            auto& p = bandParameters[static_cast<size_t> (c)][static_cast<size_t> (b)];
            p.on = RawParameter (parameters, bandParameterID (b, c, "on"));
            p.type = RawParameter (parameters, bandParameterID (b, c, "type"));
            p.frequency = RawParameter (parameters, bandParameterID (b, c, "freq"));
            p.gain = RawParameter (parameters, bandParameterID (b, c, "gain"));
            p.q = RawParameter (parameters, bandParameterID (b, c, "q"));
        }
    }

    outputParameter = RawParameter (parameters, "output");
    bandCountParameter = RawParameter (parameters, "bandcount");
    soloParameter = RawParameter (parameters, "solo");
    analyzerParameter = RawParameter (parameters, "analyzer");
    analyzerModeParameter = RawParameter (parameters, "analyzermode");
}

QuiroEQProcessor::~QuiroEQProcessor() = default;

// Band index 0 on channel 1 with "freq" gives "b1rfreq"; any channel other than 0 counts as right.
// Saved states and host automation find parameters by these IDs, so changing the pattern would cut
// them off.
juce::String QuiroEQProcessor::bandParameterID (int bandIndex, int channel, const juce::String& suffix)
{
    return "b" + juce::String (bandIndex + 1) + (channel == 0 ? "l" : "r") + suffix;
}

juce::AudioProcessorValueTreeState::ParameterLayout QuiroEQProcessor::createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    using Bool = juce::AudioParameterBool;

    const auto hz = juce::AudioParameterFloatAttributes().withLabel (" Hz");
    const auto db = juce::AudioParameterFloatAttributes().withLabel (" dB");
    // The position in this list is the type number that makeBandCoefficients receives and presets
    // store, so reordering it would change which filter an existing setting selects.
    const juce::StringArray bandTypes{"Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Res Low Shelf", "Res High Shelf"};

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int band = 0; band < numBands; ++band)
        {
            const auto id = [&] (const char* suffix)
            { return juce::ParameterID{bandParameterID (band, channel, suffix), 1}; };
            const auto enableName = "Band " + juce::String (band + 1) + (channel == 0 ? " Left" : " Right") + " Enable";

            layout.add (std::make_unique<Bool> (id ("on"), enableName, true),
                        std::make_unique<Choice> (id ("type"), "Band Type", bandTypes, 0),
                        std::make_unique<Float> (id ("freq"), "Frequency", juce::NormalisableRange<float> (16.0f, 22000.0f, 0.01f, 0.25f), defaultBandFrequencies[band], hz),
                        std::make_unique<Float> (id ("gain"), "Gain", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.01f, 1.0f), 0.0f, db),
                        std::make_unique<Float> (id ("q"), "Q", juce::NormalisableRange<float> (0.15f, 18.0f, 0.01f, 0.3f), 0.8f));
        }
    }

    for (int band = 0; band < numBands; ++band)
        layout.add (std::make_unique<Bool> (juce::ParameterID{"b" + juce::String (band + 1) + "mono", 1}, "Band " + juce::String (band + 1) + " Mono", false));

    // Solo index 0 means off and index n means band n; selectSoloBand and processBlock depend on
    // that offset of one.
    layout.add (std::make_unique<Float> (juce::ParameterID{"output", 1}, "Output", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.01f, 1.0f), 0.0f, db),
                std::make_unique<Choice> (juce::ParameterID{"bandcount", 1}, "Band Count", juce::StringArray{"2", "4", "6"}, 2),
                std::make_unique<SingleChoiceParameter> (juce::ParameterID{"channel", 1}, "Channel", juce::StringArray{"Stereo"}, 0),
                std::make_unique<Choice> (juce::ParameterID{"solo", 1}, "Band Solo", juce::StringArray{"Off", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6"}, 0),
                std::make_unique<Bool> (juce::ParameterID{"analyzer", 1}, "Analyzer", true),
                std::make_unique<Choice> (juce::ParameterID{"analyzermode", 1}, "Analyzer Mode", juce::StringArray{"Off", "Pre", "Post", "Both"}, 2));

    return layout;
}

//==============================================================================
void QuiroEQProcessor::applyFactoryPreset (int index)
{
    // An index outside the preset list changes neither the parameters nor the current program.
    if (index < 0 || index >= numFactoryPresets)
        return;

    const auto& preset = getFactoryPresets()[static_cast<size_t> (index)];
    const auto write = [this] (const juce::String& id, float value)
    {
        // The host interface takes values from 0 to 1, so plain values are converted first: a gain
        // of 0 dB is sent as 0.5. An ID without a parameter is skipped.
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int band = 0; band < numBands; ++band)
        {
            // A preset holds one set of bands and both channels receive it, so any earlier
            // difference between left and right is overwritten.
            const auto& values = preset.bands[static_cast<size_t> (band)];
            const float fields[] = {values.enabled ? 1.0f : 0.0f, static_cast<float> (values.type), values.frequency, values.gain, values.q};
            for (int field = 0; field < 5; ++field)
                write (bandParameterID (band, channel, bandSuffixes[field]), fields[field]);
        }
    }

    write ("output", preset.outputDb);
    currentProgram.exchange (index);
}

// Only records the number and writes no parameters, unlike applyFactoryPreset, so a host that sets
// the program does not overwrite the current band settings.
void QuiroEQProcessor::setCurrentProgram (int index)
{
    if (index >= 0 && index < numFactoryPresets)
        currentProgram.exchange (index);
}

const juce::String QuiroEQProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPresets)
        return {};
    return getFactoryPresets()[static_cast<size_t> (index)].name;
}

void QuiroEQProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    QuiroProcessorState::save (parameters, currentProgram.load(), destData);
}

void QuiroEQProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // If restore returns no program number, the current one stays.
    if (const auto program = QuiroProcessorState::restore (parameters, data, sizeInBytes, numFactoryPresets))
        currentProgram.store (*program);
}

bool QuiroEQProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return QuiroProcessorState::isLayoutSupported (layouts);
}

juce::AudioProcessorEditor* QuiroEQProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new QuiroEQEditor (*this);
}

//==============================================================================
BiquadCoefficients QuiroEQProcessor::makeBandCoefficientsFor (int bandIndex, int channel) const
{
    // Designed from the parameters and not from the gliding coefficients, so the result shows
    // where the filter is heading. A band index out of range is clamped, and whether the band is
    // switched on plays no part.
    const auto& p = bandParameters[channel == 0 ? 0u : 1u][static_cast<size_t> (juce::jlimit (0, numBands - 1, bandIndex))];
    return makeBandCoefficients (p.type.index(),
                                 p.frequency.read(),
                                 p.gain.read(),
                                 p.q.read(),
                                 currentSampleRate.load());
}

double QuiroEQProcessor::getBandMagnitude (int bandIndex, int channel, double frequency) const
{
    // Designs the band again on every call, so code that needs many frequencies does better to
    // fetch the coefficients once.
    return getBiquadMagnitude (makeBandCoefficientsFor (bandIndex, channel), frequency, currentSampleRate.load());
}

// destination must have room for analyzerReadSize samples. The return value is how many were
// really copied, which may be 0.
int QuiroEQProcessor::readAnalyzerSamples (float* destination)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    analyzerFifo.prepareToRead (analyzerReadSize, start1, size1, start2, size2);

    const auto* source = analyzerBuffer.getReadPointer (0);
    // The FIFO hands out two ranges when the data wraps round the end of the buffer; joined in
    // this order they are in time order again.
    std::copy (source + start1, source + start1 + size1, destination);
    std::copy (source + start2, source + start2 + size2, destination + size1);

    // Releases the slots only after copying, as the audio thread may overwrite them from here on.
    analyzerFifo.finishedRead (size1 + size2);
    return size1 + size2;
}

void QuiroEQProcessor::selectSoloBand (int bandIndex)
{
    // Moves a solo that is already on and never switches one on. With solo at 2, selecting index 4
    // sets it to 5; with solo off nothing happens.
    const int band = juce::jlimit (0, numBands - 1, bandIndex);
    const int solo = soloParameter.index();
    if (solo == 0 || solo == band + 1)
        return;

    if (auto* parameter = parameters.getParameter ("solo"))
    {
        // The gesture lets the host treat the change as one complete user edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (band + 1)));
        parameter->endChangeGesture();
    }
}

//==============================================================================
void QuiroEQProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto rate = QuiroParameterReading::sanitiseSampleRate (sampleRate);
    // Stored before anything else because updateFilters and glideAlphaFor read the rate from here.
    currentSampleRate.store (rate);
    cascadeKernels = &quiroeq::selectCascadeKernels();

    // The ramps are counted in samples: at 48000 Hz, 1440 for the gain and 576 for the solo mix.
    // Setting current and target together afterwards makes playback start at the right values
    // without a ramp.
    outputGain.reset (static_cast<int> (std::floor (rate * outputRampSeconds)));
    soloMix.reset (static_cast<int> (std::floor (rate * soloRampSeconds)));
    outputGain.setCurrentAndTargetValue (decibelsToGain (outputParameter.read()));
    soloMix.setCurrentAndTargetValue (soloParameter.read() > 0.0f ? 1.0f : 0.0f);

    for (auto& channelFilters : bandFilters)
    {
        for (auto& f : channelFilters)
        {
            clearState (f);
            // No type index equals -1, so the next updateFilters designs every band anew. That is
            // needed because the cache does not include the sample rate.
            f.cachedType = -1;
        }
    }

    // These need no cache mark, since updateSoloFilters sets their targets on every call.
    for (auto& f : soloBandFilters)
        clearState (f);

    // Covers all bands whatever the band count, so that bands brought in later already have a
    // design for this rate.
    updateFilters (numBands, maximumExpectedSamplesPerBlock);
}

// Hosts mostly keep the block length, so the exp is taken again only when it
// or the rate changes.
double QuiroEQProcessor::glideAlphaFor (int stepLength) noexcept
{
    const auto rate = currentSampleRate.load();
    if (stepLength != glideAlphaStep || ! juce::exactlyEqual (rate, glideAlphaRate))
    {
        glideAlphaStep = stepLength;
        glideAlphaRate = rate;
        glideAlphaValue = glideAlpha (stepLength, rate);
    }
    return glideAlphaValue;
}

// Makes one glide step per call, so coefficients stay constant within a block. Bands that are
// switched off are kept up to date too, while those beyond bandCount hold their last coefficients
// and glide on from there when the count rises.
void QuiroEQProcessor::updateFilters (int bandCount, int stepLength)
{
    const auto rate = currentSampleRate.load();
    const auto alpha = glideAlphaFor (stepLength);

    for (int c = 0; c < numChannels; ++c)
    {
        for (int b = 0; b < bandCount; ++b)
        {
            auto& f = bandFilters[static_cast<size_t> (c)][static_cast<size_t> (b)];
            const auto& p = bandParameters[static_cast<size_t> (c)][static_cast<size_t> (b)];
            const int type = p.type.index();
            const float frequency = p.frequency.read();
            const float gain = p.gain.read();
            const float q = p.q.read();

            const bool unchanged = type == f.cachedType && juce::exactlyEqual (frequency, f.cachedFrequency)
                                   && juce::exactlyEqual (gain, f.cachedGain) && juce::exactlyEqual (q, f.cachedQ);
            if (! unchanged)
            {
                setTarget (f, makeBandCoefficients (type, frequency, gain, q, rate));
                f.cachedType = type;
                f.cachedFrequency = frequency;
                f.cachedGain = gain;
                f.cachedQ = q;
            }

            // Outside the test above because a glide needs further steps in later blocks, when the
            // parameters no longer change.
            glideTowardTarget (f, alpha);
        }
    }
}

// Uses each channel's own frequency and Q; type and gain have no effect on the solo bandpass. It
// reads parameters and not band filters, so the soloed band may lie beyond the current band count.
// soloBand must not be negative.
void QuiroEQProcessor::updateSoloFilters (int soloBand, int numActiveChannels, double alpha)
{
    const auto rate = currentSampleRate.load();
    for (int c = 0; c < numActiveChannels; ++c)
    {
        const auto& p = bandParameters[static_cast<size_t> (c)][static_cast<size_t> (soloBand)];
        auto& f = soloBandFilters[static_cast<size_t> (c)];
        setTarget (f, makeSoloBandpass (p.frequency.read(), p.q.read(), rate));
        glideTowardTarget (f, alpha);
    }
}

void QuiroEQProcessor::pushAnalyzerSamples (const juce::AudioBuffer<float>& input)
{
    const int numInputChannels = input.getNumChannels();
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // A nearly full FIFO grants less than was asked for, and the rest of this block is dropped:
    // with room for 300 of 512 samples, the first 300 are kept.
    analyzerFifo.prepareToWrite (input.getNumSamples(), start1, size1, start2, size2);

    auto* destination = analyzerBuffer.getWritePointer (0);
    const auto writeMeans = [&] (int sourceStart, int destinationStart, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < numInputChannels; ++c)
                sum += input.getSample (c, sourceStart + i);

            const float mean = numInputChannels > 0 ? sum / static_cast<float> (numInputChannels) : 0.0f;
            // A non-finite sample would spoil every spectrum frame it falls in.
            destination[destinationStart + i] = std::isfinite (mean) ? mean : 0.0f;
        }
    };

    writeMeans (0, start1, size1);
    // Carries on in the source where the first range ended, so no sample is lost or doubled at the
    // wrap.
    writeMeans (size1, start2, size2);
    // Publishes the samples only once they are written, so the reader cannot pick up slots that
    // are still being filled.
    analyzerFifo.finishedWrite (size1 + size2);
}

void QuiroEQProcessor::updatePeakMeter (std::atomic<float>& meter, float peak) noexcept
{
    // Zero is handled separately because its logarithm is minus infinity. A peak of 0.5 gives
    // about -6 dB.
    const float level = peak > 0.0f ? std::max (20.0f * std::log10 (peak), meterFloorDb) : meterFloorDb;
    // Rises at once, but falls by no more than meterFallDbPerBlock per call. As level is never
    // below meterFloorDb, neither is the meter.
    meter.exchange (std::max (meter.load() - meterFallDbPerBlock, level));
}

//==============================================================================
void QuiroEQProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filter states would otherwise reach denormal numbers, which can be very slow to
    // compute with.
    juce::ScopedNoDenormals noDenormals;

    // The main input bus starts at channel 0; never trust the buffer to hold all of it.
    const int numInputChannels = juce::jmin (getMainBusNumInputChannels(), buffer.getNumChannels());
    // Refers to the host's own channel memory without copying, so everything written to io is the
    // plugin's output.
    juce::AudioBuffer<float> io (buffer.getArrayOfWritePointers(), numInputChannels, buffer.getNumSamples());
    const int numSamples = io.getNumSamples();

    // Has to come before filterBlock, which replaces the input in the same buffer. Mode index 0 is
    // Off, hence the threshold.
    if (editorOpen.load() && analyzerParameter.isOn() && analyzerModeParameter.read() > 0.5f)
        pushAnalyzerSamples (io);

    outputGain.setTargetValue (decibelsToGain (outputParameter.read()));

    const int bandCount = bandCountChoices[juce::jlimit (0, 2, bandCountParameter.index())];
    // Must precede filterBlock, which packs whatever coefficients the filters hold at that moment.
    updateFilters (bandCount, numSamples);

    const int soloChoice = soloParameter.index();
    // Choice 0 becomes -1, meaning no solo, and choice 3 becomes band index 2.
    const int soloBand = juce::jmin (soloChoice, numBands) - 1;
    soloMix.setTargetValue (soloBand >= 0 ? 1.0f : 0.0f);

    const int numActiveChannels = juce::jmin (numInputChannels, numChannels);
    if (soloBand >= 0)
        updateSoloFilters (soloBand, numActiveChannels, glideAlphaFor (numSamples));

    std::array<float, numChannels> inputPeaks{}, outputPeaks{};
    filterBlock (io, numActiveChannels, bandCount, soloBand, inputPeaks, outputPeaks);

    updatePeakMeter (inputLevelDb[0], inputPeaks[0]);
    updatePeakMeter (outputLevelDb[0], outputPeaks[0]);

    if (numInputChannels > 1)
    {
        updatePeakMeter (inputLevelDb[1], inputPeaks[1]);
        updatePeakMeter (outputLevelDb[1], outputPeaks[1]);
    }
}

void QuiroEQProcessor::filterBlock (juce::AudioBuffer<float>& io,
                                    int numActiveChannels,
                                    int bandCount,
                                    int soloBand,
                                    std::array<float, numChannels>& inputPeaks,
                                    std::array<float, numChannels>& outputPeaks)
{
    using quiroeq::SoloPath;
    using quiroeq::StereoLane;

    const int numSamples = io.getNumSamples();
    // The path is fixed for the whole block. Once solo is switched off, dryMix stays in use while
    // the mix ramps back to 0, and a later block that starts with the ramp finished takes none.
    const auto path = soloBand >= 0 ? SoloPath::bandpassMix
                                    : (soloMix.isSmoothing() ? SoloPath::dryMix : SoloPath::none);

    // Active bands per channel, in cascade order.
    std::array<std::array<int, numBands>, numChannels> active{};
    // The count is needed besides the list, because an empty list and one holding only band 0 are
    // both all zeros. Unused entries stay 0, so comparing whole arrays works once the counts
    // match.
    std::array<int, numChannels> numActive{};
    for (int c = 0; c < numActiveChannels; ++c)
        for (int b = 0; b < bandCount; ++b)
            if (bandParameters[static_cast<size_t> (c)][static_cast<size_t> (b)].on.isOn())
                active[static_cast<size_t> (c)][static_cast<size_t> (numActive[static_cast<size_t> (c)]++)] = b;

    // Both channels side by side when they run the same bands; otherwise one at a time.
    const bool runStereo = numActiveChannels == 2 && numActive[0] == numActive[1] && active[0] == active[1];
    const int numRuns = runStereo ? 1 : numActiveChannels;

    auto& stereoRun = stereoCascade;
    auto& monoRuns = channelCascades;

    // Turns position k in the cascade into the filters behind it, one per lane. Entries past lanes
    // stay null and must not be read.
    const auto filtersOf = [this, &active] (int firstChannel, int lanes, int k)
    {
        std::array<BandFilter*, numChannels> filters{};
        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto c = static_cast<size_t> (firstChannel + lane);
            filters[static_cast<size_t> (lane)] = &bandFilters[c][static_cast<size_t> (active[c][static_cast<size_t> (k)])];
        }
        return filters;
    };

    const auto soloFiltersOf = [this] (int firstChannel)
    {
        // The clamp keeps the second index valid when channel 1 runs on its own; a mono run uses
        // only the first entry.
        return std::array<BandFilter*, numChannels>{&soloBandFilters[static_cast<size_t> (firstChannel)],
                                                    &soloBandFilters[static_cast<size_t> (juce::jmin (firstChannel + 1, numChannels - 1))]};
    };

    const auto load = [&] (auto& run, int firstChannel, int lanes)
    {
        // For a stereo run the first channel's count holds for both, as the lists were found
        // equal.
        run.numBands = numActive[static_cast<size_t> (firstChannel)];
        for (int k = 0; k < run.numBands; ++k)
            packFilter (run.bands[static_cast<size_t> (k)], filtersOf (firstChannel, lanes, k).data());
        if (path == SoloPath::bandpassMix)
            packFilter (run.solo, soloFiltersOf (firstChannel).data());
    };

    // Must be called with the same channel and lane count as load, or states would end up in
    // another channel's filters.
    const auto store = [&] (auto& run, int firstChannel, int lanes)
    {
        for (int k = 0; k < run.numBands; ++k)
            unpackState (run.bands[static_cast<size_t> (k)], filtersOf (firstChannel, lanes, k).data());
        if (path == SoloPath::bandpassMix)
            unpackState (run.solo, soloFiltersOf (firstChannel).data());
    };

    if (runStereo)
        load (stereoRun, 0, 2);
    else
        for (int c = 0; c < numRuns; ++c)
            load (monoRuns[static_cast<size_t> (c)], c, 1);

    std::array<bool, numChannels> clearedChannels{};
    double gains[pieceLength];
    double mixes[pieceLength];
    float input[numChannels][pieceLength]; // the piece's input, kept for a replay after a non-finite output

    for (int pieceStart = 0; pieceStart < numSamples; pieceStart += pieceLength)
    {
        // A block of 600 samples runs as pieces of 256, 256 and 88.
        const int length = juce::jmin (pieceLength, numSamples - pieceStart);

        // Shared by all channels, one step per sample.
        if (outputGain.isSmoothing())
            for (int i = 0; i < length; ++i)
                gains[i] = static_cast<double> (outputGain.getNextValue());
        else
            std::fill_n (gains, length, static_cast<double> (outputGain.getTargetValue()));

        // On path none the mix rests at 0 and mixes stays unfilled, so that path must not read it.
        if (path != SoloPath::none)
            for (int i = 0; i < length; ++i)
                mixes[i] = static_cast<double> (soloMix.getNextValue());

        // The kernels write over io, so they read from this copy instead.
        for (int c = 0; c < numActiveChannels; ++c)
            std::copy_n (io.getReadPointer (c, pieceStart), length, input[c]);

        const auto runPiece = [&] (auto& run, int firstChannel, int lanes)
        {
            // A mono run gets the same channel twice, which keeps both sets of pointers valid.
            const int secondChannel = runStereo ? 1 : firstChannel;
            const quiroeq::FramePointers frames{input[firstChannel],
                                                input[secondChannel],
                                                io.getWritePointer (firstChannel, pieceStart),
                                                io.getWritePointer (secondChannel, pieceStart),
                                                gains,
                                                mixes};
            if constexpr (std::is_same_v<std::decay_t<decltype (run)>, quiroeq::CascadeRun<quiroeq::StereoLane>>)
                cascadeKernels->stereo (path, run, frames, length);
            else
                cascadeKernels->mono (path, run, frames, length);

            // With one lane the second peak stays 0, so the sum tested below still shows whether
            // the first is finite.
            std::array<float, numChannels> peaks{};
            for (int lane = 0; lane < lanes; ++lane)
                peaks[static_cast<size_t> (lane)] = quiroeq::peakOrNonFinite (io.getReadPointer (firstChannel + lane, pieceStart), length);

            if (! std::isfinite (peaks[0] + peaks[1]))
            {
                // Rare: start the piece again from the stored states and run it
                // in frame order, stopping at each bad frame.
                load (run, firstChannel, lanes);
                // The kept input, gains and mixes are still those of this piece, so the replay
                // follows the same ramps as the first pass. A returned index below length is a bad
                // frame; length means the rest ran through.
                for (int i = 0; i < length;)
                {
                    i = quiroeq::runCascadeChecked (path, run, frames, i, length);
                    if (i < length)
                    {
                        const auto cleared = quiroeq::recoverNonFiniteFrame (run, frames.outLeft, frames.outRight, i);
                        // Bits count lanes, not channels: in a mono run of channel 1, bit 0 stands
                        // for channel 1.
                        for (int lane = 0; lane < lanes; ++lane)
                            if ((cleared & (1u << lane)) != 0)
                                clearedChannels[static_cast<size_t> (firstChannel + lane)] = true;
                        // Resumes after the recovered frame; without this step the same frame
                        // would be run again.
                        ++i;
                    }
                }

                // Replaces the non-finite peaks, which would otherwise reach the output meters.
                for (int lane = 0; lane < lanes; ++lane)
                    peaks[static_cast<size_t> (lane)] = quiroeq::finitePeak (io.getReadPointer (firstChannel + lane, pieceStart), length);
            }

            // Done after every piece and not just at the end of the block, because a replay of the
            // next piece loads its starting states from the filters.
            store (run, firstChannel, lanes);
            for (int lane = 0; lane < lanes; ++lane)
            {
                auto& peak = outputPeaks[static_cast<size_t> (firstChannel + lane)];
                peak = std::max (peak, peaks[static_cast<size_t> (lane)]);
            }
        };

        if (runStereo)
            runPiece (stereoRun, 0, 2);
        else
            for (int c = 0; c < numRuns; ++c)
                runPiece (monoRuns[static_cast<size_t> (c)], c, 1);

        for (int c = 0; c < numActiveChannels; ++c)
        {
            // Measured on the copy, since io already holds the output by now.
            auto& peak = inputPeaks[static_cast<size_t> (c)];
            peak = std::max (peak, quiroeq::finitePeak (input[c], length));
        }
    }

    // A cleared channel also loses the states of the filters that did not run.
    for (int c = 0; c < numActiveChannels; ++c)
    {
        if (! clearedChannels[static_cast<size_t> (c)])
            continue;

        for (int b = 0; b < numBands; ++b)
        {
            // Bands in the active list are left alone, so they keep the state they have built up
            // since the bad frame.
            const auto& list = active[static_cast<size_t> (c)];
            const auto end = list.begin() + numActive[static_cast<size_t> (c)];
            if (std::find (list.begin(), end, b) == end)
                clearState (bandFilters[static_cast<size_t> (c)][static_cast<size_t> (b)]);
        }

        // On bandpassMix the solo filter was part of the run, so its stored state is already
        // current.
        if (path != SoloPath::bandpassMix)
            clearState (soloBandFilters[static_cast<size_t> (c)]);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Plugin wrappers call this to create the processor and take ownership of it.
    return new QuiroEQProcessor();
}
