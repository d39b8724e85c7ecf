/*
 * Runs a tempo-synced or free-running stereo echo with filters and saturation in its feedback path
 * and ducking of the repeats. prepareToPlay sizes the two delay lines and resets all state, and
 * has to come before any block is processed. For each block, processBlock updates the ducking
 * envelope and tempo, makeBlockSettings turns the parameters into ramp targets and fixed
 * coefficients, and processSamples runs the audio in chunks through the lines, calling
 * saturateChunk where needed. The tempo, delay time and program number are published for the
 * editor to poll. Presets and saved state go through shared helpers that work on the same
 * parameter tree.
 */
#include "QuiroDelayProcessor.h"

#include "QuiroBrokenInput.h"
#include "QuiroDelayEditor.h"
#include "QuiroFactoryPresets.h"
#include "QuiroFastMath.h"
#include "QuiroProcessorState.h"

#include <cmath>
#include <limits>

namespace
{
// Must cover the longest delay wanted, since longer ones are cut to the line. A 1/1 note lasts 8
// seconds at 30 BPM and still fits; at 20 BPM it would need 12.
constexpr double lineSeconds = 8.1;
constexpr double defaultBpm = 120.0;
constexpr double minimumBpm = 20.0;
constexpr double maximumBpm = 400.0;

constexpr float duckAttackSeconds = 0.0019f;
constexpr float duckReleaseSeconds = 0.06f;
constexpr float duckFloorDb = -90.0f;
constexpr float duckStartDb = -30.0f; // the echoes are untouched up to here
constexpr float duckSpanDb = 18.0f;   // and ducked by the full depth from -12 dB up
constexpr float duckDepthDb = 30.0f;

constexpr float saturationOnAbove = 0.0001f;
constexpr float analogMinimumCharacter = 0.5f;
constexpr float energySeconds = 0.75f;
constexpr float energyFloor = 1.0e-7f;
constexpr float compensationBoostDbPerAmount = 0.05f;
constexpr float compensationLimitDb = 2.5f;

// The division choices and their lengths in quarter notes. Triplets stand
// before the straight note and dotted values after it.
constexpr const char* divisionNames[QuiroDelayProcessor::numDivisions] = {"1/32", "1/16", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4", "1/4 D", "1/2", "1/1"};
// Indexed in step with divisionNames, so the two tables must change together. Saved states and
// presets refer to a division by its index, so inserting one shifts the meaning of those after it.
constexpr float divisionBeats[QuiroDelayProcessor::numDivisions] = {0.125f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 2.0f, 4.0f};

float decibelsToGain (float db) noexcept
{
    // Levels of -100 dB and below become true silence. Otherwise 20 dB is a factor of ten: -6 dB
    // gives about 0.5.
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

float onePoleCoefficient (float frequency, float sampleRate) noexcept
{
    // Share of the distance to the input that a one-pole low-pass covers per sample. It stays
    // between 0 and 1 for positive frequencies, which keeps the filter stable. At 48 kHz, 12000 Hz
    // gives about 0.79 and 100 Hz about 0.013.
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * frequency / sampleRate);
}

// Where a read delaySamples behind the write position falls: the sample
// before it, the one after and the share of the latter. The delay is at least
// 1 and at most length - 2 samples. Both lines share it.
struct ReadPoint
{
    int before, after;
    float fraction;
};

inline ReadPoint readPoint (int length, int writePosition, float delaySamples) noexcept
{
    // Worked out in double, because a float holding a position in the hundreds of thousands has
    // few bits left for the fraction. With length 10, write position 2 and delay 3.5, the result
    // is -1.5, which wraps to 8.5: samples 8 and 9, half each.
    double position = static_cast<double> (writePosition) - static_cast<double> (delaySamples);
    if (position < 0.0)
        position += length;

    const int k = static_cast<int> (position);
    // The neighbour of the last slot is slot 0. At a delay of exactly 1 the neighbour is the slot
    // about to be written, but its share is then zero.
    return {k, k + 1 == length ? 0 : k + 1, static_cast<float> (position - k)};
}

// The line's value at a read point, linearly interpolated.
inline float readDelayLine (const float* line, ReadPoint at) noexcept
{
    const float s = line[at.before];
    return s + (line[at.after] - s) * at.fraction;
}

// The largest usable magnitude over a bus's channels; broken samples count as silence.
float peakOfUsableSamples (const float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (QuiroBrokenInput::usableOrZero (channels[ch][i])));
    return peak;
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    // The ids are the link to the editor, the presets and saved states, so renaming one cuts those
    // ties. A skew below 1 gives low values more of the knob's travel: halfway up, free time is
    // about 277 ms, not 1000.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, Range range, const char* label, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue, Attributes().withLabel (label)));
    };
    auto addSwitch = [&layout] (const char* id, const char* name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, 1}, name, defaultValue));
    };

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"division", 1}, "Time", QuiroDelayProcessor::getDivisionChoices(), 6));
    addSwitch ("syncmode", "Sync Mode", true);
    addFloat ("freetime", "Free Time", Range (1.0f, 2000.0f, 1.0f, 0.35f), " ms", 500.0f);
    // The top of 0.95 stays below 1, so repeats that are not saturated get quieter with each pass.
    addFloat ("feedback", "Feedback", Range (0.0f, 0.95f, 0.001f, 1.0f), "", 0.35f);
    addFloat ("lowcut", "Low Cut", Range (20.0f, 2000.0f, 1.0f, 0.35f), " Hz", 100.0f);
    addFloat ("highcut", "High Cut", Range (1000.0f, 20000.0f, 1.0f, 0.4f), " Hz", 12000.0f);
    addFloat ("mix", "Mix", Range (0.0f, 1.0f, 0.01f, 1.0f), "", 0.25f);
    addFloat ("output", "Output", Range (-18.0f, 6.0f, 0.1f, 1.0f), " dB", 0.0f);
    addSwitch ("pingpong", "Ping Pong", false);
    addSwitch ("analog", "Analog", false);
    addFloat ("character", "Character", Range (0.0f, 1.0f, 0.01f, 1.0f), "", 0.0f);
    addSwitch ("sidechain", "Sidechain", false);
    addFloat ("scthreshold", "Legacy Sidechain Threshold", Range (-60.0f, 0.0f, 0.1f, 1.0f), " dB", -30.0f);
    addFloat ("duck", "Duck Amount", Range (0.0f, 1.0f, 0.01f, 1.0f), "", 1.0f);

    return layout;
}
} // namespace

//==============================================================================
// What the sample loop needs that stays fixed over a block.
struct QuiroDelayProcessor::BlockSettings
{
    float feedback;
    float highCutCoefficient;
    float lowCutCoefficient;
    // Per-sample step of the running energies that saturateChunk keeps for its loudness
    // compensation.
    float energyCoefficient;
    float compensationMin, compensationMax;
};

//==============================================================================
QuiroDelayProcessor::QuiroDelayProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
    , divisionValue (parameters, "division")
    , syncValue (parameters, "syncmode")
    , freeTimeValue (parameters, "freetime")
    , feedbackValue (parameters, "feedback")
    , lowCutValue (parameters, "lowcut")
    , highCutValue (parameters, "highcut")
    , mixValue (parameters, "mix")
    , outputValue (parameters, "output")
    , pingPongValue (parameters, "pingpong")
    , analogValue (parameters, "analog")
    , characterValue (parameters, "character")
    , sidechainValue (parameters, "sidechain")
    , duckValue (parameters, "duck")
{
}

QuiroDelayProcessor::~QuiroDelayProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuiroDelayProcessor::createParameterLayout()
{
    return makeLayout();
}

juce::AudioProcessorEditor* QuiroDelayProcessor::createEditor()
{
    return new QuiroDelayEditor (*this);
}

juce::StringArray QuiroDelayProcessor::getDivisionChoices()
{
    // The position of a name in this list is the value of the "division" parameter and the index
    // getDivisionBeats expects.
    return juce::StringArray (divisionNames, numDivisions);
}

float QuiroDelayProcessor::getDivisionBeats (int index) noexcept
{
    // An index outside the table is pulled to its nearest end, so the lookup never leaves the
    // array.
    return divisionBeats[juce::jlimit (0, numDivisions - 1, index)];
}

int QuiroDelayProcessor::delayLineLength (double sampleRate) noexcept
{
    // Rounded up to whole samples: 388800 at 48 kHz.
    return static_cast<int> (std::ceil (sampleRate * lineSeconds));
}

//==============================================================================
void QuiroDelayProcessor::prepareToPlay (double sampleRate, int)
{
    // Comes first because the line length, the ramps and the starting delay below are all derived
    // from it.
    currentSampleRate = QuiroParameterReading::sanitiseSampleRate (sampleRate);

    const auto length = static_cast<std::size_t> (delayLineLength (currentSampleRate));
    for (auto& line : delayLines)
        line.assign (length, 0.0f);

    writePosition = 0;
    for (int ch = 0; ch < 2; ++ch)
        lowCutState[ch] = highCutState[ch] = preSaturationEnergy[ch] = postSaturationEnergy[ch] = 0.0f;
    duckEnvelope = 0.0f;

    // Sets the ramp lengths in seconds before the starting values are given below. The delay
    // glides over 80 ms, and the slow 0.3 s ramp keeps the loudness compensation from following
    // single samples.
    delaySmoother.reset (currentSampleRate, 0.08);
    mixSmoother.reset (currentSampleRate, 0.02);
    outputSmoother.reset (currentSampleRate, 0.02);
    duckSmoother.reset (currentSampleRate, 0.01);
    characterSmoother.reset (currentSampleRate, 0.04);
    compensationSmoother.reset (currentSampleRate, 0.3);

    // Needs the lines at their final size, because the starting delay is limited by it.
    delaySmoother.setCurrentAndTargetValue (startingDelaySamples());
    mixSmoother.setCurrentAndTargetValue (mixValue.read());
    // Output and ducking start at unity gain and character at zero; the first block sets the real
    // targets and the ramps move there.
    outputSmoother.setCurrentAndTargetValue (1.0f);
    duckSmoother.setCurrentAndTargetValue (1.0f);
    characterSmoother.setCurrentAndTargetValue (0.0f);
    compensationSmoother.setCurrentAndTargetValue (1.0f);
}

// The first block glides from here: the synced division's length at 120 BPM,
// or the free time.
float QuiroDelayProcessor::startingDelaySamples() const noexcept
{
    // The 0.5 is the length of a beat in seconds at 120 BPM, since the host's tempo is not read
    // here. A 1/4 at 48 kHz starts at 24000 samples.
    const double samples = syncValue.isOn()
                               ? currentSampleRate * getDivisionBeats (divisionValue.index()) * 0.5
                               : currentSampleRate * freeTimeValue.read() * 0.001;
    // The same bounds as in makeBlockSettings, 1 to length - 2 samples, which readPoint relies on.
    const auto longest = static_cast<double> (delayLines[0].size()) - 2.0;
    return static_cast<float> (samples < 1.0 ? 1.0 : std::min (samples, longest));
}

float QuiroDelayProcessor::readHostTempo() const noexcept
{
    // Stays in force when the host offers no play head, no position, no tempo or one that is not
    // finite. JUCE allows the play head to be queried only during processBlock, so this must be
    // called from there.
    double bpm = defaultBpm;

    if (auto* transport = getPlayHead())
        if (const auto position = transport->getPosition())
            if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo))
                bpm = *tempo;

    // The lower limit also keeps the division by the tempo in makeBlockSettings from blowing up
    // when a host reports 0.
    return static_cast<float> (juce::jlimit (minimumBpm, maximumBpm, bpm));
}

// The ducking detector's peak over this block, before anything is processed:
// the side-chain while the host feeds it, else the main input.
float QuiroDelayProcessor::detectorPeak (juce::AudioBuffer<float>& buffer, int numMainChannels, int numSamples) noexcept
{
    if (getBusCount (true) > 1)
    {
        const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        // A disabled side-chain bus has no channels, and the buffer may hold fewer than the layout
        // says. In either case a count of zero or less falls through to the main input.
        const int count = std::min (getChannelCountOfBus (true, 1), buffer.getNumChannels() - first);
        if (count > 0)
            return peakOfUsableSamples (buffer.getArrayOfReadPointers() + first, count, numSamples);
    }

    return peakOfUsableSamples (buffer.getArrayOfReadPointers(), numMainChannels, numSamples);
}

QuiroDelayProcessor::BlockSettings QuiroDelayProcessor::makeBlockSettings (float bpm) noexcept
{
    const float fs = static_cast<float> (currentSampleRate);
    // Two samples short of the line, the longest delay readPoint accepts.
    const float lineLimit = static_cast<float> (delayLines[0].size()) - 2.0f;

    // A beat lasts 60 / bpm seconds: 1/8 D at 120 BPM is 0.5 * 0.75 = 0.375 s, or 18000 samples at
    // 48 kHz. The ramp limits its target to the line.
    const float seconds = syncValue.isOn()
                              ? (60.0f / bpm) * getDivisionBeats (divisionValue.index())
                              : freeTimeValue.read() * 0.001f;
    const float delaySamples = fs * seconds;
    delaySmoother.setTargetValue (delaySamples < 1.0f ? 1.0f : std::min (delaySamples, lineLimit));
    delayTimeMs.store (seconds * 1000.0f);

    // The analog switch only sets a lower bound, so a character above 0.5 keeps its own value.
    characterSmoother.setTargetValue (std::max (characterValue.read(), analogValue.isOn() ? analogMinimumCharacter : 0.0f));
    mixSmoother.setTargetValue (mixValue.read());
    outputSmoother.setTargetValue (decibelsToGain (outputValue.read()));

    float duckGain = 1.0f;
    if (sidechainValue.isOn())
    {
        // The logarithm of zero is avoided by going straight to the floor. duckEnvelope must
        // already include the current block, which is why processBlock updates it before calling
        // this.
        const float levelDb = duckEnvelope > 0.0f ? std::max (20.0f * std::log10 (duckEnvelope), duckFloorDb) : duckFloorDb;
        // Rises from 0 at -30 dB to 1 at -12 dB. A level of -21 dB gives 0.5, and with the duck
        // amount at 1 that lowers the echoes by 15 dB, a gain of about 0.18.
        const float depth = juce::jlimit (0.0f, 1.0f, (levelDb - duckStartDb) / duckSpanDb);
        duckGain = decibelsToGain (duckValue.read() * -duckDepthDb * depth);
    }
    // Set on every block, so switching the side-chain off ramps the echoes back to full level.
    duckSmoother.setTargetValue (duckGain);

    // The last two limits are 2.5 dB down and up, gains of about 0.75 and 1.33.
    return BlockSettings{
        feedbackValue.read(),
        onePoleCoefficient (highCutValue.read(), fs),
        onePoleCoefficient (lowCutValue.read(), fs),
        1.0f - std::exp (-1.0f / (energySeconds * fs)),
        std::pow (10.0f, -compensationLimitDb / 20.0f),
        std::pow (10.0f, compensationLimitDb / 20.0f),
    };
}

//==============================================================================
void QuiroDelayProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filters and echo tails sink into denormal numbers, which are very slow to compute
    // on many processors.
    juce::ScopedNoDenormals noDenormals;

    // Only prepareToPlay sizes the lines; a block before it passes through untouched.
    if (delayLines[0].empty())
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jlimit (0, 2, std::min (getMainBusNumInputChannels(), buffer.getNumChannels()));

    // Has to read the buffer before processSamples, which writes its output over the input.
    const float peak = detectorPeak (buffer, numChannels, numSamples);
    const float fs = static_cast<float> (currentSampleRate);
    const float n = static_cast<float> (numSamples);
    // One envelope step covers the whole block, so the block length is part of the exponent. With
    // 512 samples at 48 kHz the envelope keeps about 0.4% of its old value when rising and 84%
    // when falling. An empty block gives a factor of 1 and leaves it unchanged.
    const float attack = std::exp (-n / (duckAttackSeconds * fs));
    const float release = std::exp (-n / (duckReleaseSeconds * fs));
    const float c = peak > duckEnvelope ? attack : release;
    duckEnvelope = c * duckEnvelope + (1.0f - c) * peak;

    const float bpm = readHostTempo();
    hostBpm.store (bpm);

    const auto settings = makeBlockSettings (bpm);
    const bool pingPong = pingPongValue.isOn();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Placed after the settings are made, so the tempo, the delay readout and the ramp targets are
    // updated even by a block without audio.
    if (numSamples <= 0 || numChannels == 0)
        return;

    // Channel count and mode are template arguments, so the sample loop does not test them at run
    // time. Ping-pong needs both lines, so mono input ignores the switch.
    if (numChannels == 1)
        processSamples<1, false> (channels, numSamples, settings);
    else if (pingPong)
        processSamples<2, true> (channels, numSamples, settings);
    else
        processSamples<2, false> (channels, numSamples, settings);
}

// The sample loop on local copies of the state, so that it stays in registers.
// It runs in chunks whose taps all lie behind the chunk's first write, so each
// stage runs over the whole chunk at once: the saturation's tanh and square
// roots vectorise, and only the filters, the energies and the smoothers stay
// sample by sample. The result is the same as one sample at a time.
template <int NumChannels, bool PingPong>
void QuiroDelayProcessor::processSamples (float* const* io, int numSamples, const BlockSettings& s) noexcept
{
    using QuiroBrokenInput::isUsableSample;

    // The ramps are advanced as copies and must all be written back at the end, or the next block
    // would repeat this one's movement.
    auto delay = delaySmoother;
    auto mix = mixSmoother;
    auto output = outputSmoother;
    auto duck = duckSmoother;
    auto character = characterSmoother;
    auto compensation = compensationSmoother;

    float highCut[2] = {highCutState[0], highCutState[1]};
    float lowCut[2] = {lowCutState[0], lowCutState[1]};
    float preEnergy[2] = {preSaturationEnergy[0], preSaturationEnergy[1]};
    float postEnergy[2] = {postSaturationEnergy[0], postSaturationEnergy[1]};

    float* const lines[2] = {delayLines[0].data(), delayLines[1].data()};
    const int length = static_cast<int> (delayLines[0].size());
    int position = writePosition;

    // Turns decibels per unit of character into a natural exponent, so that exp (amount *
    // boostPerAmount) is the gain. Full character adds 0.05 dB.
    const float boostPerAmount = compensationBoostDbPerAmount / 20.0f * std::log (10.0f);
    const float steadyAmount = character.getTargetValue();
    const float steadyBoost = std::exp (steadyAmount * boostPerAmount);

    float d[maxChunk], amount[maxChunk], boost[maxChunk];
    ChunkValues tap, wet, saturated, ratio;

    for (int start = 0; start < numSamples;)
    {
        // A chunk may only read what was written before it: with every delay
        // above its length, no tap reaches a sample the chunk writes.
        int count = std::min (maxChunk, numSamples - start);
        // A trial copy of the delay ramp. It replaces the real one only if the whole chunk turns
        // out to be usable.
        auto ahead = delay;
        float shortest = std::numeric_limits<float>::max();
        for (int j = 0; j < count; ++j)
        {
            d[j] = ahead.getNextValue();
            shortest = std::min (shortest, d[j]);
        }

        // For a chunk of 32 all delays must be at least 33. The last sample then reads 2 slots
        // before the chunk's first write and its neighbour 1 slot before, both already filled.
        if (shortest >= static_cast<float> (count + 1))
        {
            delay = ahead;
        }
        else
        {
            // Falls back to a single sample, which works because the delay is at least 1. The
            // value is drawn again from the untouched ramp, so the trial steps do not count.
            count = 1;
            d[0] = delay.getNextValue();
        }

        // Walks a copy of the write position; the real one moves only in the loop that writes the
        // lines.
        for (int j = 0, at = position; j < count; ++j, at = at + 1 == length ? 0 : at + 1)
        {
            const auto point = readPoint (length, at, d[j]);
            tap[0][j] = readDelayLine (lines[0], point);
            if constexpr (NumChannels == 2)
                tap[1][j] = readDelayLine (lines[1], point);
        }

        for (int j = 0; j < count; ++j)
        {
            for (int c = 0; c < NumChannels; ++c)
            {
                // The first low-pass removes what lies above the high cut. The second follows what
                // lies below the low cut, and subtracting it leaves the band between.
                highCut[c] += (tap[c][j] - highCut[c]) * s.highCutCoefficient;
                lowCut[c] += (highCut[c] - lowCut[c]) * s.lowCutCoefficient;
                wet[c][j] = highCut[c] - lowCut[c];
            }
        }

        bool anySaturation = false;
        for (int j = 0; j < count; ++j)
        {
            amount[j] = character.getCurrentValue();
            // Once the ramp has settled, its value equals the target, so the boost computed before
            // the loop is reused and the exponential is saved.
            boost[j] = character.isSmoothing() ? std::exp (amount[j] * boostPerAmount) : steadyBoost;
            anySaturation = anySaturation || amount[j] > saturationOnAbove;
            character.getNextValue();
        }

        // Skipped when no sample needs it, which leaves saturated and ratio unfilled. The loop
        // below tests each sample against the same threshold before reading them, so the two tests
        // must stay alike.
        if (anySaturation)
            saturateChunk<NumChannels> (wet, saturated, ratio, amount, boost, count, preEnergy, postEnergy, s);

        for (int j = 0; j < count; ++j)
        {
            float out[2] = {wet[0][j], NumChannels == 2 ? wet[1][j] : 0.0f};
            if (amount[j] > saturationOnAbove)
            {
                // Each channel sets the one compensation ramp's target in turn.
                for (int c = 0; c < NumChannels; ++c)
                {
                    compensation.setTargetValue (ratio[c][j]);
                    // A new target does not move the current value until getNextValue below, so
                    // both channels get the same gain for this sample.
                    out[c] = saturated[c][j] * compensation.getCurrentValue();
                }
            }

            const int i = start + j;
            float in[2] = {};
            bool usable[2] = {};
            for (int c = 0; c < NumChannels; ++c)
            {
                // A broken sample enters the line as silence; otherwise feedback would keep it
                // going round. The output for that channel and sample is set to zero as well.
                usable[c] = isUsableSample (io[c][i]);
                in[c] = usable[c] ? io[c][i] : 0.0f;
            }

            if constexpr (PingPong)
            {
                lines[0][position] = out[1] * s.feedback + (in[0] + in[1]) * 0.5f;
                lines[1][position] = tap[0][j];
            }
            else
            {
                for (int c = 0; c < NumChannels; ++c)
                    lines[c][position] = s.feedback * out[c] + in[c];
            }

            const float m = mix.getCurrentValue();
            const float duckGain = duck.getCurrentValue();
            const float outputGain = output.getCurrentValue();
            // Ducking acts on the echoes alone, while the output gain acts on both parts. At mix
            // 0.25 the sum is a quarter echo and three quarters input.
            for (int c = 0; c < NumChannels; ++c)
                io[c][i] = usable[c] ? (m * out[c] * duckGain + (1.0f - m) * in[c]) * outputGain : 0.0f;

            // The ramps step once per sample, after both channels have used the same values.
            mix.getNextValue();
            output.getNextValue();
            duck.getNextValue();
            compensation.getNextValue();

            position = position + 1 == length ? 0 : position + 1;
        }

        start += count;
    }

    delaySmoother = delay;
    mixSmoother = mix;
    outputSmoother = output;
    duckSmoother = duck;
    characterSmoother = character;
    compensationSmoother = compensation;

    // In mono the second channel's values come back as they were loaded.
    for (int c = 0; c < 2; ++c)
    {
        highCutState[c] = highCut[c];
        lowCutState[c] = lowCut[c];
        preSaturationEnergy[c] = preEnergy[c];
        postSaturationEnergy[c] = postEnergy[c];
    }
    writePosition = position;
}

// The saturated repeats of a chunk and the compensation ratio each sample
// asks for; samples whose amount is too small to saturate leave the energies alone.
template <int NumChannels>
void QuiroDelayProcessor::saturateChunk (const ChunkValues& wet, ChunkValues& saturated, ChunkValues& ratio, const float* amount, const float* boost, int count, float* preEnergy, float* postEnergy, const BlockSettings& s) noexcept
{
    for (int c = 0; c < NumChannels; ++c)
    {
        for (int j = 0; j < count; ++j)
        {
            // Blends the repeat with a soft-clipped copy. Dividing by the drive keeps quiet
            // samples near their level, so mostly loud ones are reduced: at amount 0.5 the drive
            // is 1.625 and an input of 1 comes out at about 0.78.
            const float drive = 1.0f + 1.25f * amount[j];
            const float x = wet[c][j];
            saturated[c][j] = x + amount[j] * (QuiroFastMath::tanh (drive * x) / drive - x);
        }
    }

    // Both channels' energies side by side, so their recurrences overlap.
    ChunkValues preSeen, postSeen;
    for (int j = 0; j < count; ++j)
    {
        const bool saturating = amount[j] > saturationOnAbove;
        for (int c = 0; c < NumChannels; ++c)
        {
            if (saturating)
            {
                // Running mean squares before and after saturation, averaged over about 0.75 s.
                // They live in the caller's arrays and carry on into the next chunk.
                preEnergy[c] += (wet[c][j] * wet[c][j] - preEnergy[c]) * s.energyCoefficient;
                postEnergy[c] += (saturated[c][j] * saturated[c][j] - postEnergy[c]) * s.energyCoefficient;
            }
            // Stored for samples that do not saturate too, so the loop below finds a value in
            // every slot.
            preSeen[c][j] = preEnergy[c];
            postSeen[c][j] = postEnergy[c];
        }
    }

    for (int c = 0; c < NumChannels; ++c)
    {
        for (int j = 0; j < count; ++j)
        {
            // The gain that restores the level lost to saturation: energies of 0.04 before and
            // 0.03 after give about 1.15. The floor prevents a division by zero and makes the
            // ratio 1 in silence, before the boost.
            const float r = std::sqrt ((preSeen[c][j] + energyFloor) / (postSeen[c][j] + energyFloor)) * boost[j];
            ratio[c][j] = std::min (std::max (r, s.compensationMin), s.compensationMax);
        }
    }
}

//==============================================================================
void QuiroDelayProcessor::applyFactoryPreset (int index)
{
    QuiroFactoryPresets::apply (parameters, presetParameterIds, getFactoryPresets(), index, currentProgram);
}

// Only records the number and leaves the parameters alone; applyFactoryPreset is the way to load a
// preset's values. An index outside the table is ignored.
void QuiroDelayProcessor::setCurrentProgram (int index)
{
    if (QuiroFactoryPresets::isInTable (index, numFactoryPresets))
        currentProgram.store (index);
}

const juce::String QuiroDelayProcessor::getProgramName (int index)
{
    return QuiroFactoryPresets::programName (getFactoryPresets(), index);
}

//==============================================================================
void QuiroDelayProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The program number is saved along with the parameters, so a reopened session shows its
    // preset name again.
    QuiroProcessorState::save (parameters, currentProgram.load(), destData);
}

void QuiroDelayProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The current program changes only if the restore yields a number; otherwise the old one
    // stays.
    if (const auto program = QuiroProcessorState::restore (parameters, data, sizeInBytes, numFactoryPresets))
        currentProgram.store (*program);
}

bool QuiroDelayProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return QuiroProcessorState::isLayoutSupported (layouts);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point JUCE's plug-in wrappers call for each new instance; the caller takes
    // ownership.
    return new QuiroDelayProcessor();
}
