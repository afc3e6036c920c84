#include "core/StateXml.h"

#include "core/StrictUtf8.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// An attribute value that holds references. JUCE's parser builds such a value
// one reference at a time into a string that grows by a few bytes per step,
// which takes time quadratic in the value's length; the scan decodes it once
// instead and hands the parser the value empty.
struct DecodedAttribute
{
    int element = 0;   // the element's place in document order
    int attribute = 0; // the attribute's place among the element's attributes
    juce::String name, value;
};

bool equalsIgnoringCase(const char* p, const char* end, const char* word)
{
    const auto n = std::strlen(word);
    if ((size_t)(end - p) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (juce::CharacterFunctions::toLowerCase((juce::juce_wchar)p[i]) != (juce::juce_wchar)word[i])
            return false;
    return true;
}

// The text of one reference (between '&' and ';', already checked by the
// scan) as JUCE's parser reads it: the five predefined names in any case, a
// character number written as JUCE writes the character (nothing for 0), and
// any other name as the name itself.
void appendReference(const char* p, const char* end, std::string& out)
{
    static const std::pair<const char*, char> predefined[] = {
        {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
    for (const auto& [name, c] : predefined)
        if (equalsIgnoringCase(p, end, name))
        {
            out += c;
            return;
        }

    if (*p != '#')
    {
        out.append(p, end);
        return;
    }

    juce::int64 code = 0;
    if (p[1] == 'x' || p[1] == 'X')
        for (auto* d = p + 2; d < end; ++d)
            code = (code << 4) | juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)*d);
    else
        for (auto* d = p + 1; d < end; ++d)
            code = code * 10 + (*d - '0');

    const auto c = (juce::juce_wchar)code;
    if (c == 0)
        return;
    char bytes[8];
    juce::CharPointer_UTF8 writer(bytes);
    writer.write(c);
    out.append(bytes, writer.getAddress());
}

// The value between its quotes with every reference replaced by its text.
juce::String decodeAttributeValue(const char* p, const char* end)
{
    std::string out;
    out.reserve((size_t)(end - p));
    while (p < end)
    {
        const auto* amp = static_cast<const char*>(std::memchr(p, '&', (size_t)(end - p)));
        if (amp == nullptr)
        {
            out.append(p, end);
            break;
        }
        out.append(p, amp);
        const auto* semicolon = static_cast<const char*>(std::memchr(amp, ';', (size_t)(end - amp)));
        appendReference(amp + 1, semicolon, out);
        p = semicolon + 1;
    }
    return juce::String(juce::CharPointer_UTF8(out.data()), juce::CharPointer_UTF8(out.data() + out.size()));
}

// The scan walks the text as JUCE's parser would and refuses whatever strays
// from plain markup, so that its count of open elements is never below the
// parser's recursion depth: the parser recovers from some errors and reads on,
// and a scan that lost its place there could miss nested elements.
class StateXmlScan
{
public:
    StateXmlScan(const char* text, size_t size) : p(text), end(text + size), copiedUpTo(text) {}

    // Attribute values that hold references, decoded, in document order.
    std::vector<DecodedAttribute> decoded;

    // The text for JUCE's parser with those values left empty, once the scan
    // has run and found some.
    juce::String takeParserText()
    {
        withoutDecodedValues.append(copiedUpTo, end);
        copiedUpTo = end;
        const auto* text = withoutDecodedValues.data();
        juce::String result(juce::CharPointer_UTF8(text), juce::CharPointer_UTF8(text + withoutDecodedValues.size()));
        std::string().swap(withoutDecodedValues);
        return result;
    }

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
            if (++elements > maxStateXmlElements)
                return false;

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
    const char* copiedUpTo; // the text before this is in withoutDecodedValues
    std::string withoutDecodedValues;
    int elements = 0; // elements started so far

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

    // JUCE's own white-space test, where the scan must skip what the parser skips.
    void skipJuceSpace()
    {
        auto afterSpace = juce::CharPointer_UTF8(p);
        afterSpace.incrementToEndOfWhitespace();
        p = afterSpace.getAddress();
    }

    // Space, comments and processing instructions (the XML declaration too).
    bool skipMisc(bool withJuceSpace = false)
    {
        for (;;)
        {
            if (withJuceSpace)
                skipJuceSpace();
            else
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
        for (int attributes = 0;; ++attributes)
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
            if (!isNameChar(*p) || attributes == maxStateXmlAttributes)
                return Tag::bad;

            const auto nameStart = p;
            skipName();
            const auto nameEnd = p;
            skipSpace();
            if (atEnd() || *p != '=')
                return Tag::bad;
            ++p;
            skipSpace();
            if (atEnd() || (*p != '"' && *p != '\''))
                return Tag::bad;

            const char quote = *p++;
            const auto valueStart = p;
            bool references = false;
            for (;;)
            {
                if (atEnd())
                    return Tag::bad;
                if (*p == quote)
                    break;
                if (*p == '&')
                {
                    references = true;
                    if (!skipReference())
                        return Tag::bad;
                }
                else
                    ++p;
            }
            if (references)
            {
                decoded.push_back({elements - 1, attributes, juce::String(nameStart, (size_t)(nameEnd - nameStart)),
                                   decodeAttributeValue(valueStart, p)});
                withoutDecodedValues.append(copiedUpTo, valueStart);
                copiedUpTo = p;
            }
            ++p;
        }
    }

    // After an instruction in content, JUCE's parser skips white space,
    // comments and further instructions; when it lands on anything but '<' it
    // steps back to the instruction to read text and never moves again. So an
    // instruction there must be followed by markup. The white space is JUCE's
    // own test, so that the scan skips exactly what the parser would.
    bool markupFollowsInstruction() { return skipMisc(true) && !atEnd() && *p == '<'; }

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

namespace
{
// Puts the decoded values into the elements that JUCE's parser made of the
// text without them; false when an element or attribute is not where the
// scan saw it.
bool restoreDecodedValues(juce::XmlElement& element, const std::vector<DecodedAttribute>& decoded, size_t& next,
                          int& elements)
{
    const int ordinal = elements++;
    for (; next < decoded.size() && decoded[next].element == ordinal; ++next)
    {
        const auto& d = decoded[next];
        if (d.attribute >= element.getNumAttributes() || element.getAttributeName(d.attribute) != d.name)
            return false;
        // The attribute's own string: XmlElement has no setter by position,
        // and one by name would miss a repeated name.
        const_cast<juce::String&>(element.getAttributeValue(d.attribute)) = d.value;
    }
    for (auto* child : element.getChildIterator())
        if (!child->isTextElement() && !restoreDecodedValues(*child, decoded, next, elements))
            return false;
    return true;
}
} // namespace

bool isSafeStateXml(const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen(utf8);
    return size <= maxStateXmlBytes && !text.containsIgnoreCase("<!DOCTYPE") && !text.containsIgnoreCase("<!ENTITY") &&
           isStrictUtf8(utf8, size) && StateXmlScan(utf8, size).run();
}

std::unique_ptr<juce::XmlElement> parseStateXml(const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen(utf8);
    if (size > maxStateXmlBytes || text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY") ||
        !isStrictUtf8(utf8, size))
        return nullptr;

    StateXmlScan scan(utf8, size);
    if (!scan.run())
        return nullptr;
    if (scan.decoded.empty())
        return juce::parseXML(text);

    auto xml = juce::parseXML(scan.takeParserText());
    size_t next = 0;
    int elements = 0;
    if (xml == nullptr || !restoreDecodedValues(*xml, scan.decoded, next, elements) || next != scan.decoded.size())
        return nullptr;
    return xml;
}
