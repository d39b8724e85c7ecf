#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

// Sets a processor's parameter, found by its ID, to a plain (unnormalised)
// value with host notification, as automation would before a benchmark runs.
// An unknown ID throws: a benchmark must not time a setting it never made.
inline void setPlainValue (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    for (auto* p : processor.getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p); parameter != nullptr && parameter->getParameterID() == id)
        {
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
            return;
        }
    }

    throw std::invalid_argument (("no parameter " + id).toStdString());
}
