#include "ProcessorBench.h"
#include "QuiroCompProcessor.h"

static void quiroCompHeavy (benchmark::State& state)
{
    QuiroCompProcessor processor;
    runProcessorBenchmark (state, processor);
}

BENCHMARK (quiroCompHeavy)->Arg (512)->Arg (64);
