#include "ProcessorBench.h"
#include "QuiroDelayProcessor.h"

namespace
{
// A host transport that always reports the same tempo.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (double tempo)
        : bpm (tempo)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
};

void setParameter (juce::AudioProcessor& processor, const char* id, float value)
{
    auto& p = static_cast<QuiroDelayProcessor&> (processor);
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every per-sample stage busy: synced 1/8 dotted, long feedback, ping-pong,
// the saturation and its compensation, and ducking under the input.
void configureBusy (juce::AudioProcessor& processor)
{
    setParameter (processor, "syncmode", 1.0f);
    setParameter (processor, "division", 4.0f); // 1/8 D
    setParameter (processor, "feedback", 0.6f);
    setParameter (processor, "pingpong", 1.0f);
    setParameter (processor, "character", 0.5f);
    setParameter (processor, "sidechain", 1.0f);
}
} // namespace

static void quiroDelayBusy (benchmark::State& state)
{
    QuiroDelayProcessor processor;
    FixedTempoPlayHead playHead (120.0);
    processor.setPlayHead (&playHead);
    runProcessorBenchmark (state, processor, configureBusy);
}

// Factory defaults: synced 1/4 without saturation, ping-pong or ducking.
static void quiroDelayDefault (benchmark::State& state)
{
    QuiroDelayProcessor processor;
    runProcessorBenchmark (state, processor);
}

BENCHMARK (quiroDelayBusy)->Arg (512)->Arg (64);
BENCHMARK (quiroDelayDefault)->Arg (512)->Arg (64);
