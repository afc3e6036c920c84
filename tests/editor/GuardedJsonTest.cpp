/*
 * Checks the limits on size and nesting that guard JUCE's recursive JSON reader. Each case holds
 * raw bytes and whether they should pass; one test asks the guard directly, the other sends the
 * same bytes through parse on a small stack. Refused text must come back as a void value.
 */
#include "editor/GuardedJson.h"

#include "support/unit/SmallStack.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String fromBytes(const std::string& bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes.data()),
                        juce::CharPointer_UTF8(bytes.data() + bytes.size()));
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string nestedArrays(int depth)
{
    return repeated("[", depth) + repeated("]", depth);
}

// The size asked for must be at least the 18 bytes of the object itself, since the unsigned
// subtraction below would wrap. Trailing spaces add length without adding depth.
std::string paddedObject(size_t bytes)
{
    std::string text = R"({"language": "zh"})";
    text.append(bytes - text.size(), ' ');
    return text;
}

struct Case
{
    const char* what;
    std::string text;
    bool within;
};

// Brackets inside quoted text don't count, so the guard must see quotes open and close just where
// JUCE does. In ["'", followed by brackets, the single quote is plain text; taking it as an
// opening quote would hide all the nesting after it.
const Case cases[] = {
    {"a configuration", R"({"language": "zh", "scale": 1.25, "layers": {"gr": false}})", true},
    {"empty text", "", true},
    {"nesting of the limit", nestedArrays(GuardedJson::maxDepth), true},
    {"objects nested to the limit",
     repeated(R"({"a":)", GuardedJson::maxDepth - 1) + "{}" + repeated("}", GuardedJson::maxDepth - 1), true},
    {"brackets inside double-quoted text", R"({"a": ")" + repeated("[{", 1000) + R"("})", true},
    {"brackets inside single-quoted text", "{\"a\": '" + repeated("[{", 1000) + "'}", true},
    {"an escaped quote inside text", R"({"a": "\"[[[[", "b": 1})" + repeated(" ", 10), true},
    {"closers beyond the openers, then nesting of the limit", "]]]]" + nestedArrays(GuardedJson::maxDepth),
     true},
    {"text of the limit", paddedObject(GuardedJson::maxBytes), true},
    {"Chinese text", "{\"a\": \"\xe4\xb8\xad\xe6\x96\x87\"}", true},

    {"nesting one beyond the limit", nestedArrays(GuardedJson::maxDepth + 1), false},
    {"seventy thousand brackets", repeated("[", 70000), false},
    {"deep nesting behind a double quote inside single quotes", "['\"', " + repeated("[", 20000), false},
    {"deep nesting behind a single quote inside double quotes", "[\"'\", " + repeated("[", 20000), false},
    {"deep nesting behind an escaped backslash", R"(["\\", )" + repeated("[", 20000), false},
    {"deep objects", repeated(R"({"a":)", 100), false},
    {"text one byte beyond the limit", paddedObject(GuardedJson::maxBytes + 1), false},
    {"stray continuation byte read as a quote", "[\"\xa2, " + repeated("[", 20000), false},
    {"overlong quote", "[\"\xc0\xa2, " + repeated("[", 20000), false},
    {"broken sequence that JUCE skips with the quote after it", "[\xe0\xa0\", " + repeated("[", 20000),
     false},
};
} // namespace

TEST(GuardedJson, LimitsDepthAsJuceReadsItAndSize)
{
    for (const auto& c : cases)
        EXPECT_EQ(GuardedJson::isWithinLimits(fromBytes(c.text)), c.within) << c.what;
}

// What the guard passes, JUCE's reader reads on a small stack; what it
// refuses is never read and counts as absent.
TEST(GuardedJson, ParseReadsWhatPassesAndNothingElse)
{
    for (const auto& c : cases)
    {
        juce::var parsed;
        // On a large stack, nesting that slipped past the guard might still be read without
        // trouble; the small one makes it show.
        runOnSmallStack([&] { parsed = GuardedJson::parse(fromBytes(c.text)); });
        if (!c.within)
        {
            EXPECT_TRUE(parsed.isVoid()) << c.what;
        }
    }
    // Shows that parse returns real values, since the loop above checks the result of refused
    // cases only.
    EXPECT_EQ(GuardedJson::parse(R"({"scale": 1.25})")["scale"], juce::var(1.25));
}
