#pragma once

#include "support/TestPlatform.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Hostile state documents for the restore and preset tests, and a reading of
// the process's peak memory to show that none of them blew up.
namespace hostile_xml
{
// Nested internal entities: each level repeats the one below ten times, so
// the last expands to 10^levels characters. Eight levels ask for 100 MB.
inline juce::String entityExpansion(int levels = 8)
{
    juce::String text = "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY e0 \"aaaaaaaaaa\">";
    for (int i = 1; i < levels; ++i)
    {
        text << "<!ENTITY e" << i << " \"";
        for (int k = 0; k < 10; ++k)
            text << "&e" << (i - 1) << ";";
        text << "\">";
    }
    text << "]><Parameters ui_preset_name=\"&e" << (levels - 1) << ";\"><PARAM id=\"mode\" value=\"2\"/></Parameters>";
    return text;
}

// The root with depth - 1 levels of elements inside it. Built in one piece
// each way: appending a tag at a time copies the whole text every time where
// the heap cannot grow a block in place (under wine, minutes for the deepest).
inline juce::String nested(int depth, const juce::String& tag = "n")
{
    const int levels = juce::jmax(0, depth - 1);
    return "<Parameters><PARAM id=\"mode\" value=\"2\"/>" +
           juce::String::repeatedString("<" + tag + ">", levels) +
           juce::String::repeatedString("</" + tag + ">", levels) + "</Parameters>";
}

struct Document
{
    const char* what;
    juce::String text;
};

// Documents that a restore or a preset load must refuse, each for a reason
// that the parser alone would not give.
inline std::vector<Document> refusedDocuments(const juce::File& scratchFolder)
{
    const auto secret = scratchFolder.getChildFile("secret.txt");
    secret.replaceWithText("<PARAM id=\"mode\" value=\"3\"/>");

    return {
        {"nested entity expansion", entityExpansion()},
        {"one entity declared and used",
         "<!DOCTYPE Parameters [<!ENTITY x \"2\">]><Parameters><PARAM id=\"mode\" value=\"&x;\"/></Parameters>"},
        {"document type only", "<!DOCTYPE Parameters><Parameters><PARAM id=\"mode\" value=\"2\"/></Parameters>"},
        {"document type in lower case",
         "<!doctype Parameters><Parameters><PARAM id=\"mode\" value=\"2\"/></Parameters>"},
        {"external document type",
         "<!DOCTYPE Parameters SYSTEM \"" + secret.getFullPathName() +
             "\"><Parameters>&x;<PARAM id=\"mode\" value=\"2\"/></Parameters>"},
        {"entity declaration without a document type",
         "<Parameters><!ENTITY x \"2\"><PARAM id=\"mode\" value=\"2\"/></Parameters>"},
        {"document type after the root",
         "<Parameters><PARAM id=\"mode\" value=\"2\"/></Parameters><!DOCTYPE x [<!ENTITY y \"z\">]>"},
        {"nesting one level too deep", nested(33)},
        {"nesting a few thousand levels deep", nested(5000)},
        {"nesting a hundred thousand levels deep", nested(100000, "a")},
        // JUCE's parser loops for ever on an instruction in content with text after it.
        {"instruction with text after it in the root", "<Parameters><?x?>y</Parameters>"},
        {"instruction with text after it, behind the declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters><?x?>y</Parameters>"},
        {"instruction after a value", "<Parameters><PARAM id=\"mode\" value=\"2\"/><?x?>y</Parameters>"},
        {"instruction in a nested child",
         "<Parameters><PARAM id=\"mode\" value=\"2\"><n><?x data?>y</n></PARAM></Parameters>"},
        {"instruction between text, before a closing tag",
         "<Parameters><PARAM id=\"mode\" value=\"2\"/>a<?x?> b</Parameters>"},
        {"instruction, comment and instruction, then a reference",
         "<Parameters><PARAM id=\"mode\" value=\"2\"/><?x?><!-- c --> <?y?>&amp;</Parameters>"},
        {"markup inside an entity name",
         "<Parameters><PARAM id=\"mode\" value=\"2\"/>&" + nested(3000).replace("Parameters", "p") +
             ";</Parameters>"},
    };
}

// Processing instructions, comments and CDATA sections, alone, with text or
// markup after them, and their bare delimiters, for the fuzz tests to strew
// into documents.
inline const std::vector<const char*>& markupPieces()
{
    static const std::vector<const char*> pieces{
        "<?pi?>",
        "<?pi data?>text",
        "<?x?>y",
        "<?x?> \r\n",
        "<?x?><PARAM id=\"mode\" value=\"3\"/>",
        "<?x?>\r\n<!-- c -->z",
        "<?x?><!-- c --><?y?>&amp;",
        "<!-- c -->",
        "<!-- <PARAM id=\"mode\" value=\"3\"/> -->",
        "<!---->text",
        "<!-- <?x?> -->y",
        "<![CDATA[text]]>",
        "<![CDATA[<PARAM id=\"mode\" value=\"3\"/>]]>more",
        "<![CDATA[<?x?>]]>y",
        "<?",
        "?>",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
    };
    return pieces;
}

// True when "<?" follows the start of the first element anywhere in the text:
// an instruction there may sit in an element's content, where JUCE's parser
// loops for ever when text follows it. The fuzz tests' rules cannot ask the
// parser about such a text; the state reader's own tests pin down which of
// them it takes.
inline bool hasInstructionAfterTheRootStarts(const juce::String& text)
{
    const std::string t = text.toStdString();
    for (size_t i = 0; i + 1 < t.size(); ++i)
    {
        const char c = t[i + 1];
        if (t[i] == '<' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'))
            return t.find("<?", i) != std::string::npos;
    }
    return false;
}

// Depth of the elements below and including this one (text nodes excluded).
inline int elementDepth(const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            deepest = juce::jmax(deepest, elementDepth(*child));
    return deepest + 1;
}

// The elements below and including this one (text nodes excluded).
inline int elementCount(const juce::XmlElement& element)
{
    int count = 1;
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            count += elementCount(*child);
    return count;
}

// The most attributes that this element or one below it has.
inline int mostAttributes(const juce::XmlElement& element)
{
    int most = element.getNumAttributes();
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            most = juce::jmax(most, mostAttributes(*child));
    return most;
}

// The largest resident set the process has had so far, in bytes.
inline juce::int64 peakResidentBytes()
{
    return test_platform::peakResidentBytes();
}

// More than a state can need, far less than an expansion takes. Under
// AddressSanitizer the allocator's quarantine and shadow pages swell the
// resident set regardless of what the parser does, so the bound holds only
// in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr juce::int64 memoryAllowance = std::numeric_limits<juce::int64>::max();
#else
constexpr juce::int64 memoryAllowance = 48 * 1024 * 1024;
#endif
} // namespace hostile_xml
