#include "ProcessorBench.h"
#include "QuiroCompProcessor.h"

namespace
{
// Every per-sample stage busy: deep, fast compression with auto release,
// the detector high-pass and the saturation.
void configureHeavy (juce::AudioProcessor& processor)
{
    setPlainValue (processor, "threshold", -30.0f);
    setPlainValue (processor, "ratio", 8.0f);
    setPlainValue (processor, "attack", 1.0f);
    setPlainValue (processor, "release", 120.0f);
    setPlainValue (processor, "makeup", 6.0f);
    setPlainValue (processor, "mix", 0.8f);
    setPlainValue (processor, "auto", 1.0f);
    setPlainValue (processor, "warm", 1.0f);
    setPlainValue (processor, "character", 0.6f);
    setPlainValue (processor, "limit", 1.0f);
    setPlainValue (processor, "schpf", 120.0f);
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
