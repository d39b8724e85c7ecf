#pragma once

// A module's parameters checked against its table: what a host sees of each
// one and where a fresh processor leaves it; and all their values at once.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace parametertest
{
// One parameter as a host sees it, in the layout's order.
struct ParameterDefinition
{
    const char* id;
    const char* name;
    float start, end, interval, skew;
    const char* label;
    float defaultValue;
};

// Every parameter's normalised value, in the layout's order.
inline std::vector<float> allValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Every parameter is ranged and matches its row in order: ID, version hint 1,
// name, label, range without a symmetric skew, the declared default, and a
// fresh processor's value in the tree.
template <typename Processor, std::size_t numParameters>
void expectParametersMatch (Processor& processor, const ParameterDefinition (&table)[numParameters])
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), static_cast<int> (numParameters));

    for (std::size_t i = 0; i < numParameters; ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), juce::String (row.id));
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), juce::String (row.name));
        EXPECT_EQ (parameter->getLabel(), juce::String (row.label));

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}
} // namespace parametertest
