#include "EditorPaintBench.h"
#include "QuiroCompEditor.h"
#include "QuiroCompProcessor.h"

// One repaint of the whole editor with every display showing something: a
// compressing curve, a reduction bar, lit meters and a suggested clip gain.
static void quiroCompEditorPaint (benchmark::State& state)
{
    QuiroCompProcessor processor;
    setPlainValue (processor, "threshold", -30.0f);
    setPlainValue (processor, "ratio", 4.0f);
    processor.inputLevelDb = -8.0f;
    processor.outputLevelDb = -2.0f;
    processor.gainReductionDb = 7.5f;
    processor.suggestedClipGainDb = 2.0f;

    QuiroCompEditor editor (processor);
    runEditorPaintBenchmark (state, editor);
}

BENCHMARK (quiroCompEditorPaint)->Unit (benchmark::kMillisecond);
