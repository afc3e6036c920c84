#include "core/StateXml.h"

#include <cstring>

namespace
{
// Strict UTF-8: no stray continuation bytes, overlong forms or surrogates.
// JUCE keeps invalid bytes in its strings and its parser can decode such a
// byte as markup ('<' from 0xBC), so only valid text is scanned byte by byte.
bool isStrictUtf8(const unsigned char* p, const unsigned char* end)
{
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;

        if (end - p <= extra || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i)
            if (!continuation(p[i]))
                return false;
        p += extra + 1;
    }
    return true;
}

// The scan walks the text as JUCE's parser would and refuses whatever strays
// from plain markup, so that its count of open elements is never below the
// parser's recursion depth: the parser recovers from some errors and reads on,
// and a scan that lost its place there could miss nested elements.
class StateXmlScan
{
public:
    StateXmlScan(const char* text, size_t size) : p(text), end(text + size) {}

    bool run()
    {
        if (!skipMisc())
            return false;
        if (!startsElement())
            return false;

        int depth = 0;
        for (;;)
        {
            // At the start of an element: '<' and a name.
            if (++depth > maxStateXmlDepth)
                return false;
            ++p;
            skipName();

            const auto tag = readRestOfTag();
            if (tag == Tag::bad)
                return false;
            if (tag == Tag::empty)
                --depth;

            // Content up to the next child element, or the close of the
            // current one; the document ends with its root.
            for (;;)
            {
                if (depth == 0)
                    return true;
                const auto next = readContent();
                if (next == Content::bad)
                    return false;
                if (next == Content::child)
                    break;
                --depth; // Content::close
            }
        }
    }

private:
    enum class Tag
    {
        bad,
        open,
        empty
    };
    enum class Content
    {
        bad,
        child,
        close
    };

    const char* p;
    const char* const end;

    bool atEnd() const { return p >= end || *p == 0; }
    bool lookingAt(const char* s) const
    {
        const auto n = std::strlen(s);
        return (size_t)(end - p) >= n && std::memcmp(p, s, n) == 0;
    }

    // The ASCII characters of JUCE's XML names; other characters are refused
    // wherever a name could continue.
    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipSpace()
    {
        while (!atEnd() && isSpace(*p))
            ++p;
    }
    void skipName()
    {
        while (!atEnd() && isNameChar(*p))
            ++p;
    }

    // Moves past the next occurrence of terminator; false when there is none.
    bool skipPast(const char* terminator)
    {
        const auto n = std::strlen(terminator);
        for (; !atEnd(); ++p)
            if (lookingAt(terminator))
            {
                p += n;
                return true;
            }
        return false;
    }

    bool startsElement() const { return !atEnd() && *p == '<' && p + 1 < end && isNameChar(p[1]); }

    // Space, comments and processing instructions (the XML declaration too).
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (lookingAt("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return false;
            }
            else if (lookingAt("<?"))
            {
                p += 2;
                if (!skipPast("?>"))
                    return false;
            }
            else
                return true;
        }
    }

    // A reference after '&': a character number, or a name; the name may be
    // one the parser does not know, which it then keeps as plain text.
    bool skipReference()
    {
        ++p;
        if (!atEnd() && *p == '#')
        {
            ++p;
            const bool hex = !atEnd() && (*p == 'x' || *p == 'X');
            if (hex)
                ++p;
            int digits = 0;
            for (; !atEnd() && *p != ';'; ++p, ++digits)
            {
                const char c = *p;
                const bool digit = (c >= '0' && c <= '9') ||
                                   (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
                if (!digit || digits == (hex ? 8 : 12))
                    return false;
            }
            if (digits == 0 || atEnd())
                return false;
            ++p;
            return true;
        }

        const auto nameStart = p;
        skipName();
        if (p == nameStart || atEnd() || *p != ';')
            return false;
        ++p;
        return true;
    }

    // After the element's name: attributes, then '>' or "/>".
    Tag readRestOfTag()
    {
        for (;;)
        {
            skipSpace();
            if (atEnd())
                return Tag::bad;
            if (*p == '>')
            {
                ++p;
                return Tag::open;
            }
            if (lookingAt("/>"))
            {
                p += 2;
                return Tag::empty;
            }
            if (!isNameChar(*p))
                return Tag::bad;

            skipName();
            skipSpace();
            if (atEnd() || *p != '=')
                return Tag::bad;
            ++p;
            skipSpace();
            if (atEnd() || (*p != '"' && *p != '\''))
                return Tag::bad;

            const char quote = *p++;
            for (;;)
            {
                if (atEnd())
                    return Tag::bad;
                if (*p == quote)
                {
                    ++p;
                    break;
                }
                if (*p == '&')
                {
                    if (!skipReference())
                        return Tag::bad;
                }
                else
                    ++p;
            }
        }
    }

    // After an instruction in content, JUCE's parser skips white space,
    // comments and further instructions; when it lands on anything but '<' it
    // steps back to the instruction to read text and never moves again. So an
    // instruction there must be followed by markup. The white space is JUCE's
    // own test, so that the scan skips exactly what the parser would.
    bool markupFollowsInstruction()
    {
        for (;;)
        {
            auto afterSpace = juce::CharPointer_UTF8(p);
            afterSpace.incrementToEndOfWhitespace();
            p = afterSpace.getAddress();
            if (lookingAt("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return false;
            }
            else if (lookingAt("<?"))
            {
                p += 2;
                if (!skipPast("?>"))
                    return false;
            }
            else
                return !atEnd() && *p == '<';
        }
    }

    // Text, comments, CDATA and processing instructions, up to the start of a
    // child element (left at its '<') or past the close of the current one.
    Content readContent()
    {
        for (;;)
        {
            if (atEnd())
                return Content::bad;

            if (*p == '&')
            {
                if (!skipReference())
                    return Content::bad;
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (lookingAt("</"))
                return skipPast(">") ? Content::close : Content::bad;
            if (lookingAt("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return Content::bad;
                continue;
            }
            if (lookingAt("<![CDATA["))
            {
                p += 9;
                if (!skipPast("]]>"))
                    return Content::bad;
                continue;
            }
            if (lookingAt("<?"))
            {
                p += 2;
                if (!skipPast("?>") || !markupFollowsInstruction())
                    return Content::bad;
                continue;
            }
            return startsElement() ? Content::child : Content::bad;
        }
    }
};
} // namespace

bool isSafeStateXml(const juce::String& text)
{
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return false;

    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen(utf8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    return isStrictUtf8(bytes, bytes + size) && StateXmlScan(utf8, size).run();
}

std::unique_ptr<juce::XmlElement> parseStateXml(const juce::String& text)
{
    if (!isSafeStateXml(text))
        return nullptr;
    return juce::parseXML(text);
}
