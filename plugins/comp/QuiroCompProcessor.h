#pragma once

#include "QuiroCompKernel.h"
#include "QuiroParameterReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

// Feed-forward, stereo-linked compressor with a soft knee. Ratios below 1 lift
// quiet material instead of reducing loud material.
class QuiroCompProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numFactoryPresets = 10;
    static constexpr int numPresetValues = 10;

    struct FactoryPreset
    {
        const char* name;
        float values[numPresetValues]; // in presetParameterIds order; switches 0/1, "mode" as its index
    };

    static const std::array<const char*, numPresetValues> presetParameterIds;
    static const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();

    QuiroCompProcessor();
    ~QuiroCompProcessor() override;

    const juce::String getName() const override { return "QuiroComp"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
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

    // The static curve: how far the level is above the threshold (dB) becomes
    // the target gain change in dB, positive for reduction, negative for lift.
    static float computeTargetChangeDb (float overDb, float ratio) noexcept;

    // One-pole meter ballistics over a block: rises with riseSeconds, falls with fallSeconds.
    static float ballisticSmooth (float blockSeconds, float current, float target, float riseSeconds, float fallSeconds) noexcept;

    juce::AudioProcessorValueTreeState parameters;

    // Written by the audio thread at the end of each block, read by the editor.
    std::atomic<float> inputLevelDb{-60.0f};
    std::atomic<float> outputLevelDb{-60.0f};
    std::atomic<float> gainReductionDb{0.0f};
    std::atomic<float> suggestedClipGainDb{0.0f};

private:
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float> dryWetMix, outputGain, saturationAmount, saturationCompensation, sidechainCutoff;

public:
    std::atomic<int> currentProgram{0};

private:
    double currentSampleRate = 44100.0;
    float reductionEnvelopeDb = 0.0f;
    float appliedGain = 1.0f;
    float warmthLowpass[2] = {0.0f, 0.0f};
    float detectorLowpass[2] = {0.0f, 0.0f};
    float saturationInPower[2] = {0.0f, 0.0f};
    float saturationOutPower[2] = {0.0f, 0.0f};
    float inputRmsDb = -60.0f, outputRmsDb = -60.0f;
    float inputMeterDb = -60.0f, outputMeterDb = -60.0f;
    float reductionMeterDb = 0.0f;

    // Parameter values of one block, read once and kept inside their ranges.
    struct ParameterValues
    {
        float thresholdDb, ratio, attackMs, releaseMs, makeupDb, mix, trimDb, character, sidechainHpfHz;
        bool autoRelease, optoMode, warm, limit;

        bool sameAs (const ParameterValues& other) const noexcept;
    };

    using BlockSettings = QuiroCompKernel::BlockSettings;
    using BlockTotals = QuiroCompKernel::BlockTotals;
    using ChunkChannels = QuiroCompKernel::ChunkChannels;
    using LoopState = QuiroCompKernel::LoopState;

    ParameterValues readParameters() const noexcept;
    BlockSettings makeBlockSettings (const ParameterValues& values) const noexcept;

    // What a block works out from the parameters (exp and pow calls), kept
    // while they stay as they are; prepareToPlay forgets it.
    struct DerivedSettings
    {
        ParameterValues values;
        BlockSettings settings;
        float outputGain;
    };
    std::optional<DerivedSettings> derived;
    const DerivedSettings& deriveSettings (const ParameterValues& values) noexcept;
    void processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& settings, BlockTotals& totals) noexcept;
    void updateDisplays (const BlockTotals& totals, int numSamples, int numMainChannels) noexcept;

    // The build of the sample loop that prepareToPlay chose for this CPU.
    QuiroCompKernel::ChunkFunction processChunkKernel = QuiroCompKernel::baseline::processChunk;

    // Raw parameter values, looked up once.
    using RawParameter = QuiroParameterReading::RawParameter;
    RawParameter thresholdValue, ratioValue, attackValue, releaseValue, makeupValue, mixValue, trimValue;
    RawParameter autoReleaseValue, modeValue, warmValue, characterValue, limitValue, sidechainHpfValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroCompProcessor)
};
