#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What a host must see of one module. Each module of the series adds one row
// to the table in ModuleExpectations.cpp; every host-level test runs over the
// rows of the modules present in the build.
struct ModuleExpectations
{
    struct Parameter
    {
        juce::String id;    // the tree's parameter ID, hashed into the VST3 ParamID
        juce::String name;  // the title the host shows
        juce::String label = {}; // the units the host shows next to the value, often empty
    };

    juce::String name;             // product name; the bundle is "<name>.vst3"
    juce::String manufacturerCode; // four ASCII characters
    juce::String pluginCode;       // four ASCII characters
    juce::String version;
    std::vector<Parameter> parameters; // in layout order, before JUCE's Bypass and Program
    juce::StringArray programNames;
    std::function<int (double sampleRate)> latencySamples; // at the default parameters

    // A switch parameter that changes the latency while the plug-in runs.
    struct LatencySwitch
    {
        juce::String parameterId;
        std::function<int (double sampleRate)> latencySamplesWhenOn;
    };
    std::optional<LatencySwitch> latencySwitch;

    double tailSeconds = 0.0;
    bool hasSidechain = false;
    // Fixed editor size; nullopt while the module still shows JUCE's generic editor.
    std::optional<std::pair<int, int>> editorSize;
};

const std::vector<ModuleExpectations>& getModuleExpectations();

// The row for a module name, or nullptr.
const ModuleExpectations* findModuleExpectations (const juce::String& name);
