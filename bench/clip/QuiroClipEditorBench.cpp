#include "EditorPaintBench.h"
#include "QuiroClipEditor.h"
#include "QuiroClipProcessor.h"

// One repaint of the whole editor with the monitor ring full: every slot a
// peak beyond the ceiling and flagged, so each of the 256 points also draws
// its marker, the worst case a heavily driven signal gives.
static void quiroClipEditorPaint (benchmark::State& state)
{
    QuiroClipProcessor processor;
    setPlainValue (processor, "clip", 12.0f);

    for (int i = 0; i < ClipMonitor::size; ++i)
    {
        const auto phase = juce::MathConstants<float>::twoPi * (float) i / 23.0f;
        processor.monitor.peaks[(size_t) i] = 1.3f * std::sin (phase);
        processor.monitor.clipFlags[(size_t) i] = true;
    }
    processor.monitor.writeCount = 1000;
    processor.inputLevelDb = -3.0f;
    processor.outputLevelDb = -0.4f;
    processor.clipAmountDb = 6.2f;

    QuiroClipEditor editor (processor);
    runEditorPaintBenchmark (state, editor);
}

BENCHMARK (quiroClipEditorPaint)->Unit (benchmark::kMillisecond);
