/*
 * Implements a stereo or mono de-esser on the JUCE processor interface. Both host entry points
 * lead to one process routine, which takes a snapshot of the parameters per block, then runs the
 * audio in chunks through three passes that hand values on in a shared scratch area: detector
 * levels, gain, audio. The passes must run in that order, since each reads what the one before
 * left in scratch. Filter states, envelopes and smoothers live in members, are copied to locals
 * for a pass and are written back at its end. Meters and history points reach the editor through
 * atomics.
 */
#include "QuiroDeEssProcessor.h"

#include "QuiroBrokenInput.h"
#include "QuiroDeEssEditor.h"
#include "QuiroDeEssLevelMath.h"
#include "QuiroFactoryPresets.h"
#include "QuiroProcessorState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float levelFloorDb = -100.0f; // at or below: silence
constexpr float meterFloorDb = -72.0f;
// Both fall values are subtracted once per block, so the speed in time follows the block size: 512
// samples at 48 kHz is 93.75 blocks a second, about 66 dB per second here.
constexpr float meterFallDb = 0.7f;
constexpr float reductionMeterFallDb = 0.45f;
// Added under the root of the detector levels. Digital silence then reads as 1e-7, or -140 dB,
// which decibelsOf still maps to the -100 dB floor.
constexpr double rmsFloor = 1.0e-14;
// Added to both powers before they are divided, so silence gives a ratio of 1 instead of 0 / 0.
constexpr float powerFloor = 1.0e-8f;
constexpr float voiceCornerHz = 2000.0f;
constexpr float minimumBandRatio = 1.08f; // upper edge over lower edge
constexpr double lookaheadSeconds = 0.005;
constexpr double historyPointsPerSecond = 30.0;

// Levels below 1e-6 read as 1e-6: both are under the -100 dB floor.
inline float decibelsOf (float level) noexcept
{
    const float db = std::max (20.0f * QuiroDeEssLevelMath::log10Of (juce::jlimit (1.0e-6f, 1.0e30f, level)), levelFloorDb);
    return level > 0.0f ? db : levelFloorDb;
}

// Turns decibels into a linear factor: -6 dB gives about 0.501. Anything at or below the floor
// becomes exact 0, the counterpart of decibelsOf.
inline float gainOf (float decibels) noexcept
{
    return decibels > levelFloorDb ? QuiroDeEssLevelMath::exp10Of (decibels / 20.0f) : 0.0f;
}

// For a positive corner the result lies between 0 and 1, which keeps lowPassStep stable. A corner
// of 4500 Hz at 48 kHz gives 1 - exp (-0.589), about 0.445.
double onePoleCoefficient (float cornerHz, double sampleRate) noexcept
{
    return 1.0 - std::exp (-juce::MathConstants<double>::twoPi * static_cast<double> (cornerHz) / sampleRate);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    // The ids must match those the constructor hands to the parameter readers, and saved sessions
    // and host automation refer to them too.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, Range range, const char* label, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue, Attributes().withLabel (label)));
    };

    auto addSwitch = [&layout] (const char* id, const char* name)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, 1}, name, false));
    };

    addFloat ("threshold", "Threshold", Range (-30.0f, 6.0f, 0.1f, 1.0f), " dB", -12.0f);
    addFloat ("range", "Range", Range (0.0f, 24.0f, 0.1f, 1.0f), " dB", 6.0f);
    // The skew of 0.35 gives the lower frequencies more of the control's travel: 4500 Hz lies 16 %
    // up the range in Hz but at about 52 % of the travel.
    addFloat ("low", "Low Frequency", Range (2000.0f, 18000.0f, 0.1f, 0.35f), " Hz", 4500.0f);
    addFloat ("high", "High Frequency", Range (2500.0f, 20000.0f, 0.1f, 0.35f), " Hz", 11000.0f);
    // The order of the choices matters: beginBlock treats index 0 as WIDE and index 1 as SPLIT,
    // and the presets store the same index.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Processing Mode", juce::StringArray{"WIDE", "SPLIT"}, 1));
    addSwitch ("lookahead", "Lookahead");
    addSwitch ("audition", "Audition");
    addFloat ("output", "Output", Range (-12.0f, 12.0f, 0.1f, 1.0f), " dB", 0.0f);
    addSwitch ("bypass", "Bypass");

    return layout;
}

template <int NumChannels>
constexpr auto channelCount = static_cast<std::size_t> (NumChannels);

// One step of a one-pole low-pass; returns its new output.
inline double lowPassStep (double& state, double coefficient, double in) noexcept
{
    // The state is updated in place, so nesting two calls with separate states gives a two-stage
    // filter: the inner call finishes first and its result is the outer call's input.
    state += (in - state) * coefficient;
    return state;
}

} // namespace

//==============================================================================
// Everything the sample loop needs that stays fixed over a block.
struct QuiroDeEssProcessor::BlockSettings
{
    float bandAttack, bandRelease;                     // 1 - a, 1 - r
    float voiceAttack, voiceRelease;                   // 0.45 (1 - a), 0.35 (1 - r)
    float reductionAttack;                             // 1 - ga
    float reductionReleaseLong, reductionReleaseShort; // 1 - gr with T = 40 ms and 25 ms
    float powerCoefficient;                            // k
    // Limits of the WIDE level compensation as linear factors, about 0.708 (-3 dB) and 1.995 (+6
    // dB).
    float compensationMin, compensationMax;
    int lookahead;
    int historyInterval;
    bool split;
};

struct QuiroDeEssProcessor::BlockPeaks
{
    // Input and output are linear sample peaks, reduction is in dB. One instance is passed through
    // all chunks of a block, so each pass must start from the value already held, not from 0.
    float input = 0.0f;
    float output = 0.0f;
    float reduction = 0.0f;
};

//==============================================================================
QuiroDeEssProcessor::QuiroDeEssProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
    , thresholdParameter (parameters, "threshold")
    , rangeParameter (parameters, "range")
    , lowParameter (parameters, "low")
    , highParameter (parameters, "high")
    , modeParameter (parameters, "mode")
    , lookaheadParameter (parameters, "lookahead")
    , auditionParameter (parameters, "audition")
    , outputParameter (parameters, "output")
    , bypassParameter (parameters, "bypass")
{
    // With this variable set, the display starts with fixed sample curves. Nothing in the audio
    // path depends on them.
    if (juce::SystemStats::getEnvironmentVariable ("QUIRO_SCREENSHOT_DIR", {}).isNotEmpty())
        fillDemonstrationDisplay();
}

QuiroDeEssProcessor::~QuiroDeEssProcessor() = default;

void QuiroDeEssProcessor::fillDemonstrationDisplay() noexcept
{
    const auto inBurst = [] (int k)
    { return (k >= 73 && k <= 95) || (k >= 179 && k <= 204) || (k >= 287 && k <= 315); };

    for (int k = 0; k < historySize; ++k)
    {
        const auto index = static_cast<std::size_t> (k);
        const auto kf = static_cast<float> (k);
        display.activityHistory[index].exchange (0.16f + 0.12f * std::sin (0.075f * kf));
        display.sibilanceHistory[index].exchange (inBurst (k) ? 0.72f + 0.16f * std::sin (kf) : 0.08f);
        display.reductionHistory[index].exchange (inBurst (k) ? 0.18f : 0.0f);
    }

    // With the count at 0, the first live history point overwrites index 0 and later ones replace
    // the curves from there on.
    display.writeCount.exchange (0);
    display.gainReductionDb.exchange (4.3f);
    display.inputLevelDb.exchange (-8.2f);
    display.outputLevelDb.exchange (-10.1f);
}

juce::AudioProcessorValueTreeState::ParameterLayout QuiroDeEssProcessor::createParameterLayout()
{
    return makeLayout();
}

juce::AudioProcessorEditor* QuiroDeEssProcessor::createEditor()
{
    return new QuiroDeEssEditor (*this);
}

//==============================================================================
int QuiroDeEssProcessor::lookaheadSamplesFor (double sampleRate) noexcept
{
    // 5 ms needs more than the line holds only above about 819 kHz.
    const auto samples = std::round (sampleRate * lookaheadSeconds);
    // Rounds to whole samples: 48 kHz gives 240, 44.1 kHz gives 220.5 and so 221. The cap is one
    // less than the buffer size because a delay of 4096 would wrap round to the sample just
    // written, which is no delay at all.
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (delayBufferSize - 1), samples));
}

int QuiroDeEssProcessor::lookaheadSamples() const noexcept
{
    return lookaheadParameter.isOn() ? lookaheadSamplesFor (currentSampleRate) : 0;
}

float QuiroDeEssProcessor::outputGainFactor() const noexcept
{
    return gainOf (outputParameter.read());
}

// Clears the signal memory of both channels. The filter coefficients fall back to their defaults
// as well, so beginBlock has to set them before any sample is filtered.
void QuiroDeEssProcessor::resetChannels() noexcept
{
    for (auto& channel : channels)
    {
        for (auto& stage : channel.filters)
            stage = OnePole{};

        channel.delayBuffer.fill (0.0f);
        channel.delayWriteIndex = 0;
    }
}

void QuiroDeEssProcessor::prepareToPlay (double sampleRate, int)
{
    // This comes first because the smoother ramps and the look-ahead below are computed from the
    // stored rate.
    currentSampleRate = QuiroParameterReading::sanitiseSampleRate (sampleRate);
    resetChannels();

    // An average of 0 dB makes the first rise in computeGains zero for any band level below 0 dB,
    // so starting up doesn't look like a sudden burst. The average then drops to the real level
    // within a few dozen samples.
    bandEnvelope = lowEnvelope = averageBandDb = reductionEnvelope = 0.0f;
    activityDisplay = sibilanceDisplay = reductionDisplay = 0.0f;
    widePower = splitPower = 0.0f;

    thresholdSmoother.reset (currentSampleRate, 0.025);
    rangeSmoother.reset (currentSampleRate, 0.025);
    outputSmoother.reset (currentSampleRate, 0.025);
    activeSmoother.reset (currentSampleRate, 0.01);
    auditionSmoother.reset (currentSampleRate, 0.01);
    compensationSmoother.reset (currentSampleRate, 0.35);

    // Current and target values are set together, so playback starts at the parameter values
    // instead of gliding to them from older ones.
    thresholdSmoother.setCurrentAndTargetValue (thresholdParameter.read());
    rangeSmoother.setCurrentAndTargetValue (rangeParameter.read());
    outputSmoother.setCurrentAndTargetValue (outputGainFactor());
    activeSmoother.setCurrentAndTargetValue (bypassParameter.isOn() ? 0.0f : 1.0f);
    auditionSmoother.setCurrentAndTargetValue (auditionParameter.isOn() ? 1.0f : 0.0f);
    compensationSmoother.setCurrentAndTargetValue (1.0f);

    setLatencySamples (lookaheadSamples());
}

// Runs once per block, before any chunk. Filter corners change in one step at the block's start,
// while threshold, range, output gain and the two switches only get new targets and move through
// their ramps.
QuiroDeEssProcessor::BlockSettings QuiroDeEssProcessor::beginBlock()
{
    const float low = lowParameter.read();
    // Keeps the band's upper edge at least 8 % above the lower one, whatever the two controls say:
    // with low at 18000 Hz, high is never under 19440 Hz.
    const float high = std::max (minimumBandRatio * low, highParameter.read());

    const double lowCoefficient = onePoleCoefficient (low, currentSampleRate);
    const double highCoefficient = onePoleCoefficient (high, currentSampleRate);
    const double voiceCoefficient = onePoleCoefficient (voiceCornerHz, currentSampleRate);

    for (auto& channel : channels)
    {
        auto& f = channel.filters;
        // Stages 0 to 3 cut out the band for the detector and 6 to 9 do the same for the audio
        // path; 4 and 5 form the voice low-pass. The two band sets share coefficients but need
        // separate states, because the audio set is fed the delayed signal.
        f[0].coefficient = f[1].coefficient = f[6].coefficient = f[7].coefficient = lowCoefficient;
        f[2].coefficient = f[3].coefficient = f[8].coefficient = f[9].coefficient = highCoefficient;
        f[4].coefficient = f[5].coefficient = voiceCoefficient;
    }

    thresholdSmoother.setTargetValue (thresholdParameter.read());
    rangeSmoother.setTargetValue (rangeParameter.read());
    outputSmoother.setTargetValue (outputGainFactor());
    activeSmoother.setTargetValue (bypassParameter.isOn() ? 0.0f : 1.0f);
    auditionSmoother.setTargetValue (auditionParameter.isOn() ? 1.0f : 0.0f);

    BlockSettings s{};
    s.split = modeParameter.read() > 0.5f;
    s.lookahead = lookaheadSamples();

    // Reported at once; the delay's read position jumps with it.
    if (s.lookahead != getLatencySamples())
        setLatencySamples (s.lookahead);

    const auto fs = static_cast<float> (currentSampleRate);
    // Each constant is a time in seconds turned into a per-sample step. At 48 kHz, 1.2 ms is 57.6
    // samples, so the band attack step is about 0.0172 and the envelope covers some 63 % of a jump
    // in that time.
    const float a = std::exp (-1.0f / (fs * 0.0012f));
    const float r = std::exp (-1.0f / (fs * 0.055f));
    s.bandAttack = 1.0f - a;
    s.bandRelease = 1.0f - r;
    s.voiceAttack = 0.45f * (1.0f - a);
    s.voiceRelease = 0.35f * (1.0f - r);
    s.reductionAttack = 1.0f - std::exp (-1.0f / (fs * 0.00065f));
    s.reductionReleaseLong = 1.0f - std::exp (-1.0f / (fs * 0.04f));
    s.reductionReleaseShort = 1.0f - std::exp (-1.0f / (fs * 0.025f));
    s.powerCoefficient = 1.0f - std::exp (-1.0f / (fs * 0.5f));
    s.compensationMin = std::pow (10.0f, -0.15f);
    s.compensationMax = std::pow (10.0f, 0.3f);
    // Samples between history points, at least 1. At 48 kHz it is 1600, so the 360 points span 12
    // seconds.
    s.historyInterval = static_cast<int> (std::max (currentSampleRate / historyPointsPerSecond, 1.0));
    return s;
}

void QuiroDeEssProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void QuiroDeEssProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void QuiroDeEssProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Taken before any audio is touched, also when the host bypasses, so smoothers and
    // coefficients stay up to date for the return.
    const auto settings = beginBlock();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min ({getTotalNumInputChannels(), buffer.getNumChannels(), 2});

    // Output channels without a matching input may hold leftover data, so they are silenced. With
    // one input and two outputs, channel 1 is cleared.
    for (int ch = std::max (numChannels, 0); ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    BlockPeaks peaks;
    auto* const* samples = buffer.getArrayOfWritePointers();

    if (numChannels == 2)
        processSamples<2> (samples, numSamples, settings, hostBypassed, peaks);
    else if (numChannels == 1)
        processSamples<1> (samples, numSamples, settings, hostBypassed, peaks);

    // Runs even when no channel was processed. The peaks are then 0 and the meters simply fall.
    publishMeters (peaks);
}

// The detector never looks at the audio path, so a chunk runs in three
// passes (band levels, gain, audio) with the same arithmetic in the same
// order as one pass per sample; short loops let consecutive samples overlap.
template <int NumChannels>
void QuiroDeEssProcessor::processSamples (float* const* samples, int numSamples, const BlockSettings& s, bool hostBypassed, BlockPeaks& peaks) noexcept
{
    // The last chunk may be shorter: 600 samples run as 256, 256 and 88. The chunk size must not
    // exceed the length of the scratch arrays.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        // In mono the second pointer repeats the first, so no channel beyond the buffer's is read.
        float* chunk[2] = {samples[0] + start, samples[NumChannels - 1] + start};
        measureBandLevels<NumChannels> (chunk, n, peaks);
        computeGains (n, s, peaks);
        processAudioPath<NumChannels> (chunk, n, s, hostBypassed, peaks);
    }
}

template <int NumChannels>
void QuiroDeEssProcessor::measureBandLevels (float* const* samples, int numSamples, BlockPeaks& peaks) noexcept
{
    // A broken sample is read as 0 everywhere and marked for silence.
    float inputPeak = peaks.input;
    for (int ch = 0; ch < NumChannels; ++ch)
    {
        auto& broken = scratch.broken[static_cast<std::size_t> (ch)];
        for (int i = 0; i < numSamples; ++i)
        {
            const float raw = samples[ch][i];
            const bool isBroken = ! QuiroBrokenInput::isUsableSample (raw);
            const float clean = isBroken ? 0.0f : raw;
            // The cleaned value goes back into the buffer because processAudioPath reads it from
            // there. A NaN that got into the delay line or a recursive filter would otherwise stay
            // in the filter's state.
            samples[ch][i] = clean;
            broken[static_cast<std::size_t> (i)] = isBroken;
            inputPeak = std::max (inputPeak, std::abs (clean));
        }
    }
    peaks.input = inputPeak;

    // The six detector stages of both channels side by side, held in locals.
    constexpr int stages = 6;
    double state[stages][channelCount<NumChannels>], coefficient[stages][channelCount<NumChannels>];
    for (int k = 0; k < stages; ++k)
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            state[k][ch] = channels[static_cast<std::size_t> (ch)].filters[static_cast<std::size_t> (k)].state;
            coefficient[k][ch] = channels[static_cast<std::size_t> (ch)].filters[static_cast<std::size_t> (k)].coefficient;
        }

    for (int i = 0; i < numSamples; ++i)
    {
        double band[channelCount<NumChannels>], voice[channelCount<NumChannels>];
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            const double x = samples[ch][i];
            // Subtracting the twice low-passed signal leaves what lies above the lower edge; the
            // two stages on the next line then remove what lies above the upper edge.
            const double lp = lowPassStep (state[1][ch], coefficient[1][ch], lowPassStep (state[0][ch], coefficient[0][ch], x));
            band[ch] = lowPassStep (state[3][ch], coefficient[3][ch], lowPassStep (state[2][ch], coefficient[2][ch], x - lp));
            voice[ch] = lowPassStep (state[5][ch], coefficient[5][ch], lowPassStep (state[4][ch], coefficient[4][ch], x));
        }

        double bandSquares = 0.0, voiceSquares = 0.0;
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            bandSquares += band[ch] * band[ch];
            voiceSquares += voice[ch] * voice[ch];
        }
        // Holds the sum of squares for now; the last loop turns it into the level.
        scratch.bandRms[static_cast<std::size_t> (i)] = bandSquares;
        scratch.voiceRms[static_cast<std::size_t> (i)] = voiceSquares;
    }

    // Without this write-back the next chunk would continue from outdated states and click.
    for (int k = 0; k < stages; ++k)
        for (int ch = 0; ch < NumChannels; ++ch)
            channels[static_cast<std::size_t> (ch)].filters[static_cast<std::size_t> (k)].state = state[k][ch];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        // Averages the power over the channels, so both share one level and later one gain, which
        // keeps the stereo image still. Two channels at 0.2 give 0.2; one at 0.2 beside silence
        // gives about 0.141.
        scratch.bandRms[index] = std::sqrt (scratch.bandRms[index] / NumChannels + rmsFloor);
        scratch.voiceRms[index] = std::sqrt (scratch.voiceRms[index] / NumChannels + rmsFloor);
    }
}

void QuiroDeEssProcessor::computeGains (int numSamples, const BlockSettings& s, BlockPeaks& peaks) noexcept
{
    // The envelopes first, then their levels in dB: no sample's logarithm
    // waits for the one before.
    float band = bandEnvelope, low = lowEnvelope;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        const auto bandLevel = static_cast<float> (scratch.bandRms[index]);
        const auto voiceLevel = static_cast<float> (scratch.voiceRms[index]);
        // Rising levels use the fast attack step and falling ones the slow release step, so short
        // bursts are caught and then held for a while.
        band += (bandLevel - band) * (bandLevel > band ? s.bandAttack : s.bandRelease);
        low += (voiceLevel - low) * (voiceLevel > low ? s.voiceAttack : s.voiceRelease);
        // Linear envelope values for now; the next loop converts them to dB in place.
        scratch.bandDb[index] = band;
        scratch.lowDb[index] = low;
    }
    bandEnvelope = band;
    lowEnvelope = low;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        scratch.bandDb[index] = decibelsOf (scratch.bandDb[index]);
        scratch.lowDb[index] = decibelsOf (scratch.lowDb[index]);
    }

    float reduction = reductionEnvelope, average = averageBandDb, largest = peaks.reduction;
    auto thresholdRamp = thresholdSmoother;
    auto rangeRamp = rangeSmoother;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        const float bandDb = scratch.bandDb[index];
        const float lowDb = scratch.lowDb[index];
        // Measured against the average before this sample updates it, so the order of these two
        // lines matters. With the average at -30 and the band at -20 dB, rise is 10 and the
        // average moves to -28.8; a steady level soon gives no rise.
        const float rise = std::max (bandDb - average, 0.0f);
        average = 0.88f * average + 0.12f * bandDb;
        // Favours loud bands: 0 at -30 dB, +1.6 at -20 dB, limited to -6 from -67.5 dB down and to
        // +3 from -11.25 dB up.
        const float tilt = juce::jlimit (-6.0f, 3.0f, 0.16f * (bandDb + 30.0f));
        const float score = 1.8f * rise + (bandDb - lowDb) + tilt;

        // Target reduction; the range ramp moves only while there is an excess.
        const float threshold = thresholdRamp.getNextValue();
        const float excess = score - threshold;
        // Example: a steady band at -20 dB over a voice level of -14 dB scores -6 + 1.6 = -4.4.
        // Against a threshold of -12 the excess is 7.6 and the target 5.47 dB, just under a range
        // of 6 dB.
        float target = excess > 0.0f ? std::min (0.72f * excess, rangeRamp.getNextValue()) : 0.0f;

        // With the band at the detector's floor there is nothing to reduce;
        // the score alone would hold a standing cut on silence.
        if (bandDb <= levelFloorDb)
            target = 0.0f;

        // The release is chosen by the target, not by the current reduction: falling from 6 to 4
        // dB uses the 40 ms step, falling from 6 to 0 dB the 25 ms one.
        const float step = target > reduction ? s.reductionAttack
                                              : (target > 3.0f ? s.reductionReleaseLong : s.reductionReleaseShort);
        reduction += (target - reduction) * step;
        largest = std::max (largest, reduction);
        scratch.gain[index] = reduction;

        // The counter is a member and runs on across chunks and blocks, so the spacing of points
        // doesn't depend on the block size.
        if (++displaySampleCount >= s.historyInterval)
        {
            displaySampleCount = 0;
            // writeHistoryPoint reads these two members, so the local copies must be stored before
            // the call.
            reductionEnvelope = reduction;
            rangeSmoother = rangeRamp;
            writeHistoryPoint (scratch.voiceRms[index], score);
        }
    }
    reductionEnvelope = reduction;
    averageBandDb = average;
    thresholdSmoother = thresholdRamp;
    rangeSmoother = rangeRamp;
    peaks.reduction = largest;

    // Turns the reduction in dB into the factor processAudioPath multiplies by: 6 dB becomes about
    // 0.501.
    for (int i = 0; i < numSamples; ++i)
        scratch.gain[static_cast<std::size_t> (i)] = gainOf (-scratch.gain[static_cast<std::size_t> (i)]);
}

template <int NumChannels>
void QuiroDeEssProcessor::processAudioPath (float* const* samples, int numSamples, const BlockSettings& s, bool hostBypassed, BlockPeaks& peaks) noexcept
{
    // Wrapping with a mask works only while delayBufferSize is a power of two.
    constexpr int delayMask = delayBufferSize - 1;
    constexpr int firstStage = 6, stages = 4;

    // Local copies: stores to the float buffers could otherwise alias them
    // and force a reload on every step of their recursions.
    auto outputRamp = outputSmoother;
    auto activeRamp = activeSmoother;
    auto auditionRamp = auditionSmoother;
    auto compensationRamp = compensationSmoother;
    float splitPowerNow = splitPower;
    float widePowerNow = widePower;
    // One index serves both channels and is stored back to each processed one, which keeps their
    // delay lines in step.
    int writeIndex = channels[0].delayWriteIndex;

    double state[stages][channelCount<NumChannels>], coefficient[stages][channelCount<NumChannels>];
    for (int k = 0; k < stages; ++k)
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            const auto& stage = channels[static_cast<std::size_t> (ch)].filters[static_cast<std::size_t> (firstStage + k)];
            state[k][ch] = stage.state;
            coefficient[k][ch] = stage.coefficient;
        }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        const float gain = scratch.gain[index];
        // The ramps advance once per frame, outside the channel loops, so left and right get equal
        // values and the ramp times hold in stereo.
        const float outputGain = outputRamp.getNextValue();
        const float active = activeRamp.getNextValue();
        const float audition = auditionRamp.getNextValue();

        // Both channels' delayed input and band first; the power trackers
        // and the compensation then run left, then right.
        float xd[channelCount<NumChannels>];
        double b[channelCount<NumChannels>];
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            auto& delayLine = channels[static_cast<std::size_t> (ch)].delayBuffer;
            delayLine[static_cast<std::size_t> (writeIndex)] = samples[ch][i];
            // The current sample is written before this read, so a look-ahead of 0 returns it
            // undelayed. Adding the size keeps the index positive: write index 10 with 240 samples
            // reads slot 3866.
            xd[ch] = delayLine[static_cast<std::size_t> ((writeIndex - s.lookahead + delayBufferSize) & delayMask)];

            const double x = xd[ch];
            const double lp = lowPassStep (state[1][ch], coefficient[1][ch], lowPassStep (state[0][ch], coefficient[0][ch], x));
            b[ch] = lowPassStep (state[3][ch], coefficient[3][ch], lowPassStep (state[2][ch], coefficient[2][ch], x - lp));
        }

        for (int ch = 0; ch < NumChannels; ++ch)
        {
            // Changes only the band's share of the signal. With xd 0.8, b 0.4 and gain 0.5, split
            // is 0.6, while wide scales everything to 0.4.
            const auto split = static_cast<float> (xd[ch] + (gain - 1.0f) * b[ch]);
            const float wide = xd[ch] * gain;

            // Both powers are tracked in either mode, so a switch to WIDE finds a settled ratio.
            // If the split power is twice the wide power, the compensation heads for about 1.41.
            splitPowerNow += (split * split - splitPowerNow) * s.powerCoefficient;
            widePowerNow += (wide * wide - widePowerNow) * s.powerCoefficient;
            const float compensation = juce::jlimit (s.compensationMin, s.compensationMax, std::sqrt ((splitPowerNow + powerFloor) / (widePowerNow + powerFloor)));
            compensationRamp.setTargetValue (compensation);

            // Reads the compensation without advancing it; that happens once per frame after both
            // channels, so they share one factor.
            float y = s.split ? split : wide * compensationRamp.getCurrentValue();
            // At active 0 this leaves the delayed input times the output gain, so the plugin's own
            // bypass keeps the output control working, unlike the host's bypass below.
            y = (xd[ch] + (y - xd[ch]) * active) * outputGain;
            // At audition 1 the terms in y cancel and the unreduced band remains, doubled (+6 dB)
            // and scaled by the output gain.
            const float out = y + (2.0f * static_cast<float> (b[ch]) * outputGain - y) * audition;
            samples[ch][i] = hostBypassed ? xd[ch] : out;
        }

        writeIndex = (writeIndex + 1) & delayMask;
        compensationRamp.getNextValue();
    }

    for (int k = 0; k < stages; ++k)
        for (int ch = 0; ch < NumChannels; ++ch)
            channels[static_cast<std::size_t> (ch)].filters[static_cast<std::size_t> (firstStage + k)].state = state[k][ch];

    for (int ch = 0; ch < NumChannels; ++ch)
        channels[static_cast<std::size_t> (ch)].delayWriteIndex = writeIndex;

    // The ramps must be stored back, or each chunk would replay the same stretch of them.
    outputSmoother = outputRamp;
    activeSmoother = activeRamp;
    auditionSmoother = auditionRamp;
    compensationSmoother = compensationRamp;
    splitPower = splitPowerNow;
    widePower = widePowerNow;

    // A broken input's frame and any non-finite result are written as 0;
    // the host's bypass passes the sanitised delayed input as it is.
    float outputPeak = peaks.output;
    for (int ch = 0; ch < NumChannels; ++ch)
    {
        const auto& broken = scratch.broken[static_cast<std::size_t> (ch)];
        for (int i = 0; i < numSamples; ++i)
        {
            const float out = samples[ch][i];
            const bool silence = ! hostBypassed && (broken[static_cast<std::size_t> (i)] || ! std::isfinite (out));
            samples[ch][i] = silence ? 0.0f : out;
            // Measured after the replacement, so a non-finite result turned into 0 can't reach the
            // meter.
            outputPeak = std::max (outputPeak, std::abs (samples[ch][i]));
        }
    }
    peaks.output = outputPeak;
}

void QuiroDeEssProcessor::writeHistoryPoint (double voiceRms, float score) noexcept
{
    // The unsigned conversion keeps the index within the array even after the counter has wrapped
    // to negative values.
    const auto index = static_cast<std::size_t> (static_cast<unsigned> (display.writeCount.fetch_add (1)) % static_cast<unsigned> (historySize));

    const float activityTarget = juce::jlimit (0.0f, 1.0f, static_cast<float> (4.0 * voiceRms));
    // While reduction is active the curve stays in 0.55 to 1, otherwise at 0.35 or less, so the
    // two cases remain distinct. A reduction of 3 dB at a range of 6 gives 0.775; idle, a score of
    // -12 gives 0.2. The 0.1 floor prevents division by a range of 0.
    const float sibilanceTarget = reductionEnvelope > 0.05f
                                      ? juce::jlimit (0.55f, 1.0f, 0.55f + 0.45f * reductionEnvelope / std::max (rangeSmoother.getCurrentValue(), 0.1f))
                                      : juce::jlimit (0.0f, 0.35f, (score + 20.0f) / 40.0f);
    const float reductionTarget = juce::jlimit (0.0f, 1.0f, reductionEnvelope / 24.0f);

    // These steps apply per history point, not per sample. The sibilance and reduction curves rise
    // faster than they fall, so short events stay visible.
    activityDisplay += (activityTarget - activityDisplay) * 0.28f;
    sibilanceDisplay += (sibilanceTarget - sibilanceDisplay) * (sibilanceTarget > sibilanceDisplay ? 0.42f : 0.16f);
    reductionDisplay += (reductionTarget - reductionDisplay) * (reductionTarget > reductionDisplay ? 0.38f : 0.12f);

    display.activityHistory[index].store (activityDisplay);
    display.sibilanceHistory[index].store (sibilanceDisplay);
    display.reductionHistory[index].store (reductionDisplay);
}

// A zero peak skips the logarithm and reads as the meter floor. With the meter at -3 dB, a peak of
// 0.5 (-6.02 dB) loses to the fall and the meter shows -3.7 dB.
void QuiroDeEssProcessor::updatePeakMeter (std::atomic<float>& meter, float peak) noexcept
{
    const float peakDb = peak > 0.0f ? std::max (20.0f * std::log10 (peak), meterFloorDb) : meterFloorDb;
    const float previous = meter.load();
    meter.exchange (std::max (previous - meterFallDb, peakDb));
}

void QuiroDeEssProcessor::publishMeters (const BlockPeaks& peaks) noexcept
{
    updatePeakMeter (display.inputLevelDb, peaks.input);
    updatePeakMeter (display.outputLevelDb, peaks.output);

    // The block's largest reduction is never negative, so the meter comes to rest at 0 dB.
    const float previous = display.gainReductionDb.load();
    display.gainReductionDb.exchange (std::max (previous - reductionMeterFallDb, peaks.reduction));
}

//==============================================================================
void QuiroDeEssProcessor::applyFactoryPreset (int index)
{
    if (! QuiroFactoryPresets::isInTable (index, numFactoryPresets))
        return;

    const auto& preset = getFactoryPresets()[static_cast<std::size_t> (index)];
    // The values must stand in the same order as presetParameterIds, whose size sets how many are
    // written; a new preset parameter has to be added in both places.
    const float values[] = {preset.threshold, preset.range, preset.low, preset.high, static_cast<float> (preset.mode)};
    QuiroFactoryPresets::writeValues (parameters, presetParameterIds.data(), values, presetParameterIds.size());
    currentProgram.exchange (index);
}

// Stores the number only and writes no parameter; an index outside the table leaves the current
// program as it is. Preset values are applied by applyFactoryPreset.
void QuiroDeEssProcessor::setCurrentProgram (int index)
{
    if (QuiroFactoryPresets::isInTable (index, numFactoryPresets))
        currentProgram.store (index);
}

const juce::String QuiroDeEssProcessor::getProgramName (int index)
{
    return QuiroFactoryPresets::programName (getFactoryPresets(), index);
}

//==============================================================================
void QuiroDeEssProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    QuiroProcessorState::save (parameters, currentProgram.load(), destData);
}

void QuiroDeEssProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // An empty result from restore leaves the current program unchanged.
    if (const auto program = QuiroProcessorState::restore (parameters, data, sizeInBytes, numFactoryPresets))
        currentProgram.store (*program);
}

bool QuiroDeEssProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return QuiroProcessorState::isLayoutSupported (layouts);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plugin wrapper calls this function to create the plugin, and the caller takes
    // ownership of the returned object.
    return new QuiroDeEssProcessor();
}
