/*
 * Merges the sources of the interface configuration into one JSON object and writes it back as
 * text. assemble fills in only the keys that the stored text lacks, then sets the theme, and hands
 * the result to the preferences store, whose values win. That last call also sets the baseline for
 * the store's later saves. The text from writeToState is what assemble parses the next time.
 */
#include "editor/UiConfig.h"

#include "editor/GuardedJson.h"
#include "editor/VarHelpers.h"

#include <algorithm>

namespace UiConfig
{
namespace
{
bool lacks(const juce::var& config, const juce::Identifier& key)
{
    // config must already hold an object, which assemble ensures before its first call.
    return !config.getDynamicObject()->hasProperty(key);
}
} // namespace

juce::var assemble(const juce::ValueTree& state, const juce::PropertiesFile* oldSettings, float themeRawValue,
                   UiPreferencesStore& preferences)
{
    const auto stored = state.isValid() ? state.getProperty(webConfigProperty).toString() : juce::String();
    // Beyond the limits the stored value counts as absent; the configuration
    // written back at the end of the editor's construction then replaces it.
    auto config = GuardedJson::parse(stored);
    if (!isJsonObject(config))
        config = makeEmptyObject();

    if (lacks(config, "language"))
    {
        // Without an old settings file, or without this entry in it, the language is "en"; a
        // stored 0 gives "zh".
        const auto english = oldSettings == nullptr || oldSettings->getIntValue("language_is_english", 1) != 0;
        setObjectProperty(config, "language", english ? "en" : "zh");
    }
    if (lacks(config, "history"))
        setObjectProperty(config, "history",
                          state.isValid() ? state.getProperty(historyVisibleProperty, true) : juce::var(true));
    if (lacks(config, "scale"))
        setObjectProperty(config, "scale",
                          oldSettings != nullptr ? oldSettings->getDoubleValue("window_scale", 1.0) : 1.0);
    if (lacks(config, "tips"))
    {
        // Only the old mode 3 turns tips off; every other number becomes "follow".
        const auto mode = oldSettings != nullptr ? oldSettings->getIntValue("tooltip_mode", 0) : 0;
        setObjectProperty(config, "tips", mode == 3 ? "off" : "follow");
    }

    // Set even when the key exists, so the live parameter beats the stored text.
    setObjectProperty(config, "theme", themeRawValue > 0.5f ? "dark" : "light");

    return preferences.load(config);
}

float scaleFrom(const juce::var& uiConfig)
{
    const auto scale = uiConfig.getProperty("scale", juce::var());
    if (!isFiniteNumber(scale))
        return 1.0f;
    // The preferences accept scales from 0.5 to 2, so a stored 0.5 is used as 0.85 and 2 as 1.5.
    return std::clamp((float)(double)scale, 0.85f, 1.5f);
}

juce::String toOneLineJson(const juce::var& uiConfig)
{
    return juce::JSON::toString(uiConfig, juce::JSON::FormatOptions{}
                                              .withSpacing(juce::JSON::Spacing::singleLine)
                                              .withMaxDecimalPlaces(15));
}

// A ValueTree is a handle, so the copy passed in still changes the caller's tree.
void writeToState(juce::ValueTree state, const juce::var& uiConfig)
{
    if (state.isValid())
        state.setProperty(webConfigProperty, toOneLineJson(uiConfig), nullptr);
}
} // namespace UiConfig
