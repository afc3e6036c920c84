#include "dsp/VoxLeveler.h"

#include <gtest/gtest.h>

TEST(LookAheadWindow, TwelveMillisecondsInWholeSamples)
{
    EXPECT_EQ(lookAheadWindowSamples(44100.0), 529);
    EXPECT_EQ(lookAheadWindowSamples(48000.0), 576);
    EXPECT_EQ(lookAheadWindowSamples(96000.0), 1152);
    EXPECT_EQ(lookAheadWindowSamples(192000.0), 2304);
    EXPECT_EQ(lookAheadWindowSamples(0.0), 576);
    EXPECT_EQ(lookAheadWindowSamples(std::nan("")), 576);
    EXPECT_EQ(lookAheadWindowSamples(10.0), 1);
}
