// The page's native function: one request [command, payload] in, the whole
// user-interface state (or an error object) out. Each command is one row of
// the table at the end; its handler checks the payload before it changes
// anything, so a refused request leaves everything as it was.

#include "editor/KeltoCompAudioProcessorEditor.h"

#include "core/FactoryPresets.h"
#include "core/ParameterDescription.h"
#include "core/ParameterTree.h"
#include "core/UserPresets.h"
#include "editor/RequestPayloads.h"
#include "editor/UiConfig.h"
#include "editor/VarHelpers.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace
{
// What the page shows when a request fails; the page's error texts are Chinese.
namespace ErrorText
{
// 无效请求
const juce::CharPointer_UTF8 invalidRequest{"\xe6\x97\xa0\xe6\x95\x88\xe8\xaf\xb7\xe6\xb1\x82"};
// 未知请求
const juce::CharPointer_UTF8 unknownRequest{"\xe6\x9c\xaa\xe7\x9f\xa5\xe8\xaf\xb7\xe6\xb1\x82"};
// 参数值超出范围
const juce::CharPointer_UTF8 valueOutOfRange{
    "\xe5\x8f\x82\xe6\x95\xb0\xe5\x80\xbc\xe8\xb6\x85\xe5\x87\xba\xe8\x8c\x83\xe5\x9b\xb4"};
// 界面设置无效
const juce::CharPointer_UTF8 invalidUiSettings{"\xe7\x95\x8c\xe9\x9d\xa2\xe8\xae\xbe\xe7\xbd\xae\xe6\x97\xa0\xe6\x95\x88"};
// 预设不存在
const juce::CharPointer_UTF8 presetMissing{"\xe9\xa2\x84\xe8\xae\xbe\xe4\xb8\x8d\xe5\xad\x98\xe5\x9c\xa8"};
// 预设读取失败
const juce::CharPointer_UTF8 presetUnreadable{"\xe9\xa2\x84\xe8\xae\xbe\xe8\xaf\xbb\xe5\x8f\x96\xe5\xa4\xb1\xe8\xb4\xa5"};
// 请输入不含路径符号的预设名称
const juce::CharPointer_UTF8 presetNameInvalid{
    "\xe8\xaf\xb7\xe8\xbe\x93\xe5\x85\xa5\xe4\xb8\x8d\xe5\x90\xab\xe8\xb7\xaf\xe5\xbe\x84\xe7\xac\xa6\xe5\x8f\xb7\xe7"
    "\x9a\x84\xe9\xa2\x84\xe8\xae\xbe\xe5\x90\x8d\xe7\xa7\xb0"};
// 同名预设已存在，请更换名称 (with a full-width comma)
const juce::CharPointer_UTF8 presetNameTaken{
    "\xe5\x90\x8c\xe5\x90\x8d\xe9\xa2\x84\xe8\xae\xbe\xe5\xb7\xb2\xe5\xad\x98\xe5\x9c\xa8\xef\xbc\x8c\xe8\xaf\xb7\xe6"
    "\x9b\xb4\xe6\x8d\xa2\xe5\x90\x8d\xe7\xa7\xb0"};
// 预设保存失败
const juce::CharPointer_UTF8 presetSaveFailed{"\xe9\xa2\x84\xe8\xae\xbe\xe4\xbf\x9d\xe5\xad\x98\xe5\xa4\xb1\xe8\xb4\xa5"};
} // namespace ErrorText

const juce::Identifier schemaKey{"schema"}, presetsKey{"presets"};
const juce::Identifier idKey{"id"}, valueKey{"value"}, slotKey{"slot"}, nameKey{"name"}, overwriteKey{"overwrite"};

const juce::String factoryPrefix{"factory:"}, userPrefix{"user:"};

// A page value as a float; one beyond float's range becomes infinite, and is
// then refused as not finite (a plain conversion would be undefined).
float narrowToFloat(double value)
{
    if (std::abs(value) > (double)std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float)value;
}

// Root properties that a preset load keeps from before: they belong to the
// user interface and the listening assistant, not to the sound.
bool isKeptAcrossPresetLoads(const juce::String& name)
{
    return name.startsWith("ui_") || name == "listen_target_gr";
}
} // namespace

// The page's commands. Each handler gets the editor and the payload and
// returns the reply.
struct KeltoCompAudioProcessorEditor::PageCommands
{
    using Editor = KeltoCompAudioProcessorEditor;

    static juce::var initialize(Editor& editor, const juce::var&)
    {
        editor.pageReady = true;
        auto reply = editor.buildStateObject();
        setObjectProperty(reply, schemaKey, editor.buildParameterSchema());
        setObjectProperty(reply, presetsKey, editor.buildPresetList());
        return reply;
    }

    static juce::var state(Editor& editor, const juce::var&) { return editor.buildStateObject(); }

    static juce::var begin(Editor& editor, const juce::var&)
    {
        editor.endOpenGestures();
        editor.beginUndoTransaction();
        return true;
    }

    static juce::var end(Editor& editor, const juce::var&)
    {
        editor.endOpenGestures();
        return editor.buildStateObject();
    }

    static juce::var set(Editor& editor, const juce::var& payload)
    {
        const auto& value = payload[valueKey];
        if (!isJsonObject(payload) || !isFiniteNumber(value))
            return makeErrorReply(ErrorText::valueOutOfRange);

        if (!editor.setParameterFromPage(payloadText(payload, idKey), narrowToFloat((double)value)))
            return makeErrorReply(ErrorText::valueOutOfRange);
        return editor.buildStateObject();
    }

    static juce::var ui(Editor& editor, const juce::var& payload)
    {
        if (!isAcceptableUiPayload(payload))
            return makeErrorReply(ErrorText::invalidUiSettings);
        editor.applyUiSettings(payload);
        return editor.buildStateObject();
    }

    // One step back or forward in the history; the host hears every value anew.
    static juce::var stepHistory(Editor& editor, bool (juce::UndoManager::*step)())
    {
        editor.endOpenGestures();
        editor.flushParametersIntoHistory();
        (editor.processorRef.undoManager.*step)();
        editor.processorRef.notifyHostOfAllParameters();
        return editor.buildStateObject();
    }

    static juce::var undo(Editor& editor, const juce::var&) { return stepHistory(editor, &juce::UndoManager::undo); }
    static juce::var redo(Editor& editor, const juce::var&) { return stepHistory(editor, &juce::UndoManager::redo); }

    static juce::var ab(Editor& editor, const juce::var& payload)
    {
        auto& processor = editor.processorRef;
        editor.endOpenGestures();
        if (payloadText(payload, slotKey) == "A" && processor.activeSlot != 1)
            processor.selectSlotA();
        if (payloadText(payload, slotKey) == "B" && processor.activeSlot != 2)
            processor.selectSlotB();
        return editor.buildStateObject();
    }

    static juce::var copyAB(Editor& editor, const juce::var&)
    {
        editor.endOpenGestures();
        editor.processorRef.copyToOtherSlot();
        return editor.buildStateObject();
    }

    static juce::var loadPreset(Editor& editor, const juce::var& payload)
    {
        auto& apvts = editor.processorRef.apvts;
        const auto id = payloadText(payload, idKey);
        const auto before = apvts.copyState();
        editor.endOpenGestures();
        editor.processorRef.undoManager.beginNewTransaction();

        juce::String name;
        if (id.startsWith(factoryPrefix))
        {
            // getFactoryPreset clamps its index: the range is checked here.
            const auto index = parseFactoryPresetIndex(id.substring(factoryPrefix.length()), getNumFactoryPresets());
            if (!index)
                return makeErrorReply(ErrorText::presetMissing);
            ensureFactoryPresets();
            const auto& preset = getFactoryPreset(*index);
            preset.applyPresetToParameters(apvts);
            name = preset.name;
        }
        else if (id.startsWith(userPrefix))
        {
            name = id.substring(userPrefix.length());
            if (!listUserPresets().contains(name))
                return makeErrorReply(ErrorText::presetMissing);
            if (!loadUserPreset(name, apvts))
                return makeErrorReply(ErrorText::presetUnreadable);
        }
        else
        {
            return makeErrorReply(ErrorText::presetMissing);
        }

        editor.currentPresetName = name;
        auto tree = apvts.state;
        for (int i = 0; i < before.getNumProperties(); ++i)
        {
            const auto property = before.getPropertyName(i);
            if (isKeptAcrossPresetLoads(property.toString()))
                tree.setProperty(property, before.getProperty(property), nullptr);
        }
        // A preset never changes the look.
        const auto themeBefore = ParameterTree::findParamChild(before, describe(Param::theme).id);
        auto themeNow = ParameterTree::findParamChild(tree, describe(Param::theme).id);
        if (themeBefore.isValid() && themeNow.isValid())
            themeNow.setProperty(ParameterTree::valueProperty, themeBefore.getProperty(ParameterTree::valueProperty),
                                 nullptr);

        editor.processorRef.notifyHostOfAllParameters();
        editor.cleanValues = editor.captureParameterValues();
        tree.setProperty(UiConfig::presetNameProperty, editor.currentPresetName, nullptr);
        return editor.buildStateObject();
    }

    static juce::var savePreset(Editor& editor, const juce::var& payload)
    {
        const auto name = checkUserPresetName(payloadText(payload, nameKey));
        if (!name)
            return makeErrorReply(ErrorText::presetNameInvalid);
        if (listUserPresets().contains(*name) && !(bool)payload[overwriteKey])
            return makeErrorReply(ErrorText::presetNameTaken);

        auto& apvts = editor.processorRef.apvts;
        if (!saveUserPreset(*name, apvts))
            return makeErrorReply(ErrorText::presetSaveFailed);

        editor.currentPresetName = *name;
        editor.cleanValues = editor.captureParameterValues();
        apvts.state.setProperty(UiConfig::presetNameProperty, *name, nullptr);

        auto reply = editor.buildStateObject();
        setObjectProperty(reply, presetsKey, editor.buildPresetList());
        return reply;
    }

    using Handler = juce::var (*)(Editor&, const juce::var&);
    struct Row
    {
        const char* name;
        Handler handler;
    };

    static juce::var listenStart(Editor& editor, const juce::var& payload) { return editor.listenStartRequest(payload); }
    static juce::var listenStop(Editor& editor, const juce::var& payload) { return editor.listenStopRequest(payload); }
    static juce::var listenCancel(Editor& editor, const juce::var& payload)
    {
        return editor.listenCancelRequest(payload);
    }
    static juce::var listenApply(Editor& editor, const juce::var& payload) { return editor.listenApplyRequest(payload); }
    static juce::var listenRestore(Editor& editor, const juce::var& payload)
    {
        return editor.listenRestoreRequest(payload);
    }

    // Matched in this order, exactly and case-sensitively.
    static constexpr Row table[] = {
        {"initialize", initialize},   {"state", state},           {"begin", begin},
        {"end", end},                 {"set", set},               {"ui", ui},
        {"undo", undo},               {"redo", redo},             {"ab", ab},
        {"copyAB", copyAB},           {"loadPreset", loadPreset}, {"savePreset", savePreset},
        {"listenStart", listenStart}, {"listenStop", listenStop}, {"listenCancel", listenCancel},
        {"listenApply", listenApply}, {"listenRestore", listenRestore},
    };
};

juce::var KeltoCompAudioProcessorEditor::handleRequest(const juce::String& command, const juce::var& payload)
{
    for (const auto& row : PageCommands::table)
        if (command == row.name)
            return row.handler(*this, payload);
    return makeErrorReply(ErrorText::unknownRequest);
}

void KeltoCompAudioProcessorEditor::handleNativeCall(const juce::Array<juce::var>& arguments,
                                                     juce::WebBrowserComponent::NativeFunctionCompletion completion)
{
    // A resize asked for inside the call waits until it has returned.
    const juce::ScopedValueSetter<bool> insideCall(inNativeCall, true);

    const auto reply = arguments.size() == 2 ? handleRequest(arguments[0].toString(), arguments[1])
                                             : makeErrorReply(ErrorText::invalidRequest);
    completion(reply);
}

void KeltoCompAudioProcessorEditor::flushParametersIntoHistory()
{
    // The parameter state writes values into its tree, where the undo
    // history sees them, only on its own timer: without this, an edit made
    // moments ago would join the next transaction, and undo would skip it.
    processorRef.apvts.copyState();
}

void KeltoCompAudioProcessorEditor::beginUndoTransaction()
{
    flushParametersIntoHistory();
    processorRef.undoManager.beginNewTransaction();
}
