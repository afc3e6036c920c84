/*
 * Drives the editor's request interface the way the page does, with a command and a payload, and
 * checks the reply, the parameters, the stored state and what the host hears. Tests send requests
 * through the fixture and attach a HostRecorder just before the step under test, so that the setup
 * before it is not counted. Gestures, undo steps, slots and UI settings live on between requests,
 * so the order of calls inside a test matters, and loops that reuse the processor clear or restore
 * what the next round depends on. Refusals are a table of their own, compared with a dump of the
 * whole state.
 */
#include "core/FactoryPresets.h"
#include "core/ParameterTree.h"
#include "core/UserPresets.h"
#include "editor/PageParameters.h"
#include "editor/UiPreferencesStore.h"
#include "editor/VarHelpers.h"
#include "support/unit/EditorFixture.h"
#include "support/unit/HostRecorder.h"
#include "support/unit/JsonValues.h"
#include "support/unit/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The expected messages are Chinese literals in UTF-8; juce::String's plain constructor is meant
// for ASCII, so they have to be decoded explicitly before comparing.
juce::String text(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}

// Tests the leading keys and their order, so replies that append "schema" or "presets" count as
// state objects too, while an error reply does not.
bool isStateObject(const juce::var& reply)
{
    return keysOf(reply).joinIntoString(",").startsWith("values,ui,listen,preset,dirty,canUndo,canRedo,ab");
}

juce::var object(const char* json)
{
    return parseJson(json);
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();

class RequestDispatcher : public EditorFixture
{
protected:
    // Everything a refused request must leave alone: the whole parameter
    // tree, the history, the slots and what the page is shown.
    juce::String everything()
    {
        // Asked for in a statement of its own: inside the long sum below, the order in which the
        // request and the copy of the tree are evaluated would be left open.
        auto state = request("state");
        return processor->apvts.copyState().toXmlString() + juce::JSON::toString(state, true)
               + juce::String((int)processor->undoManager.canUndo()) + juce::String(processor->activeSlot)
               + preferencesFile().loadFileAsString();
    }

    void setLink(bool on) { processor->setParameterValue("in_out_link", on ? 1.0f : 0.0f); }
};
} // namespace

// --- Requests that are refused ------------------------------------------------------

namespace
{
// The arguments are the complete list handed to the call, command included, so that wrong counts
// and wrong types of command can be put in the table.
struct Refusal
{
    const char* label;
    juce::Array<juce::var> arguments;
    const char* error;
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.label;
}

// Wraps each value in a juce::var of its own type: a literal becomes text and a number stays a
// number. With no values it gives the empty argument list.
template <typename... Values> juce::Array<juce::var> args(Values... values)
{
    return juce::Array<juce::var>{juce::var(values)...};
}

juce::var payload(const char* json)
{
    return object(json);
}

// Sets the value on the object directly instead of going through JSON text, which has no way to
// write NaN.
juce::var withValue(const char* id, juce::var v)
{
    auto p = object("{}");
    p.getDynamicObject()->setProperty("id", id);
    p.getDynamicObject()->setProperty("value", v);
    return p;
}

// The length is that of the whole object printed by juce::JSON::toString, not of the language
// alone. The object is measured with an empty language first, and since each "x" adds one
// character, filling up with length - base of them hits the total exactly.
juce::var uiOfLength(int length)
{
    auto p = object(R"({"language": ""})");
    const int base = juce::JSON::toString(p).length();
    p.getDynamicObject()->setProperty("language", juce::String::repeatedString("x", length - base));
    return p;
}

const char* const invalid = "无效请求";
const char* const unknown = "未知请求";
const char* const outOfRange = "参数值超出范围";
const char* const badUi = "界面设置无效";
const char* const noPreset = "预设不存在";
const char* const badName = "请输入不含路径符号的预设名称";

// RequestDispatcher already derives from testing::Test, so only WithParamInterface is added;
// TestWithParam would bring in a second Test base.
class Refusals : public RequestDispatcher, public ::testing::WithParamInterface<Refusal>
{
};
} // namespace

TEST_P(Refusals, AnswerTheReasonAndChangeNothing)
{
    const auto& c = GetParam();
    // Away from the defaults, with a history, so that a change would show.
    processor->undoManager.beginNewTransaction();
    processor->setParameterValue("vca_threshold", -12.0f);
    processor->setParameterValue("fet_input", 20.0f);
    // The returned copy is not needed. copyState() first writes pending parameter values into the
    // tree, so the two edits have arrived there, and in the undo history, before the dump is
    // taken.
    processor->apvts.copyState();
    const auto before = everything();
    // Attached after the edits above, so an event it holds can only come from the refused request.
    HostRecorder host(*processor);

    const auto reply = call(c.arguments);
    EXPECT_EQ(errorOf(reply), text(c.error));
    EXPECT_TRUE(host.events.empty()) << "the host heard something";
    // Taking the dump sends a "state" request itself, so the comparison also relies on that
    // command changing nothing.
    EXPECT_EQ(everything(), before);
}

// The number of arguments is judged before the command: "state" with three arguments is invalid
// although the command exists, while two arguments with a misspelt command are unknown. For "set",
// a bad id, a bad value and a bad payload share one message. The "ui text" row sends valid JSON as
// a string, which is not parsed on the page's behalf. The rows with 4097 and 61 characters lie one
// past their limits; the longest accepted lengths are tested further down.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        Refusal{"no arguments", args(), invalid}, Refusal{"command only", args("state"), invalid},
        Refusal{"three arguments", args("state", juce::var(), 1), invalid},
        Refusal{"four arguments", args("set", payload(R"({"id": "mode", "value": 2})"), 1, 2), invalid},
        Refusal{"another case", args("Initialize", juce::var()), unknown},
        Refusal{"upper case", args("SET", payload(R"({"id": "mode", "value": 2})")), unknown},
        Refusal{"empty command", args("", juce::var()), unknown},
        Refusal{"command with a blank", args("state ", juce::var()), unknown},
        Refusal{"number as command", args(1, juce::var()), unknown},
        Refusal{"listening in another case", args("ListenStart", payload(R"({"target": 4})")), unknown},
        Refusal{"value as text", args("set", payload(R"({"id": "vca_threshold", "value": "-20"})")), outOfRange},
        Refusal{"value as bool", args("set", payload(R"({"id": "vca_threshold", "value": true})")), outOfRange},
        Refusal{"value NaN", args("set", withValue("vca_threshold", notANumber)), outOfRange},
        Refusal{"value too large for a float", args("set", withValue("vca_threshold", 1.0e300)), outOfRange},
        Refusal{"value below the range", args("set", withValue("vca_threshold", -60.001)), outOfRange},
        Refusal{"value above the range", args("set", withValue("mode", 3.5)), outOfRange},
        Refusal{"value missing", args("set", payload(R"({"id": "vca_threshold"})")), outOfRange},
        Refusal{"id missing", args("set", payload(R"({"value": -20})")), outOfRange},
        Refusal{"older id", args("set", payload(R"({"id": "threshold", "value": -20})")), outOfRange},
        Refusal{"theme", args("set", payload(R"({"id": "theme", "value": 1})")), outOfRange},
        Refusal{"id in another case", args("set", payload(R"({"id": "VCA_THRESHOLD", "value": -20})")), outOfRange},
        Refusal{"id as object", args("set", payload(R"({"id": {"a": 1}, "value": -20})")), outOfRange},
        Refusal{"payload array", args("set", payload(R"([{"id": "mode", "value": 2}])")), outOfRange},
        Refusal{"payload text", args("set", "vca_threshold"), outOfRange},
        Refusal{"payload void", args("set", juce::var()), outOfRange},
        Refusal{"ui array", args("ui", payload(R"([{"theme": "dark"}])")), badUi},
        Refusal{"ui text", args("ui", R"({"theme": "dark"})"), badUi},
        Refusal{"ui void", args("ui", juce::var()), badUi},
        Refusal{"ui of 4097 characters", args("ui", uiOfLength(4097)), badUi},
        Refusal{"save without a name", args("savePreset", payload(R"({"name": "   "})")), badName},
        Refusal{"save with a slash", args("savePreset", payload(R"({"name": "a/b"})")), badName},
        Refusal{"save with a backslash", args("savePreset", payload(R"({"name": "a\\b"})")), badName},
        Refusal{"save with a colon", args("savePreset", payload(R"({"name": "Drums: room"})")), badName},
        Refusal{"save with 61 characters",
                args("savePreset", payload(("{\"name\": \"" + std::string(61, 'n') + "\"}").c_str())), badName},
        Refusal{"save with a name object", args("savePreset", payload(R"({"name": {"x": 1}})")), badName},
        Refusal{"save without payload", args("savePreset", juce::var()), badName}));

// --- Simple replies -------------------------------------------------------------------

TEST_F(RequestDispatcher, InitializeAnswersTheStateWithSchemaAndPresets)
{
    const auto reply = request("initialize");
    // The eight state keys come first and the two extra ones last, which is what lets
    // isStateObject accept this reply as well.
    EXPECT_EQ(keysOf(reply).joinIntoString(","), "values,ui,listen,preset,dirty,canUndo,canRedo,ab,schema,presets");
    EXPECT_EQ(keysOf(reply["schema"]), getParameterIds());
    // Holds because the fixture starts without user presets; a saved one would lengthen the list.
    EXPECT_EQ(reply["presets"].size(), getNumFactoryPresets());
    EXPECT_EQ(keysOf(reply["listen"]).joinIntoString(","),
              "status,progress,seconds,target,hasCapture,ready,applied,canRestore,message");
    EXPECT_EQ(reply["listen"]["status"].toString(), "idle");
    EXPECT_EQ((double)reply["listen"]["target"], 4.0);
    EXPECT_FALSE((bool)reply["dirty"]);
    EXPECT_EQ(reply["preset"].toString(), "Default Settings");
    EXPECT_EQ(reply["ui"]["theme"].toString(), "light");
}

TEST_F(RequestDispatcher, StateAndEndAnswerTheStateBeginAnswersTrue)
{
    const auto before = processor->apvts.copyState().toXmlString();
    EXPECT_TRUE(isStateObject(request("state")));
    // Exactly eight keys: the plain state carries neither the schema nor the preset list, which
    // "initialize" adds.
    EXPECT_EQ(keysOf(request("state")).size(), 8);
    EXPECT_TRUE(isStateObject(request("end")));
    const auto begun = request("begin");
    EXPECT_TRUE(begun.isBool());
    EXPECT_TRUE((bool)begun);
    // Compared as XML text, so a property added to the tree would show as well as a changed value.
    EXPECT_EQ(processor->apvts.copyState().toXmlString(), before);
}

TEST_F(RequestDispatcher, StatePayloadIsIgnored)
{
    const auto plain = juce::JSON::toString(request("state"), true);
    // If the payload were read, mode would move to 3 and the reply would differ from the plain
    // one.
    EXPECT_EQ(juce::JSON::toString(request("state", R"({"values": {"mode": 3}})"), true), plain);
    EXPECT_EQ(juce::JSON::toString(request("state", juce::var(12)), true), plain);
}

// --- "set" and gestures -----------------------------------------------------------------

TEST_F(RequestDispatcher, SetSnapsAndAnswersTheNewState)
{
    struct Case
    {
        const char* id;
        double sent;
        float expected;
    };
    const Case cases[] = {{"vca_threshold", -60.00005, -60.0f}, {"vca_threshold", -17.96, -18.0f},
                          {"mode", 2.4, 2.0f},                  {"opto_is_limit", 0.7, 1.0f},
                          {"fet_ratio", 3, 3.0f},               {"vca_sidechain_hp", 123.4, 123.0f}};
    // The cases run on one processor without a reset. The first moves the threshold off its
    // default and so raises dirty, which then stays set for the rest.
    for (const auto& c : cases)
    {
        const auto reply = request("set", withValue(c.id, c.sent));
        ASSERT_TRUE(isStateObject(reply)) << c.id << " " << errorOf(reply);
        // Compared exactly, without a tolerance: after snapping, the parameter has to hold the
        // very float that is listed, as in 123.4 becoming 123.
        EXPECT_EQ(value(c.id), c.expected) << c.id;
        EXPECT_EQ((double)reply["values"][juce::Identifier(c.id)], (double)c.expected) << c.id;
        EXPECT_TRUE((bool)reply["dirty"]);
    }
    // Integers from the page's JSON are numbers too.
    ASSERT_TRUE(isStateObject(request("set", R"({"id": "headroom", "value": 20})")));
    EXPECT_EQ(value("headroom"), 20.0f);
}

TEST_F(RequestDispatcher, OneGesturePerIdUntilTheGesturesEndInIdOrder)
{
    HostRecorder host(*processor);
    ASSERT_EQ(request("begin"), juce::var(true));
    request("set", R"({"id": "vca_threshold", "value": -10})");
    request("set", R"({"id": "vca_threshold", "value": -11})");
    request("set", R"({"id": "vca_attack", "value": 12})");
    request("set", R"({"id": "vca_threshold", "value": -12})");
    // Four sets but two begins: the first set of an id opens its gesture, and later sets of the
    // same id go into the one that is open.
    EXPECT_EQ(host.idsOf(HostRecorder::begin), juce::StringArray("vca_threshold", "vca_attack"));
    // Each of the four sets sends a value the parameter does not have yet, so the host hears each
    // one.
    EXPECT_EQ(host.idsOf(HostRecorder::changed).size(), 4);
    EXPECT_TRUE(host.idsOf(HostRecorder::end).isEmpty());

    // A command in another case ends nothing.
    EXPECT_EQ(errorOf(request("End")), text(unknown));
    EXPECT_TRUE(host.idsOf(HostRecorder::end).isEmpty());

    request("end");
    // vca_attack ends first although it was opened second, so the order follows the ids and not
    // the time of opening.
    EXPECT_EQ(host.idsOf(HostRecorder::end), juce::StringArray("vca_attack", "vca_threshold"));

    // The gestures are gone: ending again tells the host nothing.
    const auto heard = host.events.size();
    request("end");
    EXPECT_EQ(host.events.size(), heard);
}

TEST_F(RequestDispatcher, ASetThatChangesNothingOpensNoGesture)
{
    HostRecorder host(*processor);
    // The value snaps to 0, which the threshold already has. The request is therefore accepted and
    // answered, but there is nothing to tell the host.
    const auto reply = request("set", R"({"id": "vca_threshold", "value": 0.0000004})");
    EXPECT_TRUE(isStateObject(reply));
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE((bool)reply["dirty"]);
}

TEST_F(RequestDispatcher, CommandsThatEndTheOpenGestures)
{
    struct Case
    {
        const char* command;
        const char* payload;
        bool ends;
    };
    // What counts is the command, not its success: "ab" with an unknown slot and "loadPreset" with
    // an unknown id achieve nothing and still end the gestures. A refused "savePreset", like "ui"
    // and another "set", leaves them open.
    const Case cases[] = {
        {"begin", "{}", true},          {"end", "{}", true},
        {"undo", "{}", true},           {"redo", "{}", true},
        {"ab", R"({"slot": "X"})", true}, {"copyAB", "{}", true},
        {"loadPreset", R"({"id": "factory:99"})", true},
        {"state", "{}", false},         {"initialize", "{}", false},
        {"ui", R"({"language": "zh"})", false},
        {"set", R"({"id": "vca_attack", "value": 40})", false},
        {"savePreset", R"({"name": "a/b"})", false},
    };
    for (const auto& c : cases)
    {
        // Opens the gesture without a "begin". The recorder comes after it, so only what the
        // command under test causes is recorded.
        request("set", R"({"id": "vca_threshold", "value": -30})");
        HostRecorder host(*processor);
        request(c.command, c.payload);
        // Looks for this one id because the row with "set" opens a gesture for vca_attack
        // meanwhile.
        EXPECT_EQ(host.idsOf(HostRecorder::end).contains("vca_threshold"), c.ends) << c.command;
        // Prepares the next round: whatever is still open is closed, and the threshold goes back
        // to 0 so that the next -30 is a real change. A set that changed nothing would open no
        // gesture, and there would be none to end.
        request("end");
        request("set", R"({"id": "vca_threshold", "value": 0})");
        request("end");
    }
}

TEST_F(RequestDispatcher, LinkedFetDialsMoveTheOtherWay)
{
    struct Case
    {
        bool link;
        float input, output;
        const char* id;
        double sent;
        float expectedInput, expectedOutput;
    };
    // The partner moves by the same amount in the other direction and stops at the ends of its
    // range. Input 18 to 24 is +6, so output 30 goes to 24; output 30 to 40 is +10, so input 2
    // would go to -8 and stops at 0. With the link off, only the dial that was sent moves.
    const Case cases[] = {
        {true, 18, 30, "fet_input", 24, 24, 24},  {true, 18, 45, "fet_input", 10, 10, 48},
        {true, 18, 30, "fet_output", 26, 22, 26}, {true, 2, 30, "fet_output", 40, 0, 40},
        {false, 18, 30, "fet_input", 24, 24, 30}, {false, 18, 30, "fet_output", 10, 18, 10},
    };
    for (const auto& c : cases)
    {
        setLink(c.link);
        // The starting values go straight to the processor and must arrive as given even with the
        // link on; the pairing belongs to the "set" request.
        processor->setParameterValue("fet_input", c.input);
        processor->setParameterValue("fet_output", c.output);
        HostRecorder host(*processor);
        ASSERT_TRUE(isStateObject(request("set", withValue(c.id, c.sent))));
        EXPECT_NEAR(value("fet_input"), c.expectedInput, 1e-4) << c.id << " " << c.sent;
        EXPECT_NEAR(value("fet_output"), c.expectedOutput, 1e-4) << c.id << " " << c.sent;

        // The partner moves inside a gesture of its own, closed with the others.
        const auto begun = host.idsOf(HostRecorder::begin);
        EXPECT_EQ(begun.size(), c.link ? 2 : 1);
        request("end");
        EXPECT_EQ(host.idsOf(HostRecorder::end).size(), begun.size());
    }
}

// --- Undo, redo and the A/B slots ---------------------------------------------------------

TEST_F(RequestDispatcher, UndoAndRedoStepThroughEditsAndReannounceEveryParameter)
{
    // Starts from an empty history, so that canUndo turns false exactly when the first edit below
    // is taken back.
    processor->undoManager.clearUndoHistory();
    request("begin");
    request("set", R"({"id": "vca_threshold", "value": -20})");
    request("end");
    request("begin");
    request("set", R"({"id": "vca_threshold", "value": -30})");
    request("set", R"({"id": "vca_ratio", "value": 8})");
    // No end: undo closes the gestures itself, and the edit made just now is undone too.

    HostRecorder host(*processor);
    auto reply = request("undo");
    // The second "begin" started a new step, and both edits after it belong to that step: one undo
    // returns the threshold to -20 and the ratio to its default of 2.
    EXPECT_EQ(value("vca_threshold"), -20.0f);
    EXPECT_EQ(value("vca_ratio"), 2.0f);
    EXPECT_TRUE((bool)reply["canUndo"]);
    EXPECT_TRUE((bool)reply["canRedo"]);
    EXPECT_EQ(host.idsOf(HostRecorder::begin).size(), processor->getParameters().size())
        << "every parameter re-announced in its own gesture";

    reply = request("undo");
    EXPECT_EQ(value("vca_threshold"), 0.0f);
    EXPECT_FALSE((bool)reply["canUndo"]);
    // Dirty follows the values, not the fact that something was edited: back at the defaults, the
    // state counts as unchanged although a redo is still possible.
    EXPECT_FALSE((bool)reply["dirty"]);

    // Two steps were undone, so two are redone; only the reply to the second is looked at.
    reply = request("redo");
    reply = request("redo");
    EXPECT_EQ(value("vca_threshold"), -30.0f);
    EXPECT_EQ(value("vca_ratio"), 8.0f);
    EXPECT_FALSE((bool)reply["canRedo"]);

    // Nothing left to redo: the request still answers the state.
    EXPECT_TRUE(isStateObject(request("redo")));
    EXPECT_EQ(value("vca_threshold"), -30.0f);
}

TEST_F(RequestDispatcher, AbSwitchesOnlyToTheOtherSlot)
{
    request("set", R"({"id": "vca_threshold", "value": -20})");
    auto reply = request("ab", R"({"slot": "B"})");
    EXPECT_EQ(reply["ab"].toString(), "B");
    EXPECT_EQ(value("vca_threshold"), 0.0f) << "B starts from the defaults";

    request("set", R"({"id": "vca_threshold", "value": -40})");
    // Leaving a slot keeps its values: the -20 set in A returns here, and the -40 just set in B
    // returns at the end of the test.
    reply = request("ab", R"({"slot": "A"})");
    EXPECT_EQ(reply["ab"].toString(), "A");
    EXPECT_EQ(value("vca_threshold"), -20.0f);

    // The active slot again, or no slot at all: only the gestures end.
    request("set", R"({"id": "vca_threshold", "value": -25})");
    // Slot names are matched exactly: lower case, an unknown letter, a number, a missing slot and
    // a payload that is no object all leave A active with its values.
    for (const auto* slot : {R"({"slot": "A"})", R"({"slot": "a"})", R"({"slot": "C"})", R"({"slot": 2})", "{}", "[]"})
    {
        HostRecorder host(*processor);
        reply = request("ab", slot);
        EXPECT_EQ(reply["ab"].toString(), "A") << slot;
        EXPECT_EQ(value("vca_threshold"), -25.0f) << slot;
        EXPECT_TRUE(host.idsOf(HostRecorder::changed).isEmpty()) << slot;
        request("set", R"({"id": "vca_threshold", "value": -25})");
    }

    reply = request("ab", R"({"slot": "B"})");
    EXPECT_EQ(value("vca_threshold"), -40.0f);
}

TEST_F(RequestDispatcher, CopyAbStoresTheCurrentSettingInTheOtherSlot)
{
    request("set", R"({"id": "vca_threshold", "value": -20})");
    auto reply = request("copyAB");
    EXPECT_EQ(reply["ab"].toString(), "A");
    // Changed after the copy, to show that the other slot holds its own values: B answers -20 and
    // does not follow A to -35.
    request("set", R"({"id": "vca_threshold", "value": -35})");
    reply = request("ab", R"({"slot": "B"})");
    EXPECT_EQ(value("vca_threshold"), -20.0f);
}

// --- Presets ----------------------------------------------------------------------------

TEST_F(RequestDispatcher, FactoryPresetLoadsByIndexAndKeepsTheLookAndUiData)
{
    request("ui", R"({"theme": "dark", "language": "zh"})");
    // A reference to the member and not a ValueTree of its own: a copied ValueTree stays on the
    // old node, so the checks below would miss a tree that loading puts in its place.
    auto& tree = processor->apvts.state;
    // The properties are written without an undo manager, so they add no undo step. Both have to
    // outlive the load below.
    tree.setProperty("ui_history_visible", false, nullptr);
    tree.setProperty("listen_target_gr", 7.5, nullptr);
    const auto webConfig = tree["ui_web_config"].toString();
    request("set", R"({"id": "vca_threshold", "value": -44})");

    HostRecorder host(*processor);
    // The index is read as a decimal number, so leading zeros do no harm: "007" is preset 7.
    const auto reply = request("loadPreset", R"({"id": "factory:007"})");
    ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);

    const auto& preset = getFactoryPreset(7);
    EXPECT_EQ(reply["preset"].toString(), preset.name);
    EXPECT_EQ(value("mode"), (float)preset.mode);
    EXPECT_FALSE((bool)reply["dirty"]);
    EXPECT_EQ(value("theme"), 1.0f);
    EXPECT_EQ(reply["ui"]["theme"].toString(), "dark");
    EXPECT_EQ(tree["ui_web_config"].toString(), webConfig);
    EXPECT_FALSE((bool)tree["ui_history_visible"]);
    EXPECT_EQ((double)tree["listen_target_gr"], 7.5);
    EXPECT_EQ(tree["ui_preset_name"].toString(), preset.name);
    EXPECT_EQ(host.idsOf(HostRecorder::begin).size(), processor->getParameters().size());

    // Another factory preset of another mode.
    const auto other = request("loadPreset", R"({"id": "factory:0"})");
    EXPECT_EQ(other["preset"].toString(), "Default Settings");
    EXPECT_EQ(value("mode"), 0.0f);
}

TEST_F(RequestDispatcher, BadPresetIdsAreRefusedAfterEndingGesturesAndStartingATransaction)
{
    // Several of these would slip through a lenient conversion to a number: " 1" and "1a" read as
    // 1, and 4294967296 is 2 to the power of 32, which wraps to 0 in 32 bits and would load the
    // first preset.
    for (const auto* id : {"factory:", "factory:32", "factory:-1", "factory: 1", "factory:1a", "factory:4294967296",
                           "Factory:1", "user:", "user:Nope", "preset:1", ""})
    {
        // Each round needs an empty history, since the undo steps are counted below. The two undos
        // at the end of a round bring the threshold back to 0, so the next -20 is a real change
        // again.
        processor->undoManager.clearUndoHistory();
        request("begin");
        request("set", R"({"id": "vca_threshold", "value": -20})");
        const auto tree = processor->apvts.copyState().toXmlString();
        HostRecorder host(*processor);

        auto p = object("{}");
        p.getDynamicObject()->setProperty("id", id);
        EXPECT_EQ(errorOf(request("loadPreset", p)), text(noPreset)) << id;
        // The refusal comes after the gestures have been ended, so the host hears this end and no
        // change of value.
        EXPECT_EQ(host.idsOf(HostRecorder::end), juce::StringArray("vca_threshold")) << id;
        EXPECT_TRUE(host.idsOf(HostRecorder::changed).isEmpty()) << id;
        EXPECT_EQ(processor->apvts.copyState().toXmlString(), tree) << id;

        // A fresh boundary: one undo takes back exactly the edit before the request.
        request("set", R"({"id": "vca_threshold", "value": -30})");
        // Without a new transaction in the refused request, -30 would join the step of -20, and
        // this undo would go all the way back to 0.
        request("undo");
        EXPECT_EQ(value("vca_threshold"), -20.0f) << id;
        request("undo");
        EXPECT_EQ(value("vca_threshold"), 0.0f) << id;
    }
}

TEST_F(RequestDispatcher, UserPresetsSaveListAndLoadThroughTheCommands)
{
    request("set", R"({"id": "vca_threshold", "value": -21})");
    // The blanks around the name are trimmed before it is used: the reply, the file name and the
    // id below are all without them.
    auto reply = request("savePreset", R"({"name": "  Lead Vocal  "})");
    ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);
    // Saving can alter the list of presets, so the reply carries a fresh one; the schema cannot
    // change and is left out.
    EXPECT_EQ(keysOf(reply).joinIntoString(","), "values,ui,listen,preset,dirty,canUndo,canRedo,ab,presets");
    EXPECT_EQ(reply["preset"].toString(), "Lead Vocal");
    EXPECT_FALSE((bool)reply["dirty"]);
    EXPECT_EQ(processor->apvts.state["ui_preset_name"].toString(), "Lead Vocal");
    EXPECT_TRUE(presetFolder().getChildFile("Lead Vocal.comppreset").existsAsFile());
    // User presets follow the factory ones, so the only one saved so far is the last entry.
    const auto last = reply["presets"][reply["presets"].size() - 1];
    EXPECT_EQ(last["id"].toString(), "user:Lead Vocal");
    EXPECT_TRUE((bool)last["user"]);

    // The same name again is refused unless it may overwrite.
    request("set", R"({"id": "vca_threshold", "value": -33})");
    EXPECT_TRUE((bool)request("state")["dirty"]);
    // Refused both without the flag and with it set to false. The current value is -33 by now,
    // while the file still holds -21.
    EXPECT_EQ(errorOf(request("savePreset", R"({"name": "Lead Vocal"})")), text("同名预设已存在，请更换名称"));
    EXPECT_EQ(errorOf(request("savePreset", R"({"name": "Lead Vocal", "overwrite": false})")),
              text("同名预设已存在，请更换名称"));
    EXPECT_TRUE(isStateObject(request("savePreset", R"({"name": "Lead Vocal", "overwrite": true})")));

    // Sixty characters fit.
    const auto sixty = std::string(60, 'n');
    // One character less than the refused name of 61. The temporary string lives until the whole
    // expression has ended, so c_str() stays valid during the request.
    EXPECT_TRUE(isStateObject(request("savePreset", ("{\"name\": \"" + sixty + "\"}").c_str())));

    // Loading brings back the file's values; the name is taken from the id.
    request("set", R"({"id": "vca_threshold", "value": -5})");
    reply = request("loadPreset", R"({"id": "user:Lead Vocal"})");
    ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);
    // The -33 comes from the save with overwrite; -21 would mean that the first file had been left
    // in place, and -5 that nothing was loaded.
    EXPECT_EQ(value("vca_threshold"), -33.0f);
    EXPECT_EQ(reply["preset"].toString(), "Lead Vocal");
    EXPECT_FALSE((bool)reply["dirty"]);
    EXPECT_FALSE((bool)reply["canUndo"]) << "a user preset replaces the whole state";

    // Names compare exactly.
    EXPECT_EQ(errorOf(request("loadPreset", R"({"id": "user:lead vocal"})")), text(noPreset));
}

// A leading "~" is no path character: such names save, list and load.
TEST_F(RequestDispatcher, NamesStartingWithATildeSaveAndLoadThroughTheCommands)
{
    for (const char* name : {"~x", "~", "~root"})
    {
        SCOPED_TRACE(name);
        request("set", R"({"id": "vca_threshold", "value": -27})");
        auto p = object("{}");
        p.getDynamicObject()->setProperty("name", juce::String(name));
        auto reply = request("savePreset", p);
        ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);
        EXPECT_EQ(reply["preset"].toString(), name);
        // The path is joined as text because on POSIX systems juce::File takes a name starting
        // with "~" as an absolute path, so getChildFile() would look outside the preset folder.
        EXPECT_TRUE(juce::File(presetFolder().getFullPathName() + "/" + name + ".comppreset").existsAsFile());

        bool listed = false;
        for (const auto& preset : *reply["presets"].getArray())
            listed = listed || preset["id"].toString() == "user:" + juce::String(name);
        EXPECT_TRUE(listed);

        // Moves away from the saved -27, so that the value found after loading can only come from
        // the file.
        request("set", R"({"id": "vca_threshold", "value": -5})");
        auto load = object("{}");
        load.getDynamicObject()->setProperty("id", "user:" + juce::String(name));
        reply = request("loadPreset", load);
        ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);
        EXPECT_EQ(value("vca_threshold"), -27.0f);
        EXPECT_EQ(reply["preset"].toString(), name);
    }
}

TEST_F(RequestDispatcher, UnreadableUserPresetIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(presetFolder().createDirectory());
    // The XML breaks off in the middle of a tag. The file exists under a valid name, so the id is
    // found and it is the reading that fails, which has a message of its own.
    ASSERT_TRUE(presetFolder().getChildFile("Broken.comppreset").replaceWithText("<Parameters><PARAM"));
    request("set", R"({"id": "vca_threshold", "value": -21})");
    request("end");
    const auto tree = processor->apvts.copyState().toXmlString();
    const auto name = request("state")["preset"].toString();

    EXPECT_EQ(errorOf(request("loadPreset", R"({"id": "user:Broken"})")), text("预设读取失败"));
    EXPECT_EQ(processor->apvts.copyState().toXmlString(), tree);
    EXPECT_EQ(request("state")["preset"].toString(), name);
    // The unsaved edit to -21 is still in place, so the state remains dirty; a failed load must
    // not mark it as clean.
    EXPECT_TRUE((bool)request("state")["dirty"]);
}

TEST_F(RequestDispatcher, SaveThatCannotWriteIsReported)
{
    // A file where the preset folder should be: nothing can be written there.
    ASSERT_TRUE(presetFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE(presetFolder().replaceWithText("not a folder"));
    EXPECT_EQ(errorOf(request("savePreset", R"({"name": "Lead"})")), text("预设保存失败"));
    // The name of the preset may change only after a successful write, so the refused "Lead" must
    // not show up here.
    EXPECT_EQ(request("state")["preset"].toString(), "Default Settings");
}

// --- "ui" -------------------------------------------------------------------------------

TEST_F(RequestDispatcher, UiSettingsAreStoredThemedScaledAndSavedAtOnce)
{
    // One request mixes known settings, an unsupported language and an unknown key. The language
    // is kept as text, the unknown key is dropped.
    auto reply = request("ui", R"({"language": "klingon", "tips": "off", "grRange": 12, "levelRange": 30,
                                   "layers": {"input": true, "gr": false}, "theme": "dark", "unknown": 1})");
    ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);
    EXPECT_EQ(reply["ui"]["language"].toString(), "klingon") << "stored as sent";
    EXPECT_EQ(reply["ui"]["tips"].toString(), "off");
    EXPECT_EQ((int)reply["ui"]["grRange"], 12);
    EXPECT_TRUE((bool)reply["ui"]["layers"]["input"]);
    EXPECT_EQ(reply["ui"]["theme"].toString(), "dark");
    EXPECT_FALSE(reply["ui"].hasProperty("unknown"));
    EXPECT_EQ(value("theme"), 1.0f);
    EXPECT_FALSE((bool)reply["dirty"]) << "the theme is no sound";

    // Saved at once, with only the valid values.
    const auto saved = juce::JSON::parse(preferencesFile());
    // The two stores differ: the preferences file takes only values that pass the check, so the
    // language is absent from it, while ui_web_config in the processor's state keeps it as it was
    // sent.
    EXPECT_EQ(saved["theme"].toString(), "dark");
    EXPECT_EQ(saved["tips"].toString(), "off");
    EXPECT_FALSE(saved.hasProperty("language"));
    const auto stored = juce::JSON::parse(processor->apvts.state["ui_web_config"].toString());
    EXPECT_EQ(stored["language"].toString(), "klingon");

    for (const auto* theme : {R"({"theme": "light"})", R"({"theme": "Dark"})", R"({"theme": 1})"})
    {
        // Back to dark before each case, so that light has to be the result of the request that
        // follows. Anything but the exact text "dark" gives light, be it another case or a number.
        request("ui", R"({"theme": "dark"})");
        reply = request("ui", theme);
        EXPECT_EQ(reply["ui"]["theme"].toString(), "light") << theme;
        EXPECT_EQ(value("theme"), 0.0f) << theme;
    }
}

// A restored state whose configuration is 70,000 brackets: the editor opens
// with its defaults and writes its own configuration over the stored one.
TEST_F(RequestDispatcher, ADeepRestoredConfigurationOpensTheDefaultsAndIsNotKept)
{
    // Closed before the state is replaced, so that the configuration is met by an editor that is
    // just opening, which is the path under test.
    editor.reset();
    auto tree = processor->apvts.copyState();
    tree.setProperty("ui_web_config", "{\"language\": \"zh\", \"a\": " + juce::String::repeatedString("[", 70000),
                     nullptr);
    juce::MemoryBlock block;
    // Packs the tree in the binary form that JUCE uses for XML states, so that it enters through
    // setStateInformation() as it would from a host.
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), block);
    processor->setStateInformation(block.getData(), (int)block.getSize());
    // Makes sure that the brackets survived the way through XML; if they had been lost, the checks
    // below would pass without testing anything.
    ASSERT_TRUE(processor->apvts.state["ui_web_config"].toString().endsWith("[[["));

    openEditor();
    // The text also names "zh" ahead of the brackets. Getting "en" shows that the configuration is
    // dropped as a whole and not read up to the point where it breaks.
    EXPECT_EQ(request("state")["ui"]["language"].toString(), "en");
    const auto stored = processor->apvts.state["ui_web_config"].toString();
    // Only the first 80 characters are printed, since a failure could otherwise put all 70,000
    // brackets into the log.
    EXPECT_FALSE(stored.contains("[[")) << stored.substring(0, 80);
    EXPECT_TRUE(isJsonObject(juce::JSON::parse(stored)));
}

// An old settings file with an instruction followed by text would hold the
// editor in JUCE's parser for ever; it is ignored, and a plain one is read.
TEST_F(RequestDispatcher, AnOldSettingsFileThatTheParserWouldLoopOnIsIgnored)
{
    const auto file = getOldSettingsFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const juce::String chinese = "<PROPERTIES><VALUE name=\"language_is_english\" val=\"0\"/>";
    // The two files differ by the single "y" after the instruction. Both say that the language is
    // not English, so "en" means the file was ignored and "zh" that it was read. Inside this loop,
    // text is the file's content and hides the helper function of that name.
    for (const auto& [text, language] : {std::pair{chinese + "<?x?>y</PROPERTIES>", "en"},
                                         std::pair{chinese + "<?x?></PROPERTIES>", "zh"}})
    {
        ASSERT_TRUE(file.replaceWithText(text));
        editor.reset();
        // The old settings fill only what the state's configuration lacks.
        processor->apvts.state.removeProperty("ui_web_config", nullptr);
        // Preferences left behind by the previous round could otherwise supply the language in
        // place of the old file.
        preferencesFile().deleteFile();
        openEditor();
        EXPECT_EQ(request("state")["ui"]["language"].toString(), language) << text;
    }
}

TEST_F(RequestDispatcher, UiScaleIsClampedAndResizesAfterTheCallReturns)
{
    struct Case
    {
        const char* payload;
        double scale;
        int width, height;
        bool history;
    };
    // The cases build on each other, so their order matters: a scale sent as text is ignored and
    // leaves the 0.85 of the row before, and hiding the history keeps 1.25. Sizes are 1100 by 750
    // times the scale, rounded: 750 * 0.85 = 637.5 gives 638. Without the history the height is
    // 555 at 1.25, which is 444 unscaled.
    const Case cases[] = {
        {R"({"scale": 2})", 1.5, 1650, 1125, true},       {R"({"scale": 0.5})", 0.85, 935, 638, true},
        {R"({"scale": "1.2"})", 0.85, 935, 638, true},    {R"({"scale": 1.25})", 1.25, 1375, 938, true},
        {R"({"history": false})", 1.25, 1375, 555, false}, {R"({"history": true, "scale": 1})", 1.0, 1100, 750, true},
    };
    for (const auto& c : cases)
    {
        const int widthBefore = editor->getWidth();
        const auto reply = request("ui", c.payload);
        EXPECT_NEAR((double)reply["ui"]["scale"], c.scale, 1e-6) << c.payload;
        // Inside the call the window keeps its size; the resize follows.
        EXPECT_EQ(editor->getWidth(), widthBefore) << c.payload;
        // The resize waits in the message queue, so the loop has to run before the new size can be
        // read.
        pumpMessages(50);
        EXPECT_EQ(editor->getWidth(), c.width) << c.payload;
        EXPECT_EQ(editor->getHeight(), c.height) << c.payload;
        EXPECT_EQ((bool)processor->apvts.state["ui_history_visible"], c.history) << c.payload;
    }
}

TEST_F(RequestDispatcher, UiPayloadOf4096CharactersIsApplied)
{
    const auto reply = request("ui", uiOfLength(4096));
    ASSERT_TRUE(isStateObject(reply)) << errorOf(reply);
    // The full length has arrived, so a payload exactly at the limit is neither refused nor cut
    // short.
    EXPECT_EQ(reply["ui"]["language"].toString().length(), 4096 - juce::JSON::toString(object(R"({"language": ""})")).length());
}

// --- Restoring a snapshot -------------------------------------------------------------------

TEST_F(RequestDispatcher, RestoringASnapshotKeepsTheLookAndUiDataAndClearsHistory)
{
    processor->setParameterValue("vca_threshold", -27.0f);
    processor->apvts.state.setProperty("listen_target_gr", 3.0, nullptr);
    // copyState() returns a deep copy, so the edits that follow do not reach the snapshot: it
    // keeps the threshold of -27 and the listen target of 3.
    const auto snapshot = processor->apvts.copyState();

    processor->setParameterValue("vca_threshold", -5.0f);
    request("ui", R"({"theme": "dark", "language": "zh"})");
    processor->apvts.state.setProperty("listen_target_gr", 9.0, nullptr);
    processor->apvts.state.setProperty("ui_preset_name", "Later", nullptr);
    const auto webConfig = processor->apvts.state["ui_web_config"].toString();

    HostRecorder host(*processor);
    // Only the sound comes from the snapshot. What was set after it was taken stays: the dark
    // theme, the web configuration, the listen target of 9 and the preset name.
    editor->restoreStateSnapshot(snapshot);
    EXPECT_EQ(value("vca_threshold"), -27.0f);
    EXPECT_EQ(value("theme"), 1.0f);
    EXPECT_EQ(processor->apvts.state["ui_web_config"].toString(), webConfig);
    EXPECT_EQ((double)processor->apvts.state["listen_target_gr"], 9.0);
    EXPECT_EQ(processor->apvts.state["ui_preset_name"].toString(), "Later");
    // The steps recorded so far belong to the values that were just replaced, so none of them may
    // be left to undo.
    EXPECT_FALSE(processor->undoManager.canUndo());
    // As after an undo or a factory preset, the host is told about each parameter in a gesture of
    // its own, including those whose value stayed the same.
    EXPECT_EQ(host.idsOf(HostRecorder::begin).size(), processor->getParameters().size());
}
