#pragma once

#include "BenchParameters.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Paints a whole editor, children included, into an image of its size with
// JUCE's software renderer, once per iteration: what a host's message thread
// pays every time the editor's timer repaints it. The optional tick runs
// before each paint and is timed with it, for editors whose timer does work
// of its own (pulling analyser data, say). The editor needs a message thread
// (bench/BenchMain.cpp starts one) and, on Linux, an X display: run the
// program under xvfb-run when there is none.
//
// Register with ->Unit (benchmark::kMillisecond); the counter ms_per_paint
// gives the same figure independent of the unit.
inline void runEditorPaintBenchmark (benchmark::State& state,
                                     juce::Component& editor,
                                     const std::function<void()>& tick = {})
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, editor.getWidth()), juce::jmax (1, editor.getHeight()), true, juce::SoftwareImageType());

    const auto paintOnce = [&]
    {
        if (tick)
            tick();

        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    };

    // The first paint loads typefaces and fills glyph caches; a host pays that once.
    paintOnce();

    for (auto _ : state)
    {
        paintOnce();
        benchmark::ClobberMemory();
    }

    state.counters["ms_per_paint"] = benchmark::Counter (static_cast<double> (state.iterations()) * 1.0e-3,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
