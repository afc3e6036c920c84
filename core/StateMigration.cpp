#include "core/StateMigration.h"

#include "core/ParameterDescription.h"
#include "core/ParameterTree.h"

namespace
{
// A per-mode parameter that older states lack, and the shared id whose value
// seeds it; a target without a source, or whose source is missing too, takes
// its default.
struct MigrationRow
{
    Param::Index target;
    int source; // a Param index, or -1
};

// Order matters: appended children follow this order in later saves.
constexpr MigrationRow migrationRows[] = {
    {Param::voxSmooth, -1},
    {Param::fetMix, Param::mix},
    {Param::optoMix, Param::mix},
    {Param::fetSidechainHp, Param::sidechainHp},
    {Param::optoSidechainHp, Param::sidechainHp},
    {Param::fetOutputTrim, Param::outputTrim},
    {Param::fetStereoLink, Param::stereoLink},
    {Param::vcaOutputTrim, Param::outputTrim},
    {Param::vcaStereoLink, Param::stereoLink},
    {Param::optoOutputTrim, Param::outputTrim},
    {Param::optoStereoLink, Param::stereoLink},
};

using namespace ParameterTree;

// Older states are matched by id over children of any type.
juce::ValueTree findChildWithId(const juce::ValueTree& tree, const char* id)
{
    const juce::String wanted(id);
    for (auto child : tree)
        if (child.getProperty(idProperty).toString() == wanted)
            return child;
    return {};
}
} // namespace

juce::ValueTree migrateLegacyState(juce::ValueTree tree)
{
    for (const auto& row : migrationRows)
    {
        const auto& target = describe(row.target);
        if (findChildWithId(tree, target.id).isValid())
            continue;

        juce::var value((double)target.defaultValue);
        if (row.source >= 0)
            if (auto source = findChildWithId(tree, describe((Param::Index)row.source).id);
                source.hasProperty(valueProperty))
                value = source.getProperty(valueProperty);

        juce::ValueTree child(paramType);
        child.setProperty(idProperty, juce::String(target.id), nullptr);
        child.setProperty(valueProperty, value, nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}
