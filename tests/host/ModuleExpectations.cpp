/*
 * Builds the table of expected values that the host tests compare the real modules with. One
 * function per module fills a row, getModuleExpectations() collects the rows once and keeps them
 * for the whole run, and findModuleExpectations() searches them by product name. The rows hold
 * literal values and small functions of the sample rate, with nothing read from a module, so a
 * change in a module's parameters, programs or latency has to be entered here too. The order
 * within the lists matters, because the tests compare parameters and programs by index.
 */
#include "ModuleExpectations.h"

#include <cmath>

namespace
{
    // For modules whose latency at default settings is zero at any rate. Each row needs a callable
    // here: the tests call latencySamples without checking it, and an empty std::function would
    // throw.
    std::function<int (double)> noLatency()
    {
        return [] (double) { return 0; };
    }

    // The two entries titled "Character" are separate parameters, "mode" and "character". The ID
    // tells them apart, so neither is a duplicate to remove.
    ModuleExpectations quiroComp()
    {
        ModuleExpectations row;
        row.name = "QuiroComp";
        row.manufacturerCode = "Vkal";
        row.pluginCode = "QrCp";
        row.version = "1.0.0";
        // Labels are compared as they stand, so the leading space in " dB" counts. Entries without
        // a third value get an empty label from the struct's default.
        row.parameters = {
            { "threshold", "Threshold", " dB" },
            { "ratio", "Ratio" },
            { "attack", "Attack", " ms" },
            { "release", "Release", " ms" },
            { "makeup", "Makeup", " dB" },
            { "mix", "Mix" },
            { "trim", "Trim", " dB" },
            { "auto", "Auto Release" },
            { "mode", "Character" },
            { "warm", "Warm" },
            { "character", "Character" },
            { "limit", "Peak Limit" },
            { "schpf", "Sidechain HPF", " Hz" },
        };
        // The index is the program number a host sees: "Clean Vocal" is program 0 and "Peak
        // Catcher" program 9. Inserting a name in the middle shifts each number after it.
        row.programNames = { "Clean Vocal",
                             "Gentle Bus",
                             "Punchy Drums",
                             "Opto Bass",
                             "Transparent",
                             "Parallel Crush",
                             "Vocal Leveler",
                             "Master Glue",
                             "Upward Detail",
                             "Peak Catcher" };
        row.latencySamples = noLatency();
        row.tailSeconds = 0.0;
        row.hasSidechain = true;
        row.editorSize = std::make_pair (900, 570);
        return row;
    }

    // This row's latency is a constant of 5 samples, returned whatever rate is passed. The bypass
    // test therefore expects 5 silent samples before the input appears.
    ModuleExpectations quiroClip()
    {
        ModuleExpectations row;
        row.name = "QuiroClip";
        row.manufacturerCode = "Vkal";
        row.pluginCode = "QrCl";
        row.version = "1.0.0";
        row.parameters = {
            { "clip", "Clip", " dB" },
            { "ceiling", "Ceiling", " dB" },
            { "shape", "Character" },
            { "mix", "Mix" },
            { "output", "Output", " dB" },
        };
        row.programNames = { "Transparent Peak Control",
                             "Drum Bus",
                             "Kick Control",
                             "Snare Punch",
                             "Bass Control",
                             "Mix Bus Gentle",
                             "Mastering Light",
                             "Warm Clip",
                             "Dense Clip" };
        // The 4x half-band IIR oversampler's delay, rounded; it does not
        // depend on the sample rate.
        row.latencySamples = [] (double) { return 5; };
        row.tailSeconds = 0.0;
        row.hasSidechain = false;
        row.editorSize = std::make_pair (650, 420);
        return row;
    }

    // Alone among the rows in having a latency switch. Its tree also holds a "bypass" parameter of
    // its own, listed last, which is separate from the Bypass that JUCE appends after it.
    ModuleExpectations quiroDeEss()
    {
        ModuleExpectations row;
        row.name = "QuiroDeEss";
        // The manufacturer code isn't the same in all rows, though the tests expect one vendor
        // name throughout. Don't copy it from a neighbouring row without checking.
        row.manufacturerCode = "Vesk";
        row.pluginCode = "QrDs";
        row.version = "1.0.0";
        row.parameters = {
            { "threshold", "Threshold", " dB" },
            { "range", "Range", " dB" },
            { "low", "Low Frequency", " Hz" },
            { "high", "High Frequency", " Hz" },
            { "mode", "Processing Mode" },
            { "lookahead", "Lookahead" },
            { "audition", "Audition" },
            { "output", "Output", " dB" },
            { "bypass", "Bypass" },
        };
        row.programNames = { "Gentle Vocal",
                             "Natural De-Ess",
                             "Strong S Control",
                             "Bright Female Vocal",
                             "Bright Male Vocal",
                             "Harsh S Cleanup",
                             "Soft Vocal",
                             "Podcast Voice",
                             "High Frequency Control",
                             "Gentle Bus De-Ess" };
        // The look-ahead is off by default; on, it is 5 ms rounded to samples.
        row.latencySamples = noLatency();
        // latencySamples above stays the figure for the switch being off; this one applies when it
        // is on. std::round takes halves away from zero, so 44100 Hz gives 220.5 and then 221, and
        // truncating would be one sample short.
        row.latencySwitch = ModuleExpectations::LatencySwitch { "lookahead", [] (double rate) { return (int) std::round (rate * 0.005); } };
        row.tailSeconds = 0.0;
        row.hasSidechain = false;
        row.editorSize = std::make_pair (880, 570);
        return row;
    }

    // Generates the parameters in loops instead of listing them: 2 channels x 6 bands x 5 gives
    // 60, then 6 mono switches and 6 globals make 72. The host adds two more, so it shows 74.
    ModuleExpectations quiroEQ()
    {
        ModuleExpectations row;
        row.name = "QuiroEQ";
        row.manufacturerCode = "Vesk";
        row.pluginCode = "QrEq";
        row.version = "1.0.0";

        // Five parameters per band and channel, left then right, then six
        // mono switches and the globals.
        for (const char* channel : { "l", "r" })
        {
            // Bands run inside the channel loop, so all left bands come before the right ones.
            // Swapping the loops would keep the same parameters but break the index comparison:
            // "b1ron" is at index 30, after the 30 left entries.
            for (int n = 1; n <= 6; ++n)
            {
                const auto prefix = "b" + juce::String (n) + channel;
                const auto side = juce::String (channel) == "l" ? " Left" : " Right";
                // For band 1 on the left this yields the ID "b1lon" and the title "Band 1 Left
                // Enable". The four titles after it are the same for each band and channel, so
                // only the ID, built from the prefix, is unique.
                row.parameters.push_back ({ prefix + "on", "Band " + juce::String (n) + side + " Enable", {} });
                row.parameters.push_back ({ prefix + "type", "Band Type", {} });
                row.parameters.push_back ({ prefix + "freq", "Frequency", " Hz" });
                row.parameters.push_back ({ prefix + "gain", "Gain", " dB" });
                row.parameters.push_back ({ prefix + "q", "Q", {} });
            }
        }

        // These IDs carry no channel letter, as in "b1mono", since one switch serves both sides of
        // a band.
        for (int n = 1; n <= 6; ++n)
            row.parameters.push_back ({ "b" + juce::String (n) + "mono", "Band " + juce::String (n) + " Mono", {} });

        row.parameters.push_back ({ "output", "Output", " dB" });
        row.parameters.push_back ({ "bandcount", "Band Count", {} });
        row.parameters.push_back ({ "channel", "Channel", {} });
        row.parameters.push_back ({ "solo", "Band Solo", {} });
        row.parameters.push_back ({ "analyzer", "Analyzer", {} });
        row.parameters.push_back ({ "analyzermode", "Analyzer Mode", {} });

        row.programNames = { "Clean Vocal",
                             "Vocal Presence",
                             "Remove Mud",
                             "Air & Clarity",
                             "Telephone Cleanup",
                             "Kick Shape",
                             "Snare Presence",
                             "Drum Bus Cleanup",
                             "Acoustic Guitar",
                             "Electric Guitar Cleanup",
                             "Bass Definition",
                             "Piano Balance",
                             "Gentle Balance",
                             "Low-End Cleanup",
                             "High-End Polish" };
        row.latencySamples = noLatency();
        row.tailSeconds = 0.0;
        row.hasSidechain = false;
        row.editorSize = std::make_pair (980, 620);
        return row;
    }
    // This row's version differs from the other rows'. The tests compare it with the hosted
    // description and with each class the factory lists.
    ModuleExpectations quiroTamer()
    {
        ModuleExpectations row;
        row.name = "QuiroTamer";
        row.manufacturerCode = "Vkal";
        row.pluginCode = "Vdrl";
        row.version = "1.7.0";
        // The ID and the title may differ, as in "depth" shown as "Tamer" and "selectivity" shown
        // as "Sensitivity". The ID leads to the VST3 ParamID, the title is display text, and the
        // tests check both.
        row.parameters = {
            { "depth", "Tamer" },
            { "sharpness", "Sharpness" },
            { "selectivity", "Sensitivity" },
            { "attack", "Attack", " ms" },
            { "release", "Release", " ms" },
            { "low", "Low", " Hz" },
            { "high", "High", " Hz" },
            { "mix", "Mix" },
            { "output", "Output", " dB" },
            { "automakeup", "Auto Makeup" },
        };
        row.programNames = { "Gentle Balance",
                             "Vocal Harshness",
                             "Sibilance Tamer",
                             "Cymbal Control",
                             "Piano Balance",
                             "Guitar Fizz",
                             "Bass Resonance",
                             "Drum Bus Smooth",
                             "Mastering Light",
                             "External Sidechain" };
        row.latencySamples = noLatency();
        row.tailSeconds = 0.0;
        row.hasSidechain = true;
        row.editorSize = std::make_pair (860, 520);
        return row;
    }

    // Alone among the rows in having a tail. The eight seconds are a fixed figure that the tail
    // test expects at each rate it tries.
    ModuleExpectations quiroDelay()
    {
        ModuleExpectations row;
        row.name = "QuiroDelay";
        row.manufacturerCode = "Vkal";
        row.pluginCode = "QrDl";
        row.version = "1.0.0";
        row.parameters = {
            { "division", "Time" },
            { "syncmode", "Sync Mode" },
            { "freetime", "Free Time", " ms" },
            { "feedback", "Feedback" },
            { "lowcut", "Low Cut", " Hz" },
            { "highcut", "High Cut", " Hz" },
            { "mix", "Mix" },
            { "output", "Output", " dB" },
            { "pingpong", "Ping Pong" },
            { "analog", "Analog" },
            { "character", "Character" },
            { "sidechain", "Sidechain" },
            { "scthreshold", "Legacy Sidechain Threshold", " dB" },
            { "duck", "Duck Amount" },
        };
        row.programNames = { "Vocal Quarter",
                             "Vocal Eighth",
                             "Slap Vocal",
                             "Wide Vocal Echo",
                             "Dark Vocal Delay",
                             "Guitar Slap",
                             "Synth Echo",
                             "Short Ambience",
                             "Rhythmic Quarter",
                             "Ping Pong Space",
                             "Dark Repeats",
                             "Analog Echo",
                             "Long Throw" };
        row.latencySamples = noLatency();
        row.tailSeconds = 8.0;
        row.hasSidechain = true;
        row.editorSize = std::make_pair (820, 500);
        return row;
    }
} // namespace

// The returned reference and pointers to its rows stay valid until the program ends, so callers
// can keep them.
const std::vector<ModuleExpectations>& getModuleExpectations()
{
    // Built on the first call, which C++ makes thread-safe for a local static, and not during
    // static initialisation. A module's function has no effect until it is listed here.
    static const std::vector<ModuleExpectations> rows { quiroEQ(), quiroClip(), quiroTamer(), quiroDeEss(), quiroComp(), quiroDelay() };
    return rows;
}

// A linear search with an exact, case-sensitive match; the first hit would win if a name appeared
// twice.
const ModuleExpectations* findModuleExpectations (const juce::String& name)
{
    for (const auto& row : getModuleExpectations())
        if (row.name == name)
            return &row;

    return nullptr;
}
