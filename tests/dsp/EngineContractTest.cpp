// The contract that every engine and the leveler meet, as one typed suite:
// prepare takes only usable rates, empty buffers change nothing, channels past
// the second pass untouched, silence stays silent and leaves no denormals,
// output stays finite under noise and parameter jumps, reset clears the state
// so that a run repeats a fresh engine's, and process allocates nothing.
// Each engine contributes a traits struct: its loud settings, random settings
// for the jumps, and the state that must stay normal and that reset clears.

#include "dsp/EngineSettings.h"
#include "support/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace dsp_engines;

namespace
{
// Any finite value passes a comparison with this, so an engine that uses it is still held to the
// separate finiteness checks.
constexpr float unbounded = std::numeric_limits<float>::infinity();

// The traits structs are never instantiated. The suite reaches an engine through these static
// members alone, so a new engine needs the same set under the same names, plus an entry in
// AllEngines.
struct VcaTraits
{
    using Engine = VcaEngine;
    using Settings = VcaSettings;
    static constexpr const char* name = "VcaEngine";
    // The reduction that one second of bursts at the loud() settings must exceed before the decay
    // into silence is judged.
    static constexpr float loudReductionDb = 10.0f;
    static constexpr float outputBound = 200.0f;
    static constexpr float maxReductionDb = unbounded;

    // A low threshold and a two-second release leave a large reduction that takes long to fall,
    // which is the hard case for the silence test.
    static Settings loud()
    {
        Settings s;
        s.thresholdDb = -60.0f;
        s.releaseMs = 2000.0f;
        return s;
    }
    // The values are positional and must follow the field order of the settings struct; reordering
    // fields of the same type would compile and feed wrong ranges. Braced lists evaluate from left
    // to right, so the draws come in a fixed order and a failing run can be repeated.
    static Settings random(juce::Random& r)
    {
        return {
            -60.0f + 60.0f * r.nextFloat(), 1.0f + 19.0f * r.nextFloat(),   0.01f + 300.0f * r.nextFloat(),
            1.0f + 1999.0f * r.nextFloat(), -24.0f + 48.0f * r.nextFloat(), -18.0f + 36.0f * r.nextFloat(),
            100.0f * r.nextFloat(),         100.0f * r.nextFloat(),         1000.0f * r.nextFloat()};
    }
    // Gathers what process carries from one call to the next. A new state field must be added here
    // too, or neither the reset test nor the empty-buffer test will look at it.
    static std::vector<double> state(const Engine& e)
    {
        std::vector<double> s;
        for (int c = 0; c < 2; ++c)
            s.insert(s.end(), {e.meanSquare[c], e.fastEnvelopeDb[c], e.slowEnvelopeDb[c], e.filterZ1[c],
                               e.filterZ2[c]});
        return s;
    }
    static void process(Engine& e, juce::AudioBuffer<float>& b) { e.process(b); }
    static float reduction(const Engine& e) { return e.getGainReductionDb(); }
};

struct FetTraits
{
    using Engine = FetEngine;
    using Settings = FetSettings;
    static constexpr const char* name = "FetEngine";
    static constexpr float loudReductionDb = 10.0f;
    // The noise peaks at 1; the input dial adds up to 30 dB, the output dial up to 24 and the trim
    // up to 18. That is 72 dB, a factor of about 3981, which stays under this bound even without
    // any reduction.
    static constexpr float outputBound = 1e4f;
    // The gain computer caps the reduction at exactly this value, so the check against it allows
    // equality.
    static constexpr float maxReductionDb = 60.0f;

    static Settings loud()
    {
        Settings s;
        // Dial 40 is 22 dB of gain ahead of the detector, which drives the default threshold hard.
        s.inputDial = 40.0f;
        return s;
    }
    static Settings random(juce::Random& r)
    {
        // nextInt(5) yields 0 to 4, the valid ratio indices, and both time dials span 1 to 7.
        return {48.0f * r.nextFloat(),        r.nextInt(5),           1.0f + 6.0f * r.nextFloat(),
                1.0f + 6.0f * r.nextFloat(),  48.0f * r.nextFloat(),  -18.0f + 36.0f * r.nextFloat(),
                4.0f + 24.0f * r.nextFloat(), 100.0f * r.nextFloat(), 100.0f * r.nextFloat(),
                1000.0f * r.nextFloat()};
    }
    static std::vector<double> state(const Engine& e)
    {
        std::vector<double> s;
        for (int c = 0; c < 2; ++c)
            s.insert(s.end(), {e.channelGainReductionDb[c], e.filterZ1[c], e.filterZ2[c]});
        return s;
    }
    static void process(Engine& e, juce::AudioBuffer<float>& b) { e.process(b); }
    static float reduction(const Engine& e) { return e.getGainReductionDb(); }
};

struct OptoTraits
{
    using Engine = OptoEngine;
    using Settings = OptoSettings;
    static constexpr const char* name = "OptoEngine";
    static constexpr float loudReductionDb = 10.0f;
    // For this engine the jump test checks that the output is finite but sets no limit on its
    // size.
    static constexpr float outputBound = unbounded;
    static constexpr float maxReductionDb = 60.0f;

    static Settings loud() { return {100.0f, true, 100.0f, 18.0f}; }
    static Settings random(juce::Random& r)
    {
        return {r.nextFloat() * 100.0f,        r.nextBool(),           r.nextFloat() * 100.0f,
                r.nextFloat() * 36.0f - 18.0f, r.nextFloat() * 100.0f, r.nextFloat() * 100.0f,
                r.nextFloat() * 1000.0f};
    }
    static std::vector<double> state(const Engine& e)
    {
        std::vector<double> s;
        // Includes the fed-back sample and the previous input and output values. Left over after a
        // reset, they would make the next run differ from a fresh engine's.
        for (int c = 0; c < 2; ++c)
            s.insert(s.end(),
                     {e.feedbackSample[c], e.filterZ1[c], e.filterZ2[c], e.meanSquare[c], e.fastEnvelopeDb[c],
                      e.slowEnvelopeDb[c], e.channelGainReductionDb[c], e.dcPrevInput[c], e.dcPrevOutput[c]});
        return s;
    }
    static void process(Engine& e, juce::AudioBuffer<float>& b) { e.process(b); }
    static float reduction(const Engine& e) { return e.getGainReductionDb(); }
};

struct CleanTraits
{
    using Engine = CleanEngine;
    using Settings = CleanSettings;
    static constexpr const char* name = "CleanEngine";
    // The limit is low because loud() keeps the default settings.
    static constexpr float loudReductionDb = 1.0f;
    static constexpr float outputBound = 1e4f;
    static constexpr float maxReductionDb = unbounded;

    static Settings loud() { return {}; }
    static Settings random(juce::Random& r)
    {
        return {-60.0f + 60.0f * r.nextFloat(), 1.0f + 19.0f * r.nextFloat(),
                24.0f * r.nextFloat(),          0.01f + 300.0f * r.nextFloat(),
                1.0f + 1999.0f * r.nextFloat(), -24.0f + 48.0f * r.nextFloat(),
                -18.0f + 36.0f * r.nextFloat(), 100.0f * r.nextFloat(),
                100.0f * r.nextFloat(),         1000.0f * r.nextFloat()};
    }
    static std::vector<double> state(const Engine& e)
    {
        std::vector<double> s;
        for (int c = 0; c < 2; ++c)
            s.insert(s.end(), {e.envelopeDb[c], e.filterZ1[c], e.filterZ2[c]});
        return s;
    }
    static void process(Engine& e, juce::AudioBuffer<float>& b) { e.process(b); }
    static float reduction(const Engine& e) { return e.getGainReductionDb(); }
};

struct VoxTraits
{
    using Engine = VoxLeveler;
    using Settings = VoxSettings;
    static constexpr const char* name = "VoxLeveler";
    static constexpr float loudReductionDb = 1.0f;
    static constexpr float outputBound = 1.0f; // the safety limiter's ceiling
    static constexpr float maxReductionDb = unbounded;

    // Positional like random(), so this list depends on the field order of VoxSettings as well.
    static Settings loud() { return {-80.0f, -36.0f, 0.0f, 100.0f, false}; }
    static Settings random(juce::Random& r)
    {
        return {-80.0f + 80.0f * r.nextFloat(), -36.0f * r.nextFloat(), -36.0f * r.nextFloat(),
                100.0f * r.nextFloat(), r.nextBool()};
    }
    static std::vector<double> state(const Engine& e)
    {
        // The three reductions are shared by both channels, while the mean squares are kept per
        // channel.
        std::vector<double> s{e.gateReductionDb, e.fastReductionDb, e.slowReductionDb};
        for (int c = 0; c < 2; ++c)
            s.insert(s.end(), {e.inputMeanSquare[c], e.gatedMeanSquare[c]});
        return s;
    }
    // VoxLeveler's process takes a second argument, which the whole suite leaves at false; the
    // wrapper gives it the same call shape as the other engines.
    static void process(Engine& e, juce::AudioBuffer<float>& b) { e.process(b, false); }
    static float reduction(const Engine& e) { return e.totalReductionDb.load(); }
};

// Tone and noise bursts, 50 ms each at a level between -30 and 0 dBFS on the left.
juce::AudioBuffer<float> bursts(int samples, int seed = 3)
{
    juce::AudioBuffer<float> b(2, samples);
    // The level and the noise draw from one generator, so the same seed and length give the same
    // buffer, sample for sample.
    juce::Random random(seed);
    float level = 0.0f;
    for (int i = 0; i < samples; ++i)
    {
        // True at i = 0 as well, so the initial level of 0 is never heard. 2400 samples are 50 ms
        // at 48 kHz.
        if (i % 2400 == 0)
            level = std::pow(10.0f, (-30.0f + 30.0f * random.nextFloat()) / 20.0f);
        const float tone = (float)std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0);
        // The right channel quieter, so that the stereo link matters.
        for (int c = 0; c < 2; ++c)
            b.setSample(c, i,
                        (c == 0 ? level : 0.4f * level) *
                            (0.7f * tone + 0.3f * (2.0f * random.nextFloat() - 1.0f)));
    }
    return b;
}

// Traits cannot be deduced from the arguments, so callers must name it.
template <typename Traits>
void runInSlices(typename Traits::Engine& e, juce::AudioBuffer<float>& b, int slice)
{
    for (int start = 0; start < b.getNumSamples(); start += slice)
    {
        const int n = std::min(slice, b.getNumSamples() - start);
        // Needs a buffer of exactly two channels: both pointers are fetched, and the view takes
        // its channel count from b. Output lands in b itself.
        float* pointers[2] = {b.getWritePointer(0, start), b.getWritePointer(1, start)};
        juce::AudioBuffer<float> view(pointers, b.getNumChannels(), n);
        Traits::process(e, view);
    }
}

bool isNormalOrZero(double x)
{
    return x == 0.0 || std::fpclassify(x) == FP_NORMAL;
}

// Compares bits rather than values, so even 0.0 and -0.0 count as different. The loop takes its
// size from a, so b must have at least as many channels and samples.
bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c),
                        sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

// Settings are loaded before prepare, so that an engine which smooths its controls can start at
// the loaded values instead of gliding towards them. Handing back a pointer means the engine type
// need not be movable.
template <typename Traits> std::unique_ptr<typename Traits::Engine> makeEngine(double rate = 48000.0)
{
    auto engine = std::make_unique<typename Traits::Engine>();
    loadSettings(*engine, Traits::loud());
    engine->prepare({rate, 512, 2});
    return engine;
}

template <typename Traits> class EngineContract : public ::testing::Test
{
};

// GoogleTest calls GetName with each type and its index, and puts the engine's name in the test
// name instead of a bare number.
struct TraitsNames
{
    template <typename T> static std::string GetName(int) { return T::name; }
};

using AllEngines = ::testing::Types<VcaTraits, FetTraits, OptoTraits, CleanTraits, VoxTraits>;
// The type list goes in through an alias because the commas in it would otherwise split the
// macro's arguments.
TYPED_TEST_SUITE(EngineContract, AllEngines, TraitsNames);
} // namespace

TYPED_TEST(EngineContract, PrepareTakesPositiveRatesOnly)
{
    typename TypeParam::Engine engine;
    // NaN belongs in the list because every ordered comparison with it is false: a check written
    // as rate <= 0 would let it through.
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()})
    {
        engine.prepare({rate, 512, 2});
        EXPECT_EQ(engine.sampleRate, 48000.0) << rate;
    }
    // A valid rate must still be accepted after the refusals.
    engine.prepare({96000.0, 64, 1});
    EXPECT_EQ(engine.sampleRate, 96000.0);
}

TYPED_TEST(EngineContract, EmptyBuffersChangeNothingAndChannelsPastTheSecondPassUntouched)
{
    auto engine = makeEngine<TypeParam>();
    auto loud = bursts(4800);
    // Loud input first moves the state away from zero; on a fresh engine "unchanged" would prove
    // little.
    runInSlices<TypeParam>(*engine, loud, 512);
    const float reading = TypeParam::reduction(*engine);
    const auto state = TypeParam::state(*engine);

    // Two ways to be empty: no channels at all, and channels without samples. The second is the
    // one where a reading taken after the last sample could go wrong.
    juce::AudioBuffer<float> none(0, 512), empty(2, 0);
    TypeParam::process(*engine, none);
    TypeParam::process(*engine, empty);
    EXPECT_EQ(TypeParam::reduction(*engine), reading);
    EXPECT_EQ(TypeParam::state(*engine), state);

    juce::AudioBuffer<float> wide(3, 256);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            wide.setSample(c, i, 0.9f);
    TypeParam::process(*engine, wide);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(wide.getSample(2, i), 0.9f);
    // Shows that the call did work on the first two channels, so the untouched third is not the
    // result of skipping the whole buffer.
    EXPECT_NE(wide.getSample(1, 255), 0.9f);
}

TYPED_TEST(EngineContract, SilenceStaysSilentAndAfterALoudPassageLeavesNoDenormals)
{
    auto engine = makeEngine<TypeParam>();
    juce::AudioBuffer<float> silence(2, 512);
    for (int k = 0; k < 20; ++k)
    {
        // Processing is in place, so the buffer has to be cleared before each call to be silent
        // input again.
        silence.clear();
        TypeParam::process(*engine, silence);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(silence.getSample(c, i), 0.0f);
    }

    auto loud = bursts(48000);
    runInSlices<TypeParam>(*engine, loud, 512);
    // Without a large reduction here, the decay below would have nothing to show.
    ASSERT_GT(TypeParam::reduction(*engine), TypeParam::loudReductionDb);

    // A minute of silence in slices, without the bank's denormal flushing.
    for (int k = 0; k < 48000 * 60 / 512; ++k)
    {
        silence.clear();
        TypeParam::process(*engine, silence);
    }
    EXPECT_LT(TypeParam::reduction(*engine), 1e-6f);
    for (double x : TypeParam::state(*engine))
        EXPECT_TRUE(isNormalOrZero(x)) << x;
    // The buffer still holds the output of the last call, after the long decay.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(silence.getSample(c, i), 0.0f);
}

TYPED_TEST(EngineContract, StaysFiniteUnderNoiseAndParameterJumps)
{
    auto engine = makeEngine<TypeParam>(44100.0);
    juce::Random random(5);
    juce::AudioBuffer<float> b(2, 512);
    for (int k = 0; k < 2000; ++k)
    {
        // Settings change every third block with no reset between, so old state meets new
        // parameters. The 2000 blocks give 667 random sets.
        if (k % 3 == 0)
            loadSettings(*engine, TypeParam::random(random));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                b.setSample(c, i, k % 50 < 40 ? random.nextFloat() * 2.0f - 1.0f : 0.0f);
        TypeParam::process(*engine, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(b.getSample(c, i)) &&
                            std::abs(b.getSample(c, i)) < TypeParam::outputBound)
                    << k << " " << b.getSample(c, i);
        const float reduction = TypeParam::reduction(*engine);
        ASSERT_TRUE(std::isfinite(reduction));
        ASSERT_GE(reduction, 0.0f);
        ASSERT_LE(reduction, TypeParam::maxReductionDb);
    }
}

TYPED_TEST(EngineContract, ResetClearsTheStateAndARunRepeatsAFreshEngine)
{
    const auto input = bursts(20000, 11);
    auto used = makeEngine<TypeParam>();
    auto fresh = makeEngine<TypeParam>();
    // The warm-up gets its own copy, since the engine overwrites its input and the original is
    // needed twice more.
    auto warmup = input;
    runInSlices<TypeParam>(*used, warmup, 333);
    ASSERT_GT(TypeParam::reduction(*used), 0.0f);

    used->reset();
    EXPECT_EQ(TypeParam::reduction(*used), 0.0f);
    for (double x : TypeParam::state(*used))
        EXPECT_EQ(x, 0.0);

    auto a = input, b = input;
    // Both runs use the same slices, so slicing cannot explain a difference. 333 does not divide
    // 20000, which leaves a last slice of 20 samples.
    runInSlices<TypeParam>(*used, a, 333);
    runInSlices<TypeParam>(*fresh, b, 333);
    EXPECT_TRUE(identical(a, b));
}

TYPED_TEST(EngineContract, ProcessAllocatesNothing)
{
    auto engine = makeEngine<TypeParam>();
    auto stereo = bursts(512);
    juce::AudioBuffer<float> mono(1, 512);
    mono.copyFrom(0, 0, stereo, 0, 0, 512);
    // Created after the engine and both buffers, so that their own allocations are not counted.
    const ScopedAllocationCounter counter;
    for (int k = 0; k < 20; ++k)
    {
        // Switching between two channels and one on the same engine also catches an allocation
        // made when the channel count changes.
        TypeParam::process(*engine, stereo);
        TypeParam::process(*engine, mono);
    }
    EXPECT_EQ(counter.count(), 0u);
}
