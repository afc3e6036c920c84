#include "core/StateMigration.h"

#include "core/ParameterTree.h"

namespace
{
struct MigrationRow
{
    const char* target;
    const char* source; // nullptr: always the default
    double defaultValue;
};

// Order matters: appended children follow this order in later saves.
constexpr MigrationRow migrationRows[] = {
    {"vox_smooth", nullptr, 0.0},
    {"fet_mix", "mix", 100.0},
    {"opto_mix", "mix", 100.0},
    {"fet_sidechain_hp", "sidechain_hp", 60.0},
    {"opto_sidechain_hp", "sidechain_hp", 60.0},
    {"fet_output_trim", "output_trim", 0.0},
    {"fet_stereo_link", "stereo_link", 100.0},
    {"vca_output_trim", "output_trim", 0.0},
    {"vca_stereo_link", "stereo_link", 100.0},
    {"opto_output_trim", "output_trim", 0.0},
    {"opto_stereo_link", "stereo_link", 100.0},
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
        if (findChildWithId(tree, row.target).isValid())
            continue;

        juce::var value(row.defaultValue);
        if (row.source != nullptr)
            if (auto source = findChildWithId(tree, row.source); source.hasProperty(valueProperty))
                value = source.getProperty(valueProperty);

        juce::ValueTree child(paramType);
        child.setProperty(idProperty, juce::String(row.target), nullptr);
        child.setProperty(valueProperty, value, nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}
