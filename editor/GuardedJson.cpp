/*
 * Scans a text once with a depth counter instead of recursion, and hands it to JUCE's parser only
 * when size, encoding and nesting pass.
 */
#include "editor/GuardedJson.h"

#include "core/StrictUtf8.h"

#include <cstring>

namespace GuardedJson
{
bool isWithinLimits(const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto size = std::strlen(p);
    if (size > (size_t)maxBytes || !isStrictUtf8(p, size))
        return false;

    int depth = 0;
    char quote = 0; // the quote of the string being read, 0 outside strings
    for (size_t i = 0; i < size; ++i)
    {
        const char c = p[i];
        if (quote != 0)
        {
            // In "a\"[" the escaped quote is skipped, so the string stays open and the bracket is
            // not counted.
            if (c == '\\')
                ++i; // the escaped character, whatever it is
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    // Unclosed brackets pass too; whether the text is well formed is left to the parser.
    return true;
}

juce::var parse(const juce::String& text)
{
    if (!isWithinLimits(text))
        return {};
    return juce::JSON::parse(text);
}
} // namespace GuardedJson
