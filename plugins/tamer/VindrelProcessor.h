#pragma once

#include "QuiroParameterReading.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// Twelve-band resonance tamer: each band compares its band-pass level with
// its neighbours' and dips its frequency with a bell when it stands out.
class VindrelProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = 12;
    static constexpr int numSpectrumPoints = 128;
    static constexpr int numFactoryPresets = 10;
    static constexpr int numPresetValues = 9;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    struct FactoryPreset
    {
        const char* name;
        std::array<float, numPresetValues> values; // in presetParameterIds order
    };

    static const std::array<const char*, numPresetValues> presetParameterIds;
    static const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Written by the audio thread, read by the editor at any time.
    struct DisplayData
    {
        std::array<std::atomic<float>, numBands> bandReductionDb{};
        std::array<std::atomic<float>, numBands> bandFrequency{};
        std::array<std::atomic<float>, numSpectrumPoints> inputSpectrum{};
        std::array<std::atomic<float>, numSpectrumPoints> outputSpectrum{};
        std::atomic<float> outputLevelDb{-60.0f};
        std::atomic<float> makeupDb{0.0f};
    };

    struct TamerBand
    {
        float frequency = 1000.0f;
        float envelope = 0.0f;
        float reductionDb = 0.0f;
        juce::dsp::IIR::Filter<float> detectorLeft, detectorRight;
        juce::dsp::IIR::Filter<float> bellLeft, bellRight;
    };

    VindrelProcessor();
    ~VindrelProcessor() override;

    const juce::String getName() const override { return "QuiroTamer"; }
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

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Writes the preset's values to the parameters (notifying the host) and
    // makes it the current program; indices outside the table do nothing.
    void applyFactoryPreset (int index);

    // The centre of band `index` of `activeCount`, spread logarithmically
    // between low and upper (never on the edges) and kept below 0.495 x rate
    // so that no design reaches Nyquist.
    static float bandCentre (int index, int activeCount, float low, float upper, double sampleRate) noexcept;

    // The FFT bin a spectrum point reads at a rate.
    static int spectrumBin (int point, double sampleRate) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    DisplayData display;

private:
    struct BlockSettings;
    struct Channels;

    void processChunk (const Channels& io, int numSamples);
    BlockSettings readBlockSettings() const noexcept;
    void placeAndDesignDetectors (const BlockSettings& settings) noexcept;
    void detect (const Channels& io, int numSamples, const BlockSettings& settings) noexcept;
    void updateReductions (const BlockSettings& settings) noexcept;
    void reduce (const Channels& io, int numSamples, const BlockSettings& settings) noexcept;
    void matchLevels (const Channels& io, int numSamples) noexcept;
    void mixAndPublish (const Channels& io, int numSamples) noexcept;
    void feedAnalyser (const Channels& io, int numSamples) noexcept;
    void analyseSpectrum (float* collector, std::array<std::atomic<float>, numSpectrumPoints>& destination) noexcept;

    void designDetector (TamerBand& band, float q) const noexcept;
    void designBell (TamerBand& band, float q, float gainDb) const noexcept;

    // Each filter pair shares one coefficient object, made in prepareToPlay
    // and rewritten in place by the audio thread, so that it never allocates.
    std::array<TamerBand, numBands> bands;

    juce::AudioBuffer<float> dryBuffer;
    std::vector<unsigned char> brokenSamples; // per channel and sample of a chunk: the input was unusable
    juce::AudioBuffer<float> detectorScratch; // each detector's output over a chunk
    int chunkCapacity = 0;

    juce::SmoothedValue<float> mixSmoother, outputSmoother, makeupSmoother;

    juce::dsp::FFT fft{fftOrder};
    juce::dsp::WindowingFunction<float> window{static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::hann, true};
    std::array<float, 2 * fftSize> inputFifo{}, outputFifo{};
    int fifoIndex = 0;
    std::array<int, numSpectrumPoints> spectrumBins{};

    float dryRms = 0.0f, wetRms = 0.0f;

public:
    std::atomic<int> currentProgram{0};

private:
    double sampleRate = 44100.0;

    using RawParameter = QuiroParameterReading::RawParameter;
    RawParameter depthParameter, sharpnessParameter, selectivityParameter, attackParameter, releaseParameter;
    RawParameter lowParameter, highParameter, mixParameter, outputParameter, autoMakeupParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VindrelProcessor)
};
