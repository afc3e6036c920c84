/*
 * Checks the binding between each mode's settings struct and its parameters, in both directions.
 * Walking the binding with a recording visitor yields the parameters and their write places, which
 * are compared with the parameter description and searched for duplicates. Other tests feed
 * made-up values through the reader, and send settings through the ordered writer and back. No
 * processor is needed, since plain lambdas stand in for the parameter store.
 */
#include "core/ModeParameters.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{
struct Visited
{
    std::vector<Param::Index> parameters;
    std::vector<int> presetPlaces, recordPlaces;
};

// The settings object exists just to be walked: the visitor ignores the field and notes the index
// and places, so the three lists stay parallel.
template <typename Settings> Visited visitAll()
{
    Visited v;
    Settings s;
    forEachModeParameter(s,
                         [&](Param::Index index, auto&, WriteOrder order)
                         {
                             v.parameters.push_back(index);
                             v.presetPlaces.push_back(order.preset);
                             v.recordPlaces.push_back(order.record);
                         });
    return v;
}

// Maps a run-time mode number to a settings type. Any number without its own case ends up as
// OptoSettings, so callers must stay below numModes.
Visited visitMode(int mode)
{
    switch (mode)
    {
        case voxMode:
            return visitAll<VoxSettings>();
        case vcaMode:
            return visitAll<VcaSettings>();
        case fetMode:
            return visitAll<FetSettings>();
        default:
            return visitAll<OptoSettings>();
    }
}

std::set<int> asSet(const std::vector<int>& v)
{
    return {v.begin(), v.end()};
}
} // namespace

TEST(ModeParameters, EachModeReadsExactlyTheSoundParametersThatTheDescriptionGivesIt)
{
    for (int mode = 0; mode < numModes; ++mode)
    {
        std::set<int> described;
        // The group test matters: in_out_link belongs to the FET mode but to the editor group, so
        // no settings struct may bind it.
        for (const auto& d : parameterDescriptions)
            if (d.group == ParameterGroup::sound && d.mode == mode)
                described.insert(d.index);

        const auto visited = visitMode(mode);
        const std::vector<int> indices(visited.parameters.begin(), visited.parameters.end());
        // Compares sizes before duplicates vanish in the set; the next check alone would miss a
        // parameter bound twice.
        EXPECT_EQ(indices.size(), asSet(indices).size()) << "a parameter is bound twice in mode " << mode;
        EXPECT_EQ(asSet(indices), described) << "mode " << mode;
    }
}

TEST(ModeParameters, NoParameterFeedsTwoModes)
{
    // Remembers the first mode seen for each parameter; emplace reports false when the index is
    // already there.
    std::map<int, int> modeOf;
    for (int mode = 0; mode < numModes; ++mode)
        for (auto index : visitMode(mode).parameters)
            EXPECT_TRUE(modeOf.emplace(index, mode).second) << describe(index).id;
}

TEST(ModeParameters, WritePlacesOfEachModeAreDistinct)
{
    for (int mode = 0; mode < numModes; ++mode)
    {
        // Places need to differ only within one mode. Equal places would run in the order they
        // were added, leaving the sequence to chance edits of the binding.
        const auto v = visitMode(mode);
        EXPECT_EQ(asSet(v.presetPlaces).size(), v.presetPlaces.size()) << "mode " << mode;
        EXPECT_EQ(asSet(v.recordPlaces).size(), v.recordPlaces.size()) << "mode " << mode;
    }
}

TEST(ModeParameters, ReadingConvertsChoicesAndTogglesLikeTheAudioPath)
{
    struct Case
    {
        float fetRatio;
        int expectedIndex;
        float optoLimit;
        bool expectedLimit;
    };
    // The ratio is rounded and then kept within 0 to 4: 3.6 gives 4, 0.5 gives 1, 7 gives 4 and -1
    // gives 0. The toggle is on from 0.5 upwards, so 0.49 is off.
    for (const auto& c : {Case{3.6f, 4, 0.5f, true}, Case{2.4f, 2, 0.49f, false}, Case{7.0f, 4, 1.0f, true},
                          Case{-1.0f, 0, 0.0f, false}, Case{0.5f, 1, -3.0f, false}})
    {
        auto value = [&](Param::Index index)
        {
            return index == Param::fetRatio ? c.fetRatio : index == Param::optoIsLimit ? c.optoLimit : 1.0f;
        };
        EXPECT_EQ(readModeSettings<FetSettings>(value).ratioIndex, c.expectedIndex) << c.fetRatio;
        EXPECT_EQ(readModeSettings<OptoSettings>(value).limitMode, c.expectedLimit) << c.optoLimit;
    }
}

TEST(ModeParameters, FieldsWithoutAParameterKeepTheirDefaults)
{
    // Both lambdas capture by value, because the inner one outlives the call that creates it.
    auto everythingAt = [](float v)
    {
        return [v](Param::Index)
        {
            return v;
        };
    };
    // Every parameter reads as 1, so a sidechainEnabled bound by mistake would turn true;
    // thresholdDb shows that reading did take place.
    auto vca = readModeSettings<VcaSettings>(everythingAt(1.0f));
    EXPECT_FALSE(vca.sidechainEnabled);
    EXPECT_EQ(vca.thresholdDb, 1.0f);
    auto fet = readModeSettings<FetSettings>(everythingAt(1.0f));
    EXPECT_FALSE(fet.sidechainEnabled);
    EXPECT_EQ(fet.headroomDb, 1.0f);
    auto opto = readModeSettings<OptoSettings>(everythingAt(1.0f));
    EXPECT_FALSE(opto.sidechainEnabled);
}

// What is written for a settings value reads back as the same value: a field
// bound to the wrong kind of parameter, or left out of the writes, shows here.
TEST(ModeParameters, WrittenSettingsReadBackUnchanged)
{
    VoxSettings vox{-41.0f, -9.5f, -2.5f, 80.0f, true};
    VcaSettings vca{-21.0f, 3.5f, 12.0f, 340.0f, 2.5f, -1.5f, 70.0f, 40.0f, 120.0f, false};
    FetSettings fet{31.0f, 3, 4.5f, 6.5f, 27.0f, 1.5f, 12.0f, 65.0f, 35.0f, 95.0f, false};
    OptoSettings opto{61.0f, true, 45.5f, -2.0f, 55.0f, 25.0f, 140.0f, false};

    auto roundTrip = [](const auto& settings)
    {
        std::map<int, float> values;
        OrderedWrites writes;
        writes.addSettings(settings, &WriteOrder::record);
        writes.run([&](Param::Index index, float value) { values[index] = value; });
        using S = std::decay_t<decltype(settings)>;
        // at() throws for an index that was never written, so a field that is read but left out of
        // the writes fails the test.
        return readModeSettings<S>([&](Param::Index index) { return values.at(index); });
    };
    EXPECT_EQ(roundTrip(vox), vox);
    EXPECT_EQ(roundTrip(vca), vca);
    EXPECT_EQ(roundTrip(fet), fet);
    EXPECT_EQ(roundTrip(opto), opto);
}

TEST(OrderedWrites, RunsByPlaceAndKeepsTheOrderOfEqualPlaces)
{
    // Added with places 5, 0, 5 and -2, the writes run as -2, 0, 5, 5, with knee before mix
    // because it was added first.
    OrderedWrites writes;
    writes.add(5, Param::knee, 1.0f);
    writes.add(0, Param::vcaThreshold, 2.0f);
    writes.add(5, Param::mix, 3.0f);
    writes.add(-2, Param::ratio, 4.0f);

    std::vector<std::pair<Param::Index, float>> order;
    writes.run([&](Param::Index index, float value) { order.emplace_back(index, value); });
    const std::vector<std::pair<Param::Index, float>> expected{
        {Param::ratio, 4.0f}, {Param::vcaThreshold, 2.0f}, {Param::knee, 1.0f}, {Param::mix, 3.0f}};
    EXPECT_EQ(order, expected);
}
