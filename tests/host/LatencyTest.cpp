// The latency that reaches the host: the 12 ms look-ahead window while VOX
// runs with LEV Smooth on, else 0, announced only when it changes.

#include "TestSignal.h"
#include "support/host/PluginSession.h"

namespace
{
struct LatencyCase
{
    double sampleRate;
    int mode;
    bool smooth;
    int expected;
};

const LatencyCase latencyCases[] = {
    {44100.0, 0, true, 529},   {48000.0, 0, true, 576}, {96000.0, 0, true, 1152},
    {192000.0, 0, true, 2304}, {48000.0, 0, false, 0},  {48000.0, 1, true, 0},
    {48000.0, 2, true, 0},     {48000.0, 3, true, 0},   {22050.0, 0, true, 265},
};

class Latency : public PluginSession
{
protected:
    // Every test starts from a reported latency of 0, so that its first notice shows.
    void SetUp() override
    {
        PluginSession::SetUp();
        prepareWith(1, false, 48000.0);
        ASSERT_TRUE(waitForLatency(plugin(), 0));
    }

    // Restores a state with this mode and smooth switch, as a project load
    // does before playback, then prepares.
    void prepareWith(int mode, bool smooth, double sampleRate, int blockSize = 512)
    {
        plugin().releaseResources();
        restoreWithValues({{"mode", mode}, {"vox_smooth", smooth ? 1.0 : 0.0}});
        plugin().prepareToPlay(sampleRate, blockSize);
        kelto_host::pumpMessages(30);
    }

    // One block, then the latency that the plug-in reports right after it,
    // before the host has heard of any change.
    int processOneBlock(int samples = 512)
    {
        auto block = kelto_host::makeNoise(2, samples, 0.25f, 3);
        kelto_host::processInBlocks(plugin(), block, samples);
        const int reported = kelto_host::getProcessorLatency(plugin());
        kelto_host::pumpMessages(30);
        return reported;
    }
};
} // namespace

TEST_F(Latency, PrepareReportsTheWindowOnlyForSmoothVox)
{
    for (const auto& c : latencyCases)
    {
        prepareWith(c.mode, c.smooth, c.sampleRate);
        EXPECT_TRUE(waitForLatency(plugin(), c.expected))
            << c.sampleRate << " Hz, mode " << c.mode << ", smooth " << c.smooth << ": "
            << plugin().getLatencySamples();
    }
}

TEST_F(Latency, PreparingAgainWithTheSameValuesSendsNoSecondNotice)
{
    LatencyWatcher watcher(plugin());
    prepareWith(0, true, 44100.0, 512);
    ASSERT_TRUE(waitForLatency(plugin(), 529));
    EXPECT_EQ(watcher.notices, std::vector<int>{529});

    // Another block size forces the host to set the plug-in up again.
    plugin().releaseResources();
    plugin().prepareToPlay(44100.0, 256);
    kelto_host::pumpMessages(30);
    processOneBlock(256);

    EXPECT_EQ(watcher.notices, std::vector<int>{529});
    EXPECT_EQ(plugin().getLatencySamples(), 529);
}

TEST_F(Latency, LeavingVoxDropsToZeroAtTheNextBlock)
{
    prepareWith(0, true, 44100.0);
    ASSERT_TRUE(waitForLatency(plugin(), 529));

    LatencyWatcher watcher(plugin());
    setText("Compressor Mode", "VCA");
    EXPECT_EQ(processOneBlock(), 0);
    EXPECT_TRUE(waitForLatency(plugin(), 0));

    setText("Compressor Mode", "VOX");
    EXPECT_EQ(processOneBlock(), 529);
    EXPECT_TRUE(waitForLatency(plugin(), 529));

    EXPECT_EQ(watcher.notices, (std::vector<int>{0, 529}));
}

TEST_F(Latency, SmoothSwitchChangesItWithinOneBlock)
{
    prepareWith(0, false, 48000.0);
    ASSERT_TRUE(waitForLatency(plugin(), 0));

    setText("LEV Smooth", "On");
    EXPECT_EQ(processOneBlock(), 576);
    EXPECT_TRUE(waitForLatency(plugin(), 576));

    setText("LEV Smooth", "Off");
    EXPECT_EQ(processOneBlock(), 0);
    EXPECT_TRUE(waitForLatency(plugin(), 0));
}

TEST_F(Latency, UnchangedBlocksSendNothing)
{
    prepareWith(0, true, 48000.0);
    ASSERT_TRUE(waitForLatency(plugin(), 576));
    LatencyWatcher watcher(plugin());
    for (int i = 0; i < 8; ++i)
        processOneBlock();
    EXPECT_TRUE(watcher.notices.empty());
    EXPECT_EQ(plugin().getLatencySamples(), 576);
}
