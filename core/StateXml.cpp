#include "core/StateXml.h"

#include "core/StrictUtf8.h"

#include <cstring>

namespace
{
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
    return isStrictUtf8(utf8, size) && StateXmlScan(utf8, size).run();
}

std::unique_ptr<juce::XmlElement> parseStateXml(const juce::String& text)
{
    if (!isSafeStateXml(text))
        return nullptr;
    return juce::parseXML(text);
}
