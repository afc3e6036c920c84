#include "core/DryPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

TEST(DryPath, LongBlockContinuesTheDelayedStreamOfEarlierBlocks)
{
    // Blocks of every size around the ring's length are recorded (non-finite
    // samples as 0); a block above the capacity then leaves as the whole stream
    // delayed by the latency, its first samples from the earlier blocks.
    constexpr int window = 576, latency = 576;
    DryPath dry;
    dry.prepare(512, window);
    std::vector<float> stream[2];

    int counter = 0;
    auto fill = [&](juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i, ++counter)
            for (int c = 0; c < 2; ++c)
            {
                float x = (float)(counter * 2 + c + 1);
                if (counter % 97 == 5)
                    x = c == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                block.setSample(c, i, x);
                stream[c].push_back(std::isfinite(x) ? x : 0.0f);
            }
    };

    for (int size : {100, 577, 1000, 1, 576, 578, 4000})
    {
        juce::AudioBuffer<float> block(2, size);
        fill(block);
        const juce::AudioBuffer<float> before(block);
        ASSERT_TRUE(dry.process(block, 2, latency));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(std::memcmp(block.getReadPointer(c) + i, before.getReadPointer(c) + i, sizeof(float)), 0);
    }

    const int earlier = (int)stream[0].size();
    juce::AudioBuffer<float> longBlock(2, dry.getCapacity() + 1);
    fill(longBlock);
    ASSERT_FALSE(dry.process(longBlock, 2, latency));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < longBlock.getNumSamples(); i += i < 2 * window ? 1 : 331)
            ASSERT_EQ(longBlock.getSample(c, i), stream[c][(size_t)(earlier + i - latency)]) << c << " " << i;
}
