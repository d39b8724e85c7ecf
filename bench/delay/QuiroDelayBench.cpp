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

// Every per-sample stage busy: synced 1/8 dotted, long feedback, ping-pong,
// the saturation and its compensation, and ducking under the input.
void configureBusy (juce::AudioProcessor& processor)
{
    setPlainValue (processor, "syncmode", 1.0f);
    setPlainValue (processor, "division", 4.0f); // 1/8 D
    setPlainValue (processor, "feedback", 0.6f);
    setPlainValue (processor, "pingpong", 1.0f);
    setPlainValue (processor, "character", 0.5f);
    setPlainValue (processor, "sidechain", 1.0f);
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
