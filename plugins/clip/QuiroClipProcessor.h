/*
 * Declares a clipping audio processor that works through an oversampler, mixes the result with a
 * delayed dry copy and reports levels to an editor. Settings come from raw handles on the public
 * parameter tree and reach the processing helpers as one BlockSettings value. Smoothers, energies,
 * pending peaks and buffers are plain members and belong to the processing side, while the
 * published levels, the clip monitor and the program number are atomics that another thread can
 * read.
 */
#pragma once

#include "LatencyCompensatedBypass.h"
#include "QuiroClipKernel.h"
#include "QuiroParameterReading.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>

// History of the live clip monitor, shared with the editor without locks.
struct ClipMonitor
{
    static constexpr int size = 256;

    std::array<std::atomic<float>, size> peaks {};
    std::array<std::atomic<bool>, size> clipFlags {};
    std::atomic<int> writeCount { 0 };

    // Every store is atomic by itself but the whole reset is not, so a reader at the same moment
    // can meet cleared and uncleared slots. The count goes to zero last, after the data it refers
    // to.
    void clear() noexcept
    {
        for (auto& peak : peaks)
            peak.store (0.0f);
        for (auto& flag : clipFlags)
            flag.store (false);
        writeCount.store (0);
    }
};

class QuiroClipProcessor : public juce::AudioProcessor
{
public:
    struct FactoryPreset
    {
        const char* name;
        std::array<float, 5> values; // in the order of presetParameterIds
    };

    // Also the size of the preset array, so a new preset means raising it. Too many entries fail
    // to compile, but a missing one is filled in with a null name and five zeros.
    static constexpr int numFactoryPresets = 9;
    static const std::array<const char*, 5> presetParameterIds;
    static const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    QuiroClipProcessor();
    ~QuiroClipProcessor() override = default;

    const juce::String getName() const override { return "QuiroClip"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return numFactoryPresets; }
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void applyFactoryPreset (int index);

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    // Overriding the float version hides the base class's double overload of the same name; the
    // using lines above bring it back into view.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    static float smoothMeterLevel (float blockSeconds, float currentDb, float newDb) noexcept;

    // The character blend's current loudness compensation; read it only while not processing.
    float getCompensationGain() const noexcept { return compensationSmoother.getCurrentValue(); }

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> inputLevelDb { -60.0f };
    std::atomic<float> outputLevelDb { -60.0f };
    std::atomic<float> clipAmountDb { 0.0f };
    ClipMonitor monitor;
    std::atomic<bool> monitorActive { false }; // set while an editor exists
    std::atomic<int> currentProgram { 0 };

private:
    struct BlockSettings
    {
        float drive;   // G
        float ceiling; // T
        float shape;   // S
    };

    static constexpr int oversamplingStages = 2; // 4x
    static constexpr int oversamplingFactor = 1 << oversamplingStages;
    // The longest delay, in samples, that dryDelay is constructed for; the latency it has to match
    // must not exceed this.
    static constexpr int maximumDryDelay = 128;
    static constexpr int maximumChannels = 2; // the accepted layouts are mono and stereo

    BlockSettings beginBlock (int numSamples);
    void keepOversamplerRunning (const juce::AudioBuffer<float>& buffer, int numChannels);
    void processPiece (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length, const BlockSettings& settings, bool monitorOn);
    void delayDryPath (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int length);
    void gatherMonitor (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int length, const BlockSettings& settings);
    float clipHard (float* samples, int numSamples, const BlockSettings& settings) const noexcept;
    float clipWithCharacter (juce::dsp::AudioBlock<float>& upsampled, const BlockSettings& settings) noexcept;
    float blendCharacter (juce::dsp::AudioBlock<float>& chunk, const BlockSettings& settings) noexcept;
    void followCompensation (const QuiroClipKernel::CharacterScratch& scratch, int numChannels, int numSamples) noexcept;
    float mixWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length, float ceiling);
    void publishMeters (float blockSeconds, float inputPeak, float outputPeak);
    void updateClipHold (float blockSeconds, float overshoot, float ceiling);

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay { maximumDryDelay }; // also serves the host's bypass
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> characterScratch; // the character blend's passes, a row per channel
    // Points at something this class does not own. The initialiser takes the address of a returned
    // reference, so the pointer is set as soon as the object is constructed.
    const QuiroClipKernel::Kernels* kernels = &QuiroClipKernel::selectKernels(); // the build prepareToPlay chose
    juce::SmoothedValue<float> driveSmoother, ceilingSmoother, mixSmoother, outputSmoother;
    juce::SmoothedValue<float> compensationSmoother;
    float hardEnergy = 0.0f, softEnergy = 0.0f;
    double currentSampleRate = 44100.0;
    float heldClipDb = 0.0f;
    float holdTimeLeft = 0.0f;
    float inputMeterDb = -60.0f, outputMeterDb = -60.0f;
    int monitorDecimation = 12;
    int monitorSampleCount = 0;
    // These two are plain variables, so they must stay with one thread; what the editor may see
    // goes through the atomics in monitor.
    float pendingPeak = 0.0f;
    bool pendingClip = false;
    float energyCoefficient = 0.0f;

    // Per-block conversions worked out again only when their input changes.
    struct CachedGain
    {
        // NaN equals nothing, itself included, so the first call takes the branch whatever it is
        // given, even 0 dB. After that, -6 dB costs one conversion, to about 0.501, and repeats
        // return the stored gain until the value changes.
        float of (float decibels) noexcept
        {
            if (! juce::exactlyEqual (decibels, lastDecibels))
            {
                lastDecibels = decibels;
                gain = juce::Decibels::decibelsToGain (decibels);
            }
            return gain;
        }

        float lastDecibels = std::numeric_limits<float>::quiet_NaN(), gain = 0.0f;
    };
    struct MeterBallistics
    {
        float follow (float blockSeconds, float currentDb, float newDb) noexcept;
        // No block lasts -1 seconds, so this starting value cannot be mistaken for a real block
        // length.
        float seconds = -1.0f, rising = 0.0f, falling = 0.0f;
    };
    CachedGain driveGain, ceilingGain, outputGain;
    MeterBallistics meterBallistics;

    // Starts at 1, not 0, so that a loop stepping by it would still advance. With a value of 512,
    // a 1000-sample block would take two pieces, of 512 and 488 samples.
    int pieceSize = 1; // the most samples the oversampler takes at once
    int preparedChannels = 0;
    float overshoot = 0.0f;
    float inputPeak = 0.0f, outputPeak = 0.0f;

    using RawParameter = QuiroParameterReading::RawParameter;
    // Declared after parameters, so the tree already exists when these handles are built from it
    // and is destroyed only after them.
    RawParameter clipParameter, ceilingParameter, shapeParameter, mixParameter, outputParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroClipProcessor)
};
