#pragma once

#include "QuiroEQBandDesign.h"
#include "QuiroParameterReading.h"
#include "VeskarControlLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QuiroEQProcessor;

// Pure pieces of the spectrum display, kept apart so they can be checked
// without an editor.
namespace QuiroEQSpectrum
{
constexpr int numPoints = 512;
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int numBins = fftSize / 2;
constexpr float floorDb = -78.0f;

// Display point j stands for 16 Hz * 1375^(j / 511): 16 Hz to 22 kHz on the graph's log axis.
float pointFrequency (int point) noexcept;

// What one frame of bin magnitudes (bins 0..1023) asks each display point to
// show, before smoothing.
void computeTargets (const float* binMagnitudes, float sampleRate, std::array<float, numPoints>& targets) noexcept;

// Rises take 55 % of the way per frame, falls at most 0.35 dB per frame.
float smoothTowards (float previous, float target) noexcept;
} // namespace QuiroEQSpectrum

class QuiroEQEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    // A knob that Ctrl/Alt-click and double-click reset and the wheel steps
    // by a fixed share of its travel.
    class ResetSlider : public juce::Slider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        double resetValue = 0.0;
    };

    explicit QuiroEQEditor (QuiroEQProcessor&);
    ~QuiroEQEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // The graph's geometry at the editor's size.
    juce::Rectangle<float> getGraphArea() const noexcept;
    float frequencyToX (double frequency) const noexcept;
    float xToFrequency (float x) const noexcept;
    float gainToY (float gainDb) const noexcept;
    float yToGain (float y) const noexcept;
    float spectrumLevelToY (float levelDb) const noexcept;

    void selectBand (int index);
    void updateBandControls();
    int getSelectedBand() const noexcept { return selectedBand; }
    float getHoverFrequency() const noexcept { return hoverFrequency; }

    // Takes what the analyser has collected and folds every full frame into the
    // display spectrum; the timer calls it first on every tick.
    void updateAnalyzer();
    const std::array<float, QuiroEQSpectrum::numPoints>& getDisplaySpectrum() const noexcept { return spectrumDb; }

    static juce::Colour getBandColour (int index);
    static juce::String bandParameterID (int bandIndex, int channel, const juce::String& suffix);
    static juce::String frequencyReadoutText (float frequency);

private:
    void timerCallback() override;

    void setupKnob (ResetSlider& slider, juce::Label& label, const juce::String& caption);
    void setSelectedBandParameter (const juce::String& suffix, float plainValue);
    float getSelectedBandValue (const juce::String& suffix) const;
    void applySelectedPreset();
    void toggleSolo();
    void checkBandCount();
    void showSoloState();

    int getBandCount() const noexcept;
    bool isBandEnabled (int band) const noexcept;
    int hitTestBandNode (juce::Point<float> position) const;
    bool isInsideGraph (juce::Point<float> position) const noexcept;

    void processAnalyzerFrame();

    //==============================================================================
    // A band's curves change only with its design or the sample rate, so its
    // responses are evaluated once per change, not on every paint.
    struct BandSettings
    {
        BiquadCoefficients coefficients;
        double sampleRate = 0.0;

        bool operator== (const BandSettings& other) const noexcept;
    };

    static constexpr std::size_t numCurvePoints = 1201;
    static constexpr std::size_t numTotalPoints = 1801;

    struct BandResponse
    {
        BandSettings settings;
        bool valid = false;
        std::array<float, numCurvePoints> curveDb{};                // the band's own curve, floored at -100
        std::array<double, numTotalPoints> totalMagnitude{};        // factors of the total curve
        std::array<float, QuiroEQSpectrum::numPoints> spectrumDb{}; // added to the post spectrum
    };

    BandSettings readBandSettings (int band) const noexcept;
    const BandResponse& getBandResponse (int band);

    void paintGrid (juce::Graphics&);
    void paintSpectra (juce::Graphics&, int mode);
    void paintSoloRange (juce::Graphics&);
    void paintBandCurves (juce::Graphics&, int count);
    void paintTotalCurve (juce::Graphics&, int count);
    void paintBandNodes (juce::Graphics&, int count);
    void paintFrequencyReadout (juce::Graphics&);
    void paintMeters (juce::Graphics&);

    //==============================================================================
    struct BandParameters
    {
        QuiroParameterReading::RawParameter on, type, frequency, gain, q;
    };

    QuiroEQProcessor& processorRef;
    VeskarControlLookAndFeel controlLookAndFeel;

    juce::ComboBox presetBox;
    juce::ComboBox bandCountBox;
    juce::ComboBox bandTypeBox;
    juce::ComboBox analyzerBox;
    juce::ToggleButton soloButton{"SOLO"};
    juce::ToggleButton bypassButton{"BYPASS"};
    ResetSlider freqSlider, gainSlider, qSlider, outputSlider;
    juce::Label freqLabel, gainLabel, qLabel, outputLabel;
    juce::Label bandLabel;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> bandCountAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> analyzerModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;

    juce::dsp::FFT fft{QuiroEQSpectrum::fftOrder};
    juce::dsp::WindowingFunction<float> window{(size_t) QuiroEQSpectrum::fftSize, juce::dsp::WindowingFunction<float>::hann, true};
    std::array<float, QuiroEQSpectrum::numPoints> spectrumDb;
    std::array<float, QuiroEQSpectrum::fftSize> analyzerFrame{};
    int fifoIndex = 0;

    int selectedBand = 0;
    int draggedBand = -1;
    float hoverFrequency = 0.0f;
    bool updatingControls = false;

    // The left channel's values, which is what the editor shows of every band.
    std::array<BandParameters, 6> bandParameters;
    QuiroParameterReading::RawParameter soloParameter;
    std::array<BandResponse, 6> bandResponses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuiroEQEditor)
};
