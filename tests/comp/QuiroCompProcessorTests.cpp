#include "QuiroCompProcessor.h"

#include <gtest/gtest.h>

TEST (QuiroCompFrame, NameIsQuiroComp)
{
    QuiroCompProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("QuiroComp"));
}
