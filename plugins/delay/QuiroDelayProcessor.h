#pragma once

#include "QuiroParameterReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// Tempo-synced (or free) stereo delay with filtered, optionally saturated
// repeats, ping-pong and ducking of the echoes under the side-chain or the
// plug-in's own input.
class QuiroDelayProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numFactoryPresets = 13;
    static constexpr int numPresetValues = 11;
    static constexpr int numDivisions = 10;

    struct FactoryPreset
    {
        const char* name;
        float values[numPresetValues]; // in presetParameterIds order; switches 0/1, "division" as its index, levels in dB
    };

    static const std::array<const char*, numPresetValues> presetParameterIds;
    static const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();

    // The note divisions as the "division" choice lists them, and each one's
    // length in quarter notes; indices outside 0..9 take the nearest end.
    static juce::StringArray getDivisionChoices();
    static float getDivisionBeats (int index) noexcept;

    QuiroDelayProcessor();
    ~QuiroDelayProcessor() override;

    const juce::String getName() const override { return "QuiroDelay"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return numFactoryPresets; }
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Writes the preset's values to the parameters (notifying the host) and
    // makes it the current program; indices outside the table do nothing.
    void applyFactoryPreset (int index);

    // Samples each delay line holds at a rate: a little over 8 seconds.
    static int delayLineLength (double sampleRate) noexcept;

    juce::AudioProcessorValueTreeState parameters;

    // Written by the audio thread once per block, read by the editor.
    std::atomic<float> hostBpm{120.0f};
    std::atomic<float> delayTimeMs{500.0f};

private:
    std::array<std::vector<float>, 2> delayLines;
    int writePosition = 0;
    double currentSampleRate = 44100.0;

    juce::SmoothedValue<float> delaySmoother;        // delay in samples
    juce::SmoothedValue<float> mixSmoother;          // wet share
    juce::SmoothedValue<float> outputSmoother;       // output gain
    juce::SmoothedValue<float> duckSmoother;         // ducking gain
    juce::SmoothedValue<float> characterSmoother;    // saturation amount
    juce::SmoothedValue<float> compensationSmoother; // saturation level compensation

    float lowCutState[2] = {0.0f, 0.0f};
    float highCutState[2] = {0.0f, 0.0f};
    float preSaturationEnergy[2] = {0.0f, 0.0f};
    float postSaturationEnergy[2] = {0.0f, 0.0f};
    float duckEnvelope = 0.0f;

public:
    std::atomic<int> currentProgram{0};

private:
    struct BlockSettings;

    float readHostTempo() const noexcept;
    float detectorPeak (juce::AudioBuffer<float>& buffer, int numMainChannels, int numSamples) noexcept;
    BlockSettings makeBlockSettings (float bpm) noexcept;
    float startingDelaySamples() const noexcept;

    template <int NumChannels, bool PingPong>
    void processSamples (float* const* channels, int numSamples, const BlockSettings& settings) noexcept;

    // Samples the sample loop takes in one go when the delay allows.
    static constexpr int maxChunk = 32;
    using ChunkValues = float[2][maxChunk];

    template <int NumChannels>
    static void saturateChunk (const ChunkValues& wet, ChunkValues& saturated, ChunkValues& ratio, const float* amount, const float* boost, int count, float* preEnergy, float* postEnergy, const BlockSettings& settings) noexcept;

    using RawParameter = QuiroParameterReading::RawParameter;
    RawParameter divisionValue, syncValue, freeTimeValue, feedbackValue, lowCutValue, highCutValue,
        mixValue, outputValue, pingPongValue, analogValue, characterValue, sidechainValue, duckValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroDelayProcessor)
};
