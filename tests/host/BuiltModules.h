#pragma once

#include "ModuleExpectations.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// A module of this build that has a row of expectations.
struct TestedModule
{
    const ModuleExpectations* row = nullptr;
    juce::File binary; // <name>.vst3/Contents/<arch>-linux/<name>.so

    juce::File bundle() const { return binary.getParentDirectory().getParentDirectory().getParentDirectory(); }
};

// Every row whose module is a plugin target of this build.
std::vector<TestedModule> getTestedModules();

// Plugin targets of this build that have no row yet.
juce::StringArray getBuiltModulesWithoutRow();

std::string moduleTestName (const testing::TestParamInfo<TestedModule>& info);

inline void PrintTo (const TestedModule& module, std::ostream* os)
{
    *os << module.row->name;
}

// Base of every per-module test: fails at once, naming the path, when the
// module's bundle has not been built.
class ModuleTest : public testing::TestWithParam<TestedModule>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module().binary.existsAsFile())
            << module().row->name << " is a target of this build but its bundle is not built: "
            << module().binary.getFullPathName();
    }

    const TestedModule& module() const { return GetParam(); }
    const ModuleExpectations& row() const { return *GetParam().row; }
};

#define QUIRO_INSTANTIATE_FOR_EVERY_MODULE(suite) \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (suite); \
    INSTANTIATE_TEST_SUITE_P (Modules, suite, testing::ValuesIn (getTestedModules()), moduleTestName)
