/*
 * Pins down the limits on request payloads: which values turn into text, which factory indexes and
 * preset names are accepted, and how large a "ui" object may be. The tests call the free functions
 * directly, without an editor; in the tables an empty optional means refusal. Two helpers build
 * payloads of an exact written length or a given depth.
 */
#include "editor/RequestPayloads.h"

#include <gtest/gtest.h>

#include <optional>

TEST(RequestPayloads, TextOfAPropertyOnlyForStringsNumbersAndBooleans)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("s", "Lead");
    o->setProperty("i", 7);
    o->setProperty("d", 2.5);
    o->setProperty("b", true);
    o->setProperty("o", juce::var(new juce::DynamicObject()));
    o->setProperty("a", juce::Array<juce::var>{1, 2});
    const juce::var payload(o);

    EXPECT_EQ(payloadText(payload, "s"), "Lead");
    EXPECT_EQ(payloadText(payload, "i"), "7");
    EXPECT_EQ(payloadText(payload, "d"), "2.5");
    EXPECT_EQ(payloadText(payload, "b"), "1");
    // A property of the wrong type reads like a missing one: both give empty text, so a caller
    // can't tell them apart.
    EXPECT_EQ(payloadText(payload, "o"), "");
    EXPECT_EQ(payloadText(payload, "a"), "");
    EXPECT_EQ(payloadText(payload, "missing"), "");
    EXPECT_EQ(payloadText(juce::var("Lead"), "s"), "");
    EXPECT_EQ(payloadText(juce::var(), "s"), "");
}

TEST(RequestPayloads, FactoryIndexIsDigitsBelowTheCount)
{
    struct Case
    {
        const char* digits;
        std::optional<int> index;
    };
    // Leading zeros don't count, so the length of the text alone can't decide. 4294967297 is 2^32
    // + 1 and would wrap to the valid index 1 in 32-bit arithmetic, so the range has to be checked
    // before the number can overflow.
    const Case cases[] = {
        {"0", 0},   {"7", 7},     {"007", 7},    {"31", 31},   {"00000000000000000000031", 31},
        {"32", {}}, {"", {}},     {"-1", {}},    {" 1", {}},   {"1a", {}},
        {"1 ", {}}, {"+1", {}},   {"1.0", {}},   {"0x1", {}},  {"99999999999999999999999", {}},
        {"4294967297", {}},       {"\xd9\xa1", {}}, // Arabic-Indic one: a digit, but not ours
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFactoryPresetIndex(juce::String::fromUTF8(c.digits), 32), c.index) << c.digits;
}

TEST(RequestPayloads, UserPresetNamesAreTrimmedAndBounded)
{
    const auto sixty = juce::String::repeatedString("n", 60);
    struct Case
    {
        juce::String name;
        std::optional<juce::String> accepted;
    };
    // The limit of 60 applies after trimming: sixty with a space on either side is 62 characters
    // and still passes. It counts characters, so 60 three-byte ones pass at 180 bytes while 61
    // fail.
    const Case cases[] = {
        {"Lead", juce::String("Lead")},
        {"  Lead Vocal \t", juce::String("Lead Vocal")},
        {sixty, sixty},
        {" " + sixty + " ", sixty},
        {sixty + "n", {}},
        {juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 60),
         juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 60)},
        {juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 61), {}},
        {"", {}},
        {"   ", {}},
        {"a/b", {}},
        {"a\\b", {}},
        {"Drums: room", {}},
        {"..", juce::String("..")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkUserPresetName(c.name), c.accepted) << c.name;
}

namespace
{
// A "ui" payload whose multi-line JSON text is exactly length characters.
juce::var uiPayloadOfLength(int length)
{
    // The var holds a reference to this object, so padding set through o later shows in payload.
    // Each "x" adds one character to the text, so length - base of them lands on the target;
    // length must be at least base.
    auto* o = new juce::DynamicObject();
    o->setProperty("language", "");
    const juce::var payload(o);
    const int base = juce::JSON::toString(payload).length();
    o->setProperty("language", juce::String::repeatedString("x", length - base));
    return payload;
}

juce::var nested(int depth)
{
    // Depth 0 is a single empty object and each step wraps it once more, so nested(3000) holds
    // 3001 objects and needs 6002 braces.
    juce::var v(new juce::DynamicObject());
    for (int i = 0; i < depth; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("k", v);
        v = juce::var(o);
    }
    return v;
}
} // namespace

TEST(RequestPayloads, UiPayloadIsAnObjectOfAtMost4096Characters)
{
    const auto at = uiPayloadOfLength(4096);
    // Checks the helper first: without the exact length, the verdict below would say nothing about
    // the limit.
    ASSERT_EQ(juce::JSON::toString(at).length(), 4096);
    EXPECT_TRUE(isAcceptableUiPayload(at));
    const auto over = uiPayloadOfLength(4097);
    ASSERT_EQ(juce::JSON::toString(over).length(), 4097);
    EXPECT_FALSE(isAcceptableUiPayload(over));

    EXPECT_TRUE(isAcceptableUiPayload(juce::var(new juce::DynamicObject())));
    EXPECT_FALSE(isAcceptableUiPayload(juce::var()));
    EXPECT_FALSE(isAcceptableUiPayload(juce::var("{}")));
    EXPECT_FALSE(isAcceptableUiPayload(juce::var(3)));
    EXPECT_FALSE(isAcceptableUiPayload(juce::Array<juce::var>{}));
}

TEST(RequestPayloads, UiPayloadCountsCharactersNotBytes)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("language", "");
    const juce::var payload(o);
    const int base = juce::JSON::toString(payload).length();
    // Three bytes each in UTF-8, one character each.
    o->setProperty("language", juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 4096 - base));
    // Shows that the payload is over the limit in bytes, so a check that counted bytes would fail
    // the next line.
    EXPECT_GT(juce::JSON::toString(payload).getNumBytesAsUTF8(), 4096u);
    EXPECT_TRUE(isAcceptableUiPayload(payload));
}

TEST(RequestPayloads, DeepOrHugeUiPayloadsAreRefusedWithoutBeingWritten)
{
    EXPECT_TRUE(isAcceptableUiPayload(nested(10)));
    // Deeper than 4096 characters of brackets can hold: refused by the count alone.
    EXPECT_FALSE(isAcceptableUiPayload(nested(3000)));

    juce::Array<juce::var> many;
    many.resize(1'000'000);
    auto* o = new juce::DynamicObject();
    o->setProperty("layers", many);
    EXPECT_FALSE(isAcceptableUiPayload(juce::var(o)));

    // There is just one property with one value here, so counting elements is not enough; the
    // length of the string has to count too.
    auto* big = new juce::DynamicObject();
    big->setProperty("tips", juce::String::repeatedString("x", 10'000'000));
    EXPECT_FALSE(isAcceptableUiPayload(juce::var(big)));
}
