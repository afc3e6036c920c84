/*
 * Carries the page's calls of the native function in and their answers out. A call is checked and
 * handed to handleNativeCall, and its result goes back as a completion event under the id the page
 * sent, which pairs the answer with its call. Events leave as a script run in the page.
 */
#include "editor/KeltoCompAudioProcessorEditor.h"

namespace
{
const juce::Identifier completeEvent{"__juce__complete"};
const juce::Identifier nameKey{"name"}, paramsKey{"params"}, resultIdKey{"resultId"}, promiseIdKey{"promiseId"},
    resultKey{"result"};
constexpr auto nativeFunctionName = "kelto";
} // namespace

void KeltoCompAudioProcessorEditor::Browser::emitEventAsAscii(const juce::Identifier& eventId,
                                                              const juce::var& object)
{
    if (!isVisible())
        return;

    // The same call as JUCE's own event emission, with the JSON in ASCII: the
    // page's JSON.parse turns the \u escapes back into the texts.
    const auto json = juce::JSON::toString(object, juce::JSON::FormatOptions{}
                                                       .withSpacing(juce::JSON::Spacing::singleLine)
                                                       .withEncoding(juce::JSON::Encoding::ascii));
    const auto escaped = json.replace("\\", "\\\\").replace("'", "\\'");
    evaluateJavascript("window.__JUCE__.backend.emitByBackend(" + eventId.toString().quoted() + ", " +
                       escaped.quoted('\'') + ");");
}

void KeltoCompAudioProcessorEditor::handlePageInvoke(const juce::var& call)
{
    const auto* params = call.getProperty(paramsKey, juce::var()).getArray();
    const auto resultId = call.getProperty(resultIdKey, juce::var());
    // A missing id reads as void and fails the number test, so that call gets no answer.
    if (call.getProperty(nameKey, juce::var()).toString() != nativeFunctionName || params == nullptr ||
        !(resultId.isInt() || resultId.isInt64() || resultId.isDouble()))
        return;

    handleNativeCall(*params, [this, promiseId = (juce::int64)resultId](const juce::var& result) {
        if (browser == nullptr)
            return;
        auto completion = new juce::DynamicObject();
        completion->setProperty(promiseIdKey, promiseId);
        completion->setProperty(resultKey, result);
        browser->emitEventAsAscii(completeEvent, juce::var(completion));
    });
}
