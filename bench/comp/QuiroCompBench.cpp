/*
 * Times the comp processor with a demanding parameter set and with its untouched defaults, so the
 * two results bracket settings against one signal and the same block sizes.
 */
#include "ProcessorBench.h"
#include "QuiroCompProcessor.h"

namespace
{
void setParameter (juce::AudioProcessor& processor, const char* id, float value)
{
    auto& p = static_cast<QuiroCompProcessor&> (processor);
    // The id must be one the processor registered, as the result is used directly on the next
    // line.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every per-sample stage busy: deep, fast compression with auto release,
// the detector high-pass and the saturation.
void configureHeavy (juce::AudioProcessor& processor)
{
    setParameter (processor, "threshold", -30.0f);
    setParameter (processor, "ratio", 8.0f);
    setParameter (processor, "attack", 1.0f);
    setParameter (processor, "release", 120.0f);
    setParameter (processor, "makeup", 6.0f);
    setParameter (processor, "mix", 0.8f);
    setParameter (processor, "auto", 1.0f);
    setParameter (processor, "warm", 1.0f);
    setParameter (processor, "character", 0.6f);
    setParameter (processor, "limit", 1.0f);
    setParameter (processor, "schpf", 120.0f);
}
} // namespace

static void quiroCompHeavy (benchmark::State& state)
{
    QuiroCompProcessor processor;
    // The runner calls configureHeavy before prepareToPlay, so preparation already sees these
    // values.
    runProcessorBenchmark (state, processor, configureHeavy);
}

// Factory defaults: moderate compression, no saturation, no detector filter.
static void quiroCompDefault (benchmark::State& state)
{
    QuiroCompProcessor processor;
    runProcessorBenchmark (state, processor);
}

// The four-second signal holds 192000 samples, exactly 375 blocks of 512 or 3000 of 64, so both
// sizes cover all of it.
BENCHMARK (quiroCompHeavy)->Arg (512)->Arg (64);
BENCHMARK (quiroCompDefault)->Arg (512)->Arg (64);
