/*
 * Declares an audio processor that filters two channels through up to six biquad bands, while an
 * editor reads its curves, meters and analyser samples. Settings live in a parameter tree, and the
 * audio side reads them through raw handles. BandFilter objects keep the gliding coefficients, and
 * the cascade objects keep the working copies that run over a block. Levels and status flags cross
 * between threads as atomics, analyser samples through a FIFO.
 */
#pragma once

#include "QuiroEQBandDesign.h"
#include "QuiroEQCascade.h"
#include "QuiroEQKernels.h"
#include "QuiroEQPresets.h"
#include "QuiroParameterReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// One smoothed biquad: current coefficients gliding toward targets designed
// from the cached parameter values.
struct BandFilter
{
    // Starts as a pass-through: with b0 at 1 and the rest at 0, output equals input. There is no
    // a0 because the set is kept already divided by it.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    double targetB0 = 1.0, targetB1 = 0.0, targetB2 = 0.0, targetA1 = 0.0, targetA2 = 0.0;
    // These start at values no usable band has (negative type, frequency and Q, a gain of 999), so
    // a first comparison with real settings finds a difference.
    int cachedType = -1;
    float cachedFrequency = -1.0f;
    float cachedGain = 999.0f;
    float cachedQ = -1.0f;
};

class QuiroEQProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = 6;
    static constexpr int numChannels = 2;
    static constexpr int analyzerCapacity = 8192;
    static constexpr int analyzerReadSize = 1024;
    static constexpr float meterFloorDb = -72.0f;
    // Being a step per block, its speed depends on block length: at 48 kHz, blocks of 480 samples
    // come 100 times a second and give 70 dB per second, blocks of 960 give 35.
    static constexpr float meterFallDbPerBlock = 0.7f;

    QuiroEQProcessor();
    ~QuiroEQProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String bandParameterID (int bandIndex, int channel, const juce::String& suffix);
    // The leading :: is needed: without it the call would find this member again and recurse
    // without end.
    static const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets() noexcept { return ::getFactoryPresets(); }

    void applyFactoryPreset (int index);

    //==============================================================================
    const juce::String getName() const override { return "QuiroEQ"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    void releaseResources() override {}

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
    using juce::AudioProcessor::processBlock;
    // Overriding this float version would hide the base class's double-precision overload, which
    // is why the using-declaration above brings that name back.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    //==============================================================================
    // For the editor (message thread).
    BiquadCoefficients makeBandCoefficientsFor (int bandIndex, int channel) const;
    double getBandMagnitude (int bandIndex, int channel, double frequency) const;
    int readAnalyzerSamples (float* destination);
    void selectSoloBand (int bandIndex);

    // Takes channel first and band second, the reverse of bandParameterID. Indices are not
    // checked, so they must be 0 to 1 and 0 to 5. The reference is to the running filter, not a
    // snapshot.
    const BandFilter& getBandFilter (int channel, int bandIndex) const noexcept { return bandFilters[static_cast<size_t> (channel)][static_cast<size_t> (bandIndex)]; }
    const BandFilter& getSoloBandFilter (int channel) const noexcept { return soloBandFilters[static_cast<size_t> (channel)]; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    std::array<std::atomic<float>, numChannels> inputLevelDb;
    std::array<std::atomic<float>, numChannels> outputLevelDb;

private:
    std::array<std::array<BandFilter, numBands>, numChannels> bandFilters;
    std::array<BandFilter, numChannels> soloBandFilters;

    juce::AudioBuffer<float> analyzerBuffer;
    // Tracks positions only; the samples sit in analyzerBuffer. AbstractFifo works without a lock
    // for one writing thread and one reading thread, so a second reader would break it.
    juce::AbstractFifo analyzerFifo;

    juce::SmoothedValue<float> outputGain;
    juce::SmoothedValue<float> soloMix;

public:
    std::atomic<int> currentProgram{0};
    std::atomic<bool> editorOpen{false};
    std::atomic<double> currentSampleRate{44100.0};

private:
    using RawParameter = QuiroParameterReading::RawParameter;

    struct BandParameters
    {
        RawParameter on, type, frequency, gain, q;
    };

    // Raw values looked up once, so the audio thread never searches the tree.
    std::array<std::array<BandParameters, numBands>, numChannels> bandParameters;
    RawParameter outputParameter, bandCountParameter, soloParameter, analyzerParameter, analyzerModeParameter;

    // Working copies of the running bands, kept here so no block builds them anew.
    quiroeq::CascadeRun<quiroeq::StereoLane> stereoCascade;
    double glideAlphaFor (int stepLength) noexcept;
    // A step of -1 and a rate of 0 match no real block, so the stored alpha can't be taken for a
    // valid one before it is first computed.
    int glideAlphaStep = -1;
    double glideAlphaRate = 0.0, glideAlphaValue = 0.0;
    const quiroeq::CascadeKernels* cascadeKernels = &quiroeq::selectCascadeKernels(); // the build prepareToPlay chose
    std::array<quiroeq::CascadeRun<double>, numChannels> channelCascades;

    void updateFilters (int bandCount, int stepLength);
    void pushAnalyzerSamples (const juce::AudioBuffer<float>& input);
    static void updatePeakMeter (std::atomic<float>& meter, float peak) noexcept;

    void updateSoloFilters (int soloBand, int numActiveChannels, double alpha);
    void filterBlock (juce::AudioBuffer<float>& io, int numActiveChannels, int bandCount, int soloBand, std::array<float, numChannels>& inputPeaks, std::array<float, numChannels>& outputPeaks);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroEQProcessor)
};
