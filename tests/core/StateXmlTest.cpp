/*
 * Exercises the state text scan, isSafeStateXml, and the reader, parseStateXml, from three sides:
 * fixed documents, comparison with JUCE's own parser, and random documents. One table of cases
 * drives two tests, the first checking the scan's verdict and the second parsing the rows marked
 * as accepted. Other tests bound the text size, the allocations and the memory used on refused
 * documents. The random tests use fixed seeds, one to show that JUCE's own output is accepted, the
 * other to show that accepted text gives a shallow tree.
 */
#include "core/StateXml.h"
#include "core/KeltoCompAudioProcessor.h"
#include "support/HostileXml.h"
#include "support/unit/AllocationCounter.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// One row of the table. The safe flag is the verdict expected from the scan, and it also selects
// the rows that must parse afterwards.
struct Case
{
    const char* what;
    std::string text; // bytes, so that invalid UTF-8 can be written
    bool safe;
};

// The end comes from size(), and the bytes are handed over as UTF-8 without a check here, so that
// malformed sequences reach the scan.
juce::String fromBytes(const std::string& bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes.data()), juce::CharPointer_UTF8(bytes.data() + bytes.size()));
}

std::string nestedBytes(int depth)
{
    return hostile_xml::nested(depth).toStdString();
}

// The root and count - 1 children after it, a parameter and another element in turn.
std::string manyElements(int count)
{
    std::string text = "<Parameters>";
    // Starts at 1 because the root is already one element: a count of 4 gives the root, a PARAM,
    // an a and another PARAM.
    for (int i = 1; i < count; ++i)
        text += i % 2 != 0 ? "<PARAM id=\"x\" value=\"1\"/>" : "<a/>";
    return text + "</Parameters>";
}

// Puts count attributes on a single root, with distinct names and a reference in each value. A
// count of 2 gives a0="&amp;0" and a1="&amp;1".
std::string manyAttributes(int count)
{
    std::string text = "<Parameters";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"&amp;" + std::to_string(i) + "\"";
    return text + "/>";
}

// The same elements, attributes (names, values and order, repeats included)
// and children, compared byte for byte.
void expectSameElements(const juce::XmlElement& a, const juce::XmlElement& b, const std::string& what)
{
    // ASSERT leaves only the current call, so after a mismatch in a child the callers still go on
    // to its siblings. Within one element the asserted counts keep the index loops below inside
    // both lists.
    ASSERT_EQ(a.getTagName(), b.getTagName()) << what;
    ASSERT_EQ(a.getNumAttributes(), b.getNumAttributes()) << what;
    // Goes by index, since a lookup by name would not reach the second of two attributes with the
    // same name.
    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        EXPECT_EQ(a.getAttributeName(i), b.getAttributeName(i)) << what;
        EXPECT_EQ(std::string(a.getAttributeValue(i).toRawUTF8()), std::string(b.getAttributeValue(i).toRawUTF8()))
            << what << ", attribute " << i;
    }
    // JUCE holds text as child elements too, so this count also catches a text run that was lost,
    // split or merged.
    ASSERT_EQ(a.getNumChildElements(), b.getNumChildElements()) << what;
    for (int i = 0; i < a.getNumChildElements(); ++i)
        expectSameElements(*a.getChildElement(i), *b.getChildElement(i), what);
}

// Parses on a thread with a small stack: a scan that let deep nesting through
// would overflow it.
std::unique_ptr<juce::XmlElement> parseOnSmallStack(const juce::String& text)
{
    // Keeps its own text and result, so the thread touches nothing of the caller's. The stack is
    // 256 KiB, and run uses JUCE's parser directly, with no scan in front of it.
    struct Parser final : juce::Thread
    {
        explicit Parser(const juce::String& t) : juce::Thread("small stack parse", 256 * 1024), text(t) {}
        void run() override { result = juce::parseXML(text); }
        juce::String text;
        std::unique_ptr<juce::XmlElement> result;
    } parser(text);
    EXPECT_TRUE(parser.startThread());
    // The -1 waits without a time limit. The result may be read only after this, since run writes
    // it on the other thread with no lock.
    EXPECT_TRUE(parser.waitForThreadToExit(-1));
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied, so the move
    // has to be spelled out.
    return std::move(parser.result);
}
} // namespace

namespace
{
// Accepted rows come first, refused ones after. Each of the three limits appears on both sides:
// the exact limit must pass and one more must fail. "One below the limit" in the nesting row means
// one level deeper, maxStateXmlDepth + 1.
const std::vector<Case>& cases()
{
    // Built once, on the first call. Literals such as "\xbc" "a>" are split because a hex escape
    // takes in following hex digits, and the a would become part of it. The malformed bytes are
    // chosen for what a lax decoder would make of them: the low six bits of 0xBC are 0x3C, which
    // is <, and 0xC0 0xBC also comes to 0x3C. ED A0 80 comes to U+D800 and F4 90 80 80 to
    // U+110000.
    static const std::vector<Case> table{
        {"declaration, comment and an empty root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- x -->\r\n<Parameters/>", true},
        {"predefined entities and character numbers",
         "<Parameters ui_web_config=\"{&quot;a&quot;:&#49;&#x32;&#X33;&lt;&gt;&amp;&apos;&AMP;}\"/>", true},
        {"an unknown entity name (kept as text)", "<Parameters a=\"&foo;\">&bar;</Parameters>", true},
        {"single quotes and spaces around =", "<Parameters a = 'x\"y' b\t=\n\"1\"></Parameters >", true},
        {"text, CDATA, comments and an instruction before an element inside",
         "<Parameters>text &amp; more<![CDATA[<x><y>]]><!-- <z> --><?pi <w>?><PARAM id=\"mode\" value=\"1\"/></Parameters>", true},
        {"instruction, space and comment before a closing tag",
         "<Parameters><PARAM id=\"mode\" value=\"1\"/>text<?pi?> \r\n<!-- c --><?q?></Parameters>", true},
        {"instruction before CDATA", "<Parameters><?pi?><![CDATA[text]]></Parameters>", true},
        {"instruction before the root, text inside", "<?pi?><Parameters>text</Parameters>", true},
        {"instruction in an attribute value", "<Parameters a=\"<?pi?>text\" b='<?pi?>'>text</Parameters>", true},
        {"instruction in a comment or CDATA, text after",
         "<Parameters><!-- <?pi?> -->text<![CDATA[<?pi?>]]>text</Parameters>", true},
        {"markup characters inside attribute values", "<Parameters a=\"<b><c>\" b='/>'/>", true},
        {"UTF-8 text", "<Parameters ui_preset_name=\"\xe4\xb8\xad \xf0\x9f\x8e\xb5\"/>", true},
        {"trailing text after the root, which the parser never reads", "<Parameters/>garbage <<<", true},
        {"nesting of the limit", nestedBytes(maxStateXmlDepth), true},

        {"attributes of the limit", manyAttributes(maxStateXmlAttributes), true},
        {"elements of the limit", manyElements(maxStateXmlElements), true},

        {"nesting one below the limit", nestedBytes(maxStateXmlDepth + 1), false},
        {"one attribute beyond the limit", manyAttributes(maxStateXmlAttributes + 1), false},
        {"one element beyond the limit", manyElements(maxStateXmlElements + 1), false},
        {"instruction with text after it", "<Parameters><?x?>y</Parameters>", false},
        {"instruction with a reference after it", "<Parameters><?x?>&amp;</Parameters>", false},
        {"instruction, space, comment and instruction, then text",
         "<Parameters><?x?> <!-- c --><?y?>\tz</Parameters>", false},
        {"instruction after text, text after it", "<Parameters>a<?x?>b</Parameters>", false},
        {"instruction after a comment, text after it", "<Parameters><!-- c --><?x?>b</Parameters>", false},
        {"instruction after an ideographic space, text after it",
         "<Parameters><PARAM id=\"mode\" value=\"1\"/>\xe3\x80\x80<?x?>b</Parameters>", false},
        {"instruction in a nested child, text after it",
         "<Parameters><PARAM id=\"mode\" value=\"1\"><?x?>b</PARAM></Parameters>", false},
        {"unterminated instruction in content", "<Parameters><?x </Parameters>", false},
        {"document type", "<!DOCTYPE Parameters><Parameters/>", false},
        {"document type in another case", "<!DocType Parameters><Parameters/>", false},
        {"entity declaration", "<Parameters><!ENTITY a \"b\"></Parameters>", false},
        {"document type inside a comment", "<!-- <!DOCTYPE x> --><Parameters/>", false},
        {"other declaration", "<Parameters><!ELEMENT a ANY></Parameters>", false},
        {"reference holding markup", "<Parameters>&</x></x><x><x>;</Parameters>", false},
        {"reference without its semicolon", "<Parameters a=\"&amp b\"/>", false},
        {"reference in an attribute that runs past the quote", "<Parameters a=\"&x\" b=\"<c>;\"/>", false},
        {"character number too long", "<Parameters a=\"&#1234567890123;\"/>", false},
        {"hexadecimal number too long", "<Parameters a=\"&#x123456789;\"/>", false},
        {"character number without digits", "<Parameters a=\"&#;\"/>", false},
        {"unquoted value", "<Parameters a=1/>", false},
        {"attribute without a value", "<Parameters a/>", false},
        {"quote without =", "<Parameters a\"<b><b>\"/>", false},
        {"space after <", "< Parameters/>", false},
        {"slash without >", "<Parameters a=\"1\" / >", false},
        {"unclosed root", "<Parameters><PARAM id=\"x\"/>", false},
        {"unterminated comment", "<Parameters><!-- </Parameters>", false},
        {"unterminated CDATA", "<Parameters><![CDATA[ </Parameters>", false},
        {"unterminated value", "<Parameters a=\"1/>", false},
        {"no element", "just text", false},
        {"empty", "", false},
        {"stray continuation byte read as <", "<Parameters>\xbc" "a></Parameters>", false},
        {"overlong <", "<Parameters>\xc0\xbc" "a></Parameters>", false},
        {"lead byte before ASCII", "<Parameters a=\"\xc3\"/>", false},
        {"truncated sequence", "<Parameters a=\"\xe4\xb8\"/>", false},
        {"surrogate", "<Parameters a=\"\xed\xa0\x80\"/>", false},
        {"beyond U+10FFFF", "<Parameters a=\"\xf4\x90\x80\x80\"/>", false},
        {"non-ASCII letter in a name", "<Parameters\xc3\xa9 a=\"1\"/>", false},
    };
    return table;
}
} // namespace

TEST(StateXml, ScanAcceptsPlainMarkupAndRefusesDeclarationsDepthAndBrokenText)
{
    // EXPECT lets the loop run on, so one run reports each row with a wrong verdict.
    for (const auto& c : cases())
        EXPECT_EQ(isSafeStateXml(fromBytes(c.text)), c.safe) << c.what;
}

// What the scan passes, JUCE's parser reads to its end: an instruction that
// the scan let through wrongly would never return here.
TEST(StateXml, EveryDocumentThatTheScanPassesParses)
{
    for (const auto& c : cases())
    {
        if (c.safe)
        {
            EXPECT_NE(parseStateXml(fromBytes(c.text)), nullptr) << c.what;
        }
    }
}

// Values with references are decoded by the scan rather than by JUCE's
// parser; they must come out exactly as the parser reads them, however odd.
TEST(StateXml, ReferencesInAttributeValuesReadAsJuceReadsThem)
{
    // No decoded text is listed, since the expected result is whatever juce::parseXML gives. The
    // rows cover letter case, leading zeros, control characters, numbers outside Unicode, unknown
    // names and references next to multi-byte text. The long numbers have 12 decimal and 8
    // hexadecimal digits, while the table above has 13 and 9 refused.
    const char* values[] = {
        "&amp;&lt;&gt;&quot;&apos;",
        "&AMP;&Lt;&gT;&QUOT;&aPoS;",
        "text &amp; more, &amp;&amp; &#38;",
        "&#65;&#x42;&#X43;&#0;&#00000000065;&#10;&#13;&#9;",
        "&#x1F3B5;&#xD800;&#x110000;&#xFFFFFFFF;&#999999999999;&#x7fffffff;",
        "&foo;&ampx;&amp_;&nbsp;&x.y-z:w;",
        "\xe4\xb8\xad&amp;\xe6\x96\x87 \xf0\x9f\x8e\xb5&#x4E2D;",
        "<b>&quot;'/>",
    };
    for (const auto* value : values)
    {
        for (const char quote : {'"', '\''})
        {
            // A bare quote of the kind that encloses the value would end it early, so it becomes a
            // space. With single quotes the last value turns into <b>&quot; />.
            const std::string v = juce::String::fromUTF8(value).replaceCharacter(quote, ' ').toStdString();
            const std::string q(1, quote);
            // The value appears in several places: on the root, again under the repeated name a
            // with a reference in front, in a child, in a grandchild, and after text and CDATA.
            // The plain b between the two a attributes has no reference, so a decoded value that
            // was assigned to the wrong attribute would show.
            const auto text = fromBytes("<Parameters a=" + q + v + q + " b=\"plain\" a=" + q + "&amp;" + v + q +
                                        "><PARAM id=" + q + v + q + " value=\"1\"><n c=" + q + v + q +
                                        "/></PARAM>text &amp; <![CDATA[x]]><PARAM id=\"mode\" value=" + q + v + q +
                                        "/></Parameters>");
            const auto ours = parseStateXml(text);
            const auto juces = juce::parseXML(text);
            ASSERT_NE(ours, nullptr) << value;
            ASSERT_NE(juces, nullptr) << value;
            expectSameElements(*ours, *juces, value);
        }
    }
}

// A value made of references is decoded at once: no step per reference that
// grows the value's string (which made the restore time quadratic).
TEST(StateXml, AValueOfReferencesIsReadWithoutAnAllocationPerReference)
{
    // The argument counts repeats of a 12-character piece that holds two references and decodes to
    // three characters, so 100 gives 200 references.
    const auto document = [](int references)
    {
        return "<Parameters ui_preset_name=\"" + juce::String::repeatedString("&amp;&quot;x", references) +
               "\"><PARAM id=\"mode\" value=\"2\"/></Parameters>";
    };
    const auto allocationsFor = [](const juce::String& text)
    {
        // The text is built before this function is entered, so only the reading falls within the
        // count, not the making of the document.
        const ScopedAllocationCounter allocations;
        const auto xml = parseStateXml(text);
        EXPECT_NE(xml, nullptr);
        return allocations.count();
    };

    const auto small = allocationsFor(document(100));
    const auto large = allocationsFor(document(100000));
    // A buffer that doubles needs about 10 more steps for 1000 times the input, which fits within
    // the 100 allowed. One allocation per reference would add about 199,800.
    EXPECT_LT(large, small + 100) << small << " allocations for 100 references, " << large << " for 100,000";
    // A low count alone could come from a value that was cut short, so the decoded text is
    // compared as well.
    EXPECT_EQ(parseStateXml(document(100000))->getStringAttribute("ui_preset_name"),
              juce::String::repeatedString("&\"x", 100000));
}

TEST(StateXml, TextBeyondTheLimitIsRefused)
{
    const juce::String head = "<Parameters a=\"", tail = "\"/>";
    // The text is all ASCII, so length() in characters equals bytes. Head and tail take 15 and 3,
    // which leaves the limit less 18 for the value.
    const auto fill = (int)maxStateXmlBytes - head.length() - tail.length();
    const auto atLimit = head + juce::String::repeatedString("x", fill) + tail;
    EXPECT_TRUE(isSafeStateXml(atLimit));
    EXPECT_FALSE(isSafeStateXml(head + juce::String::repeatedString("x", fill + 1) + tail));
    // Each &amp; takes five bytes, and the + 1 carries the rounded-down division past the limit: a
    // fill of 12 would give 3 repeats, or 15 bytes. The decoded value would be about a fifth of
    // that, so this shows that the raw text is what counts.
    EXPECT_EQ(parseStateXml(head + juce::String::repeatedString("&amp;", fill / 5 + 1) + tail), nullptr);
}

TEST(StateXml, HostileDocumentsAreRefusedBeforeAnythingIsParsed)
{
    const auto folder = createTemporaryFolder("kelto-state-xml");
    // Read before refusedDocuments is called, so the allowance has to cover making the texts as
    // well as refusing them.
    const auto before = hostile_xml::peakResidentBytes();
    for (const auto& document : hostile_xml::refusedDocuments(folder))
    {
        EXPECT_FALSE(isSafeStateXml(document.text)) << document.what;
        EXPECT_EQ(parseStateXml(document.text), nullptr) << document.what;
    }
    // The checks here are EXPECT and not ASSERT, which would return early and leave the folder
    // behind.
    EXPECT_LT(hostile_xml::peakResidentBytes() - before, hostile_xml::memoryAllowance);
    folder.deleteRecursively();
}

// Whatever JUCE writes for a state must pass, however odd the values: the
// scan must never refuse a state that the plug-in saved.
TEST(StateXml, EveryStateThatJuceWritesPasses)
{
    // The fixed seed repeats the same rounds on each run. All draws share this one generator, so
    // adding or removing a draw changes everything after it.
    juce::Random random(0x4b4c);
    const auto randomText = [&]
    {
        juce::String s;
        // Gives 0 to 39 characters, so empty values occur too.
        for (int n = random.nextInt(40); --n >= 0;)
        {
            switch (random.nextInt(4))
            {
                // Covers 1 to 127; 0 is left out because it would end the string.
                case 0: s << juce::String::charToString((juce::juce_wchar)(1 + random.nextInt(127))); break;
                // Stops at 0xD7FF, just short of the surrogates, which are not characters.
                case 1: s << juce::String::charToString((juce::juce_wchar)(0x80 + random.nextInt(0xD800 - 0x80))); break;
                // Runs from 0x10000 up to 0x10FFFF, the last code point.
                case 2: s << juce::String::charToString((juce::juce_wchar)(0x10000 + random.nextInt(0x100000))); break;
                // The literal has 13 characters, so index 12 is the final slash and the
                // terminating null is never picked.
                default: s << "<&\"'>;]]>-->/"[random.nextInt(13)]; break;
            }
        }
        return s;
    };

    KeltoCompAudioProcessor processor;
    for (int round = 0; round < 300; ++round)
    {
        // A fresh copy for each round, so properties and children from earlier rounds do not pile
        // up.
        auto tree = processor.apvts.copyState();
        for (int n = random.nextInt(6); --n >= 0;)
            tree.setProperty("ui_" + juce::String(random.nextInt(5)), randomText(), nullptr);

        // Extra children, nested up to the limit, as a later version might write.
        juce::ValueTree parent = tree;
        // The root is level 1, so its first extra child is level 2, and the last one possible sits
        // exactly at the limit. Each level has a one in four chance of being the last.
        for (int level = 2; level <= maxStateXmlDepth; ++level)
        {
            juce::ValueTree child("X" + juce::String(level));
            child.setProperty("v", randomText(), nullptr);
            parent.appendChild(child, nullptr);
            // Both names are handles to the same node, so children appended to parent later end up
            // inside tree.
            parent = child;
            if (random.nextInt(4) == 0)
                break;
        }

        const auto xml = tree.createXml();
        // Both layouts are tried, since the line breaks and indentation of the first are extra
        // text for the scan to get through.
        for (const auto& text : {xml->toString(), xml->toString(juce::XmlElement::TextFormat().singleLine())})
        {
            ASSERT_TRUE(isSafeStateXml(text)) << "round " << round << ": " << text;
            const auto parsed = parseStateXml(text);
            ASSERT_NE(parsed, nullptr);
            // Both sides are rebuilt from XML, where values are strings. Comparing with tree
            // itself would set typed values against strings.
            EXPECT_TRUE(juce::ValueTree::fromXml(*parsed).isEquivalentTo(juce::ValueTree::fromXml(*xml)));
        }
    }
}

// Deep nesting hidden in markup of every kind, with random pieces strewn in:
// whatever the scan lets through, the parser must read with a small stack and
// find no deeper tree than the limit.
TEST(StateXml, WhatTheScanPassesTheParserReadsShallow)
{
    // Each pair opens and closes one kind of markup around the flood of <a> tags. In a comment or
    // CDATA they are mere text, while the empty pair leaves them as real elements.
    const std::pair<const char*, const char*> containers[] = {
        {"", ""},           {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<a b=\"", "\"/>"},
        {"<a b='", "'/>"},  {"<?", "?>"},    {"&", ";"},           {"<a b=\"&x", ";\"/>"},
    };
    // Pieces that can end a container early or start another. A --> inside a comment, for example,
    // turns the <a> tags after it into real nesting.
    const char* pieces[] = {"<a>", "</a>", "<a/>", "<a b=\"", "<a b='", "\"", "'", ">", "/>", "<", "&", ";",
                            "&amp;", "&#60;", "&lt;", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "=", " ",
                            "\xbc", "\xc0\xbc", "&<a>", "</", "<!x", "x=\"1\""};
    juce::Random random(0x584d4c);
    int passed = 0;
    for (int round = 0; round < 2000; ++round)
    {
        const auto& [open, close] = containers[random.nextInt((int)std::size(containers))];
        std::string bytes = std::string("<Parameters>") + open;
        // With a chance of 1 in 400 over 2000 draws, about 5 pieces land in a round and the rest
        // are <a>, so a container that ends early usually exposes a long run of open tags.
        for (int n = 2000; --n >= 0;)
            bytes += random.nextInt(400) == 0 ? pieces[random.nextInt((int)std::size(pieces))] : "<a>";
        bytes += close;
        bytes += "</Parameters>";

        const auto text = fromBytes(bytes);
        if (!isSafeStateXml(text))
            continue;
        ++passed;
        // A null result is accepted, as only a tree that JUCE returns has a depth to check. A
        // stack overflow would end the whole test process instead of failing an assertion.
        if (const auto xml = parseOnSmallStack(text))
        {
            ASSERT_LE(hostile_xml::elementDepth(*xml), maxStateXmlDepth) << bytes;
        }
    }
    // Many rounds are refused; some must get through for the check to mean something.
    EXPECT_GT(passed, 100);
}
