/*
 * Builds the page's JSON values by filling a DynamicObject through a plain pointer while a var
 * owns it. The parameter ids and the ready-made property names run in parallel, so one index means
 * the same parameter in the values and in the schema. Values leave here in real units, but "dirty"
 * compares normalised ones: a capture taken now against the baseline passed in by the editor. That
 * baseline has to come from captureParameterValues too, or order and length would not match.
 */
#include "editor/StateObject.h"

#include "core/FactoryPresets.h"
#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"
#include "core/UserPresets.h"
#include "editor/PageParameters.h"

namespace
{
namespace Key
{
// Made once, like the page keys below, so that building the state needs no pool lookup for the
// fixed names.
const juce::Identifier values{"values"}, ui{"ui"}, listen{"listen"}, preset{"preset"}, dirty{"dirty"},
    canUndo{"canUndo"}, canRedo{"canRedo"}, ab{"ab"};
const juce::Identifier min{"min"}, max{"max"}, step{"step"}, skew{"skew"}, initial{"initial"},
    choices{"choices"};
const juce::Identifier id{"id"}, name{"name"}, mode{"mode"}, user{"user"};
} // namespace Key

// One property name per page id, made once: building an Identifier looks the
// text up in JUCE's string pool, and the state object is built 30 times a second.
const std::vector<juce::Identifier>& pageKeys()
{
    // The lambda runs on the first call only. Its order is that of getParameterIds, which the
    // lookups by index in buildValues and buildParameterSchema rely on.
    static const std::vector<juce::Identifier> keys = []
    {
        std::vector<juce::Identifier> made;
        for (const auto& id : getParameterIds())
            made.emplace_back(id);
        return made;
    }();
    return keys;
}

juce::var newObject()
{
    // The object is reference-counted: the var holds it and frees it with the last reference, so
    // no caller deletes it.
    return juce::var(new juce::DynamicObject());
}

juce::var buildValues(juce::AudioProcessorValueTreeState& state)
{
    auto values = newObject();
    // Valid only as long as a var still holds the object, which values does until the return.
    auto* object = values.getDynamicObject();
    const auto& ids = getParameterIds();
    const auto& keys = pageKeys();
    // An id unknown to the parameter tree is left out, not sent as zero. The raw value is an
    // atomic, so it can be read here while another thread changes it.
    for (int i = 0; i < ids.size(); ++i)
        if (const auto* raw = state.getRawParameterValue(ids[i]))
            object->setProperty(keys[(size_t)i], (double)raw->load());
    return values;
}

// The value a parameter shows after a reset to its default, in real units.
float initialValue(const juce::RangedAudioParameter& parameter)
{
    // The default is stored normalised. With a range of 0 to 10, step 0.5 and no skew, a default
    // of 0.333 converts to 3.33 and snaps to 3.5, the value the parameter can really take.
    const auto& range = parameter.getNormalisableRange();
    const float normalised = juce::jlimit(0.0f, 1.0f, parameter.getDefaultValue());
    return range.snapToLegalValue(range.convertFrom0to1(normalised));
}

// Factory and user presets share one shape, so the page can read both alike. User presets carry
// the mode -1.
juce::var presetEntry(const juce::String& id, const juce::String& name, int mode, bool user)
{
    auto entry = newObject();
    auto* object = entry.getDynamicObject();
    object->setProperty(Key::id, id);
    object->setProperty(Key::name, name);
    object->setProperty(Key::mode, mode);
    object->setProperty(Key::user, user);
    return entry;
}
} // namespace

std::vector<float> captureParameterValues(KeltoCompAudioProcessor& processor)
{
    // The theme is a look, not a sound: changing it never makes the state dirty.
    const auto* theme = processor.apvts.getParameter(describe(Param::theme).id);
    // The theme is recognised by its pointer, not its position, so adding or moving parameters
    // needs no change here. Were it not found, nothing would be skipped.
    const auto& parameters = processor.getParameters();

    std::vector<float> values;
    values.reserve((size_t)parameters.size());
    for (const auto* parameter : parameters)
        if (parameter != theme)
            values.push_back(parameter->getValue());
    return values;
}

bool parameterValuesDiffer(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return true;
    // There is no tolerance: the smallest change of a float counts, and moving a parameter back to
    // exactly its old value makes the lists equal again.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return true;
    return false;
}

juce::var buildStateObject(KeltoCompAudioProcessor& processor, const EditorStateView& editor)
{
    auto state = newObject();
    auto* object = state.getDynamicObject();

    object->setProperty(Key::values, buildValues(processor.apvts));
    // A copy, so that later changes to the configuration never reach a reply
    // already handed to the page.
    object->setProperty(Key::ui, editor.uiConfig.getDynamicObject() != nullptr ? editor.uiConfig.clone() : newObject());
    object->setProperty(Key::listen, editor.listen);
    object->setProperty(Key::preset, editor.presetName);
    // Judged anew on each call. With a baseline of {0.5, 0.2} and current values {0.5, 0.3} the
    // state is dirty; going back to 0.2 clears it.
    object->setProperty(Key::dirty,
                        parameterValuesDiffer(captureParameterValues(processor), editor.cleanValues));
    object->setProperty(Key::canUndo, processor.undoManager.canUndo());
    object->setProperty(Key::canRedo, processor.undoManager.canRedo());
    // Any slot number other than 2 is shown as "A".
    object->setProperty(Key::ab, processor.activeSlot == 2 ? "B" : "A");
    return state;
}

juce::var buildParameterSchema(KeltoCompAudioProcessor& processor)
{
    auto schema = newObject();
    auto* object = schema.getDynamicObject();
    const auto& ids = getParameterIds();
    const auto& keys = pageKeys();

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto* parameter = processor.apvts.getParameter(ids[i]);
        if (parameter == nullptr)
            continue;

        // Start, end and interval are in real units, matching the numbers in "values". An interval
        // of 0 means the parameter has no steps.
        const auto& range = parameter->getNormalisableRange();
        auto entry = newObject();
        auto* fields = entry.getDynamicObject();
        fields->setProperty(Key::min, (double)range.start);
        fields->setProperty(Key::max, (double)range.end);
        fields->setProperty(Key::step, (double)range.interval);
        fields->setProperty(Key::skew, (double)range.skew);
        fields->setProperty(Key::initial, (double)initialValue(*parameter));

        // The names keep their index order, and a choice parameter's real value is its index, so a
        // value of 1 in the state object stands for the second name.
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(parameter))
        {
            juce::Array<juce::var> names;
            for (const auto& choiceName : choice->choices)
                names.add(choiceName);
            fields->setProperty(Key::choices, names);
        }
        object->setProperty(keys[(size_t)i], entry);
    }
    return schema;
}

juce::String factoryPresetId(int index)
{
    // The counterpart of parseFactoryPresetIndex: index 7 gives "factory:7", whose digits parse
    // back to 7.
    return "factory:" + juce::String(index);
}

juce::var buildPresetList()
{
    // Has to come before the count and the entries are read.
    ensureFactoryPresets();

    juce::Array<juce::var> entries;
    const int factoryCount = getNumFactoryPresets();
    for (int i = 0; i < factoryCount; ++i)
    {
        const auto& preset = getFactoryPreset(i);
        entries.add(presetEntry(factoryPresetId(i), preset.name, preset.mode, false));
    }

    // Read anew each time: the page's list is the folder as it is now.
    for (const auto& name : listUserPresets())
        entries.add(presetEntry("user:" + name, name, -1, true));

    return entries;
}
