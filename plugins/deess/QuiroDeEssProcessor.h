#pragma once

#include "QuiroParameterReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// De-esser: one-pole filters split off a sibilance band and a voice band, a
// score of their levels drives a gain reduction that works on the band alone
// (SPLIT) or on the whole signal with a slow level compensation (WIDE). An
// optional 5 ms look-ahead delays the audio against the detector.
class QuiroDeEssProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numFactoryPresets = 10;
    static constexpr int historySize = 360;
    static constexpr int delayBufferSize = 4096;
    static constexpr int numFilterStages = 10;

    struct FactoryPreset
    {
        const char* name;
        float threshold, range, low, high; // dB, dB, Hz, Hz
        int mode;                          // 0 WIDE, 1 SPLIT
    };

    static const std::array<const char*, 5> presetParameterIds;
    static const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();

    // Values the audio thread publishes for the editor.
    struct DisplayData
    {
        std::array<std::atomic<float>, historySize> activityHistory{};
        std::array<std::atomic<float>, historySize> sibilanceHistory{};
        std::array<std::atomic<float>, historySize> reductionHistory{}; // 1 = 24 dB
        std::atomic<int> writeCount{0};                                 // the next point goes to writeCount % historySize
        std::atomic<float> inputLevelDb{-60.0f};
        std::atomic<float> outputLevelDb{-60.0f};
        std::atomic<float> gainReductionDb{0.0f};
    };

    QuiroDeEssProcessor();
    ~QuiroDeEssProcessor() override;

    const juce::String getName() const override { return "QuiroDeEss"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The host's bypass: the input delayed by the reported latency, while the
    // detector and filters keep running so that leaving bypass is seamless.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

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

    // The meter falls 0.7 dB per block and jumps up to a higher peak.
    static void updatePeakMeter (std::atomic<float>& meter, float peak) noexcept;

    // The look-ahead in samples at a rate while the switch is on; it never
    // exceeds what the delay line holds.
    static int lookaheadSamplesFor (double sampleRate) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    DisplayData display;

private:
    struct OnePole
    {
        double state = 0.0;
        double coefficient = 0.5;
    };

    struct ChannelState
    {
        std::array<OnePole, numFilterStages> filters;
        std::array<float, delayBufferSize> delayBuffer{};
        int delayWriteIndex = 0;
    };

    std::array<ChannelState, 2> channels;

    juce::SmoothedValue<float> thresholdSmoother;
    juce::SmoothedValue<float> rangeSmoother;
    juce::SmoothedValue<float> outputSmoother;
    juce::SmoothedValue<float> activeSmoother;
    juce::SmoothedValue<float> auditionSmoother;
    juce::SmoothedValue<float> compensationSmoother;

    double currentSampleRate = 44100.0;
    float bandEnvelope = 0.0f;
    float lowEnvelope = 0.0f;
    float averageBandDb = 0.0f;
    float reductionEnvelope = 0.0f;
    float activityDisplay = 0.0f;
    float sibilanceDisplay = 0.0f;
    float reductionDisplay = 0.0f;
    float widePower = 0.0f;
    float splitPower = 0.0f;
    int displaySampleCount = 0;

    // Per-sample values handed from one pass of a chunk to the next.
    static constexpr int chunkSize = 256;
    struct ChunkScratch
    {
        std::array<double, chunkSize> bandRms{};
        std::array<double, chunkSize> voiceRms{};
        std::array<float, chunkSize> bandDb{}; // the envelopes, then their levels
        std::array<float, chunkSize> lowDb{};
        std::array<float, chunkSize> gain{}; // the reduction in dB, then its gain
        std::array<std::array<bool, chunkSize>, 2> broken{};
    };
    ChunkScratch scratch;

public:
    std::atomic<int> currentProgram{0};

private:
    struct BlockSettings;
    struct BlockPeaks;

    void fillDemonstrationDisplay() noexcept;
    void resetChannels() noexcept;
    BlockSettings beginBlock();
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    template <int NumChannels>
    void processSamples (float* const* samples, int numSamples, const BlockSettings& settings, bool hostBypassed, BlockPeaks& peaks) noexcept;
    template <int NumChannels>
    void measureBandLevels (float* const* samples, int numSamples, BlockPeaks& peaks) noexcept;
    void computeGains (int numSamples, const BlockSettings& settings, BlockPeaks& peaks) noexcept;
    template <int NumChannels>
    void processAudioPath (float* const* samples, int numSamples, const BlockSettings& settings, bool hostBypassed, BlockPeaks& peaks) noexcept;
    void writeHistoryPoint (double voiceRms, float score) noexcept;
    void publishMeters (const BlockPeaks& peaks) noexcept;

    float outputGainFactor() const noexcept;
    int lookaheadSamples() const noexcept;

    QuiroParameterReading::RawParameter thresholdParameter, rangeParameter, lowParameter, highParameter, modeParameter,
        lookaheadParameter, auditionParameter, outputParameter, bypassParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroDeEssProcessor)
};
