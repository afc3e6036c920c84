/*
 * Feeds 3000 generated requests to the editor and sorts each reply into refusal or answer. The
 * test snapshots the processor before a request, sends it, and compares a second snapshot when the
 * reply is an error; a host recorder attached before the first request shows what reached the host
 * meanwhile. State carries over between requests, so a failure at request i can depend on those
 * before it.
 */
#include "core/ParameterDescription.h"
#include "support/unit/EditorFixture.h"
#include "support/unit/HostRecorder.h"
#include "support/unit/JsonValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Random requests from a fixed seed: real command names, near misses and
// noise, with payloads of every JSON shape, some hostile.
class RequestGenerator
{
public:
    // The class takes its randomness from this one generator, so the seed fixes the whole
    // sequence; adding, removing or reordering a single draw changes the requests after it.
    explicit RequestGenerator(juce::int64 seed) : random(seed) {}

    juce::String command()
    {
        static const char* const names[] = {"initialize", "state",      "begin",       "end",       "set",
                                            "ui",         "undo",       "redo",        "ab",        "copyAB",
                                            "loadPreset", "savePreset", "listenStart", "listenStop"};
        const auto name = juce::String(names[random.nextInt((int)std::size(names))]);
        // Five of the eight outcomes keep the real name. The others turn "copyAB" into "COPYAB" or
        // "copyAB ", or give up to 11 random pieces, possibly none.
        switch (random.nextInt(8))
        {
            case 0: return name.toUpperCase();
            case 1: return name + " ";
            case 2: return text(random.nextInt(12));
            default: return name;
        }
    }

    juce::var payload()
    {
        if (random.nextInt(4) == 0)
            return value(0);
        // Mostly objects with the keys the commands read.
        static const char* const keys[] = {"id", "value", "slot", "name", "overwrite", "scale", "theme",
                                           "history", "language", "layers", "target", "reuse"};
        auto* object = new juce::DynamicObject();
        const int count = random.nextInt(6);
        // Keys may repeat, and setProperty then replaces the earlier value, so the object can end
        // up with fewer than count properties.
        for (int i = 0; i < count; ++i)
            object->setProperty(keys[random.nextInt((int)std::size(keys))], value(0));
        return juce::var(object);
    }

    juce::Array<juce::var> arguments()
    {
        juce::Array<juce::var> args;
        // Mostly two elements, sometimes another count.
        const int count = random.nextInt(10) == 0 ? random.nextInt(4) : 2;
        // Once in twenty the command slot itself gets an arbitrary value, so the receiver can't
        // rely on finding a string there.
        if (count > 0)
            args.add(random.nextInt(20) == 0 ? value(0) : juce::var(command()));
        for (int i = 1; i < count; ++i)
            args.add(payload());
        return args;
    }

private:
    juce::var value(int depth)
    {
        static const char* const ids[] = {"mode",    "vca_threshold", "fet_input", "fet_output", "in_out_link",
                                          "theme",   "threshold",     "factory:3", "factory:99", "user:x",
                                          "A",       "B",             "dark",      "light",      ""};
        // Past depth 3 the draw stops at 8, which leaves out the nested, array and object cases.
        // An array made at depth 3 therefore holds plain values, and the recursion ends.
        switch (random.nextInt(depth > 3 ? 9 : 12))
        {
            case 0: return {};
            case 1: return random.nextBool();
            case 2: return random.nextInt(200) - 100;
            // The exponent runs from -5 to 34, so results range from tiny fractions to almost 5e33
            // either way, far past what an int holds.
            case 3: return (random.nextDouble() - 0.5) * std::pow(10.0, random.nextInt(40) - 5);
            case 4: return std::numeric_limits<double>::quiet_NaN();
            case 5: return random.nextBool() ? std::numeric_limits<double>::infinity()
                                             : -std::numeric_limits<double>::infinity();
            case 6: return ids[random.nextInt((int)std::size(ids))];
            case 7: return text(random.nextInt(80));
            case 8: return juce::String::repeatedString("x", random.nextInt(200'000));
            case 9: return nested(random.nextInt(3000));
            case 10:
            {
                juce::Array<juce::var> array;
                for (int i = random.nextInt(5); i > 0; --i)
                    array.add(value(depth + 1));
                return array;
            }
            default:
            {
                auto* object = new juce::DynamicObject();
                for (int i = random.nextInt(5); i > 0; --i)
                    object->setProperty(text(1 + random.nextInt(8)), value(depth + 1));
                return juce::var(object);
            }
        }
    }

    // Builds the chain from the inside out, wrapping an empty object depth times in a loop, so
    // thousands of levels need no recursion here. Depth 0 returns the bare empty object.
    juce::var nested(int depth)
    {
        juce::var v = juce::var(new juce::DynamicObject());
        for (int i = 0; i < depth; ++i)
        {
            if (random.nextBool())
            {
                juce::Array<juce::var> array;
                array.add(v);
                v = array;
            }
            else
            {
                auto* object = new juce::DynamicObject();
                object->setProperty("layers", v);
                v = juce::var(object);
            }
        }
        return v;
    }

    // The length counts pieces, not characters: "factory:" alone is eight characters, so text(79)
    // can reach 632.
    juce::String text(int length)
    {
        static const char* const pieces[] = {"a", "Z", "0", "9", ":", "/", "\\", " ", "\t", "-", ".",
                                             "\xe9\x9f\xb3", "\xef\xbc\x8c", "factory:", "user:", "\xf0\x9f\x8e\xb5"};
        juce::String s;
        for (int i = 0; i < length; ++i)
            s += juce::String::fromUTF8(pieces[random.nextInt((int)std::size(pieces))]);
        return s;
    }

    juce::Random random;
};

bool isErrorReply(const juce::var& reply)
{
    return errorOf(reply).isNotEmpty();
}

// Compares the keys in order as one joined prefix, so a missing or reordered key fails while
// further keys after "ab" are accepted.
bool isStateReply(const juce::var& reply)
{
    return keysOf(reply).joinIntoString(",").startsWith("values,ui,listen,preset,dirty,canUndo,canRedo,ab");
}

class RequestFuzz : public EditorFixture
{
protected:
    // Joins what a refusal must preserve into one comparable string. Taking the snapshot sends a
    // "state" request of its own.
    juce::String everything()
    {
        return processor->apvts.copyState().toXmlString() + juce::JSON::toString(request("state"), true)
               + juce::String(processor->activeSlot);
    }
};
} // namespace

TEST_F(RequestFuzz, RandomRequestsNeverCrashAndEveryRefusalChangesNothing)
{
    RequestGenerator generator(20261231);
    HostRecorder host(*processor);
    int refusals = 0, answers = 0;

    for (int i = 0; i < 3000; ++i)
    {
        const auto arguments = generator.arguments();
        const auto before = everything();
        // Counted after the snapshot, so its "state" request can't add to the events charged to
        // this call. The second snapshot runs before those events are examined, so "state" has to
        // stay silent towards the host.
        const auto heardBefore = host.events.size();
        const auto reply = call(arguments);

        if (isErrorReply(reply))
        {
            ++refusals;
            const bool loadPreset = arguments.size() == 2 && arguments[0].toString() == "loadPreset";
            EXPECT_EQ(everything(), before) << i << " " << juce::JSON::toString(juce::var(arguments), true).substring(0, 200);
            // A refused preset load has ended the gestures; nothing else speaks to the host.
            for (auto e = heardBefore; e < host.events.size(); ++e)
                EXPECT_TRUE(loadPreset && host.events[e].kind == HostRecorder::end) << i;
        }
        else
        {
            ++answers;
            const bool begin = reply.isBool() && (bool)reply;
            EXPECT_TRUE(begin || isStateReply(reply)) << i << " " << juce::JSON::toString(reply, true).substring(0, 200);
        }
        // Stops at the first failing request, since later ones would run on a state already in
        // doubt. The counts below may then fail as a mere consequence.
        if (HasFailure())
            break;
    }

    // Both kinds of reply were exercised.
    EXPECT_GT(refusals, 300);
    EXPECT_GT(answers, 300);

    // Every gesture opened along the way is closed by the next "end".
    request("end");
    EXPECT_EQ(host.idsOf(HostRecorder::begin).size(), host.idsOf(HostRecorder::end).size());
    // And every parameter holds a legal value.
    for (const auto* id : ParameterIds::all)
    {
        const auto& range = processor->apvts.getParameter(id)->getNormalisableRange();
        // The generator can send NaN, infinities and numbers near 5e33, so this checks that none
        // of them ended up in a parameter.
        EXPECT_TRUE(std::isfinite(value(id))) << id;
        EXPECT_GE(value(id), range.start) << id;
        EXPECT_LE(value(id), range.end) << id;
    }
}
