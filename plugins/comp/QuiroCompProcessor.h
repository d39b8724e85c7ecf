#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuiroCompProcessor : public juce::AudioProcessor
{
public:
    QuiroCompProcessor();

    const juce::String getName() const override { return "QuiroComp"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { for (int ch = 0; ch < buffer.getNumChannels(); ++ch) for (int i = 0; i < buffer.getNumSamples(); ++i) if (! std::isfinite (buffer.getSample (ch, i))) buffer.setSample (ch, i, 0.0f); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};
