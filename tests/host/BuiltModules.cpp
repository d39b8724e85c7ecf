/*
 * Pairs the plug-in bundles listed by the build with their rows of expectations. Bundles with a
 * row become the parameters of the per-module tests, and those without one make a test here fail,
 * so a new module cannot go untested unnoticed.
 */
#include "BuiltModules.h"

namespace
{
    struct BuiltBundle
    {
        const char* target;
        const char* binary;
    };

    const std::vector<BuiltBundle>& getBuiltBundles()
    {
        // The included list supplies the initialisers, each a target name and the path of its
        // binary.
        static const std::vector<BuiltBundle> bundles {
#include "QuiroBuiltBundles.inc"
        };
        return bundles;
    }
} // namespace

std::vector<TestedModule> getTestedModules()
{
    std::vector<TestedModule> modules;

    for (const auto& built : getBuiltBundles())
        if (const auto* row = findModuleExpectations (built.target))
            modules.push_back ({ row, juce::File (built.binary) });

    return modules;
}

juce::StringArray getBuiltModulesWithoutRow()
{
    juce::StringArray missing;

    for (const auto& built : getBuiltBundles())
        if (findModuleExpectations (built.target) == nullptr)
            missing.add (built.target);

    return missing;
}

std::string moduleTestName (const testing::TestParamInfo<TestedModule>& info)
{
    // Becomes part of a test name, so row names must be unique and free of spaces.
    return info.param.row->name.toStdString();
}

TEST (Bench, EveryBuiltModuleHasARowOfExpectations)
{
    EXPECT_TRUE (getBuiltModulesWithoutRow().isEmpty())
        << "add a row to ModuleExpectations.cpp for: " << getBuiltModulesWithoutRow().joinIntoString (", ");
}

TEST (Bench, EveryRowIsComplete)
{
    for (const auto& row : getModuleExpectations())
    {
        // fourCharCode() reads exactly four characters of each code.
        EXPECT_EQ (row.manufacturerCode.length(), 4) << row.name;
        EXPECT_EQ (row.pluginCode.length(), 4) << row.name;
        EXPECT_TRUE (static_cast<bool> (row.latencySamples)) << row.name;
        EXPECT_FALSE (row.parameters.empty()) << row.name;
    }
}
