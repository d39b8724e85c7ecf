#include "ModuleExpectations.h"

namespace
{
    std::function<int (double)> noLatency()
    {
        return [] (double) { return 0; };
    }

    ModuleExpectations quiroComp()
    {
        ModuleExpectations row;
        row.name = "QuiroComp";
        row.manufacturerCode = "Vkal";
        row.pluginCode = "QrCp";
        row.version = "1.0.0";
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
        row.editorSize = std::nullopt; // generic editor until the real one lands (900 x 570)
        return row;
    }
} // namespace

const std::vector<ModuleExpectations>& getModuleExpectations()
{
    static const std::vector<ModuleExpectations> rows { quiroComp() };
    return rows;
}

const ModuleExpectations* findModuleExpectations (const juce::String& name)
{
    for (const auto& row : getModuleExpectations())
        if (row.name == name)
            return &row;

    return nullptr;
}
