#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// A linear ramp that behaves like juce::SmoothedValue<float> (a new target
// restarts the full ramp from the current value; a target within float
// rounding of the current one is ignored), with its state open so that a
// per-sample loop can keep it in registers. The step is found with one
// multiply by the precomputed reciprocal of the ramp length instead of a
// division, which differs from the division by less than a rounding step.
struct LinearRamp
{
    void reset (double sampleRate, double rampLengthSeconds) noexcept
    {
        steps = static_cast<int> (std::floor (rampLengthSeconds * sampleRate));
        inverseSteps = steps > 0 ? 1.0f / static_cast<float> (steps) : 0.0f;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    // For finite values this is juce::approximatelyEqual.
    static bool approximatelyEqual (float a, float b) noexcept
    {
        const float difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    void setTargetValue (float value) noexcept
    {
        if (approximatelyEqual (value, target))
            return;

        if (steps <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = steps;
        step = (target - current) * inverseSteps;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    void skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return;
        }
        current += step * static_cast<float> (numSamples);
        countdown -= numSamples;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    float current = 0.0f, target = 0.0f, step = 0.0f, inverseSteps = 0.0f;
    int countdown = 0, steps = 0;
};
