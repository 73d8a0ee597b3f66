/*
 * Checks KivXmlNestingGuard::scan from two sides. A table of hand-written texts fixes the exact
 * verdict and depth for constructs where counting tags naively goes wrong, and a seeded random run
 * compares the reported depth with the tree that juce::parseXML builds. Both rest on one contract:
 * when the scan calls text safe, its depth is an upper bound on the depth the parser reaches.
 */
#include "core/state/KivXmlNestingGuard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using juce::KivXmlNestingGuard;

namespace
{

// Counts element levels with the root included, so <a/> gives 1 and <a><b/></a> gives 2. JUCE
// stores character data as child nodes too, so text nodes are skipped to keep them from adding a
// level.
int depthOf(const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (!child->isTextElement())
            deepest = std::max(deepest, depthOf(*child));
    return deepest + 1;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(KivXmlNestingGuard, CountsWhatTheParserDescendsInto)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool safe;
        int deepest;
    };
    // In the comment row, <r> and twelve <a> make 13; counting the ten hidden closings would start
    // the twelve from a lower level. In the stray closings row, the nested tags after the root has
    // closed would reach 3, so the expected 1 shows they are not counted.
    const Case cases[] = {
        {"flat", R"(<a x="1"/>)", true, 1},
        {"nested", "<a><b><c/></b></a>", true, 3},
        {"closings hidden in a comment do not count",
         "<r><!--" + repeat("</a>", 10) + "-->" + repeat("<a>", 12) + repeat("</a>", 12) + "</r>", true, 13},
        {"closings in character data", "<r><![CDATA[</a></a></a>]]><a><a/></a></r>", true, 3},
        {"closings in a processing instruction", "<r><?pi </a></a> ?><a><a/></a></r>", true, 3},
        {"a self-closing look-alike in a quoted value", R"(<r><a v="/>"><a v='/>'><b/></a></a></r>)", true, 4},
        {"tags in a quoted value are not elements", R"(<r v="<a><a><a>"/>)", true, 1},
        {"stray closings never take the depth below zero", "<r></r></r></r><a><a><a/></a></a>", true, 1},
        {"a comment between attributes", R"(<r <!-- > --> x="1"><a/></r>)", true, 2},
        {"character references writers produce", R"(<r v="&amp;&lt;&gt;&quot;&apos;&#60;&#x3c;">&amp;<a/></r>)", true, 2},
        {"a named entity the parser would search ahead for", R"(<r>&<a><a>;</r>)", false, 0},
        {"a reference without its semicolon", R"(<r v="&#x"/>)", false, 0},
        {"an unknown entity in a value", R"(<r v="&foo;"/>)", false, 0},
        {"a document type declaration", R"(<!DOCTYPE r><r/>)", false, 0},
        {"text after a processing instruction, on which the parser never returns", "<r><?p?>t</r>", false, 0},
        {"text after an instruction and a comment", "<r><?p?> <!-- c -->t</r>", false, 0},
        {"an element after a processing instruction", "<r><?p?><a/></r>", true, 2},
    };
    for (const auto& c : cases)
    {
        const auto r = KivXmlNestingGuard::scan(juce::String(c.text));
        EXPECT_EQ(r.safe, c.safe) << c.name;
        // The depth is compared for safe text only; the 0 in the unsafe rows is a filler.
        if (c.safe)
        {
            EXPECT_EQ(r.deepest, c.deepest) << c.name;
        }
    }
}

// Random text from the tokens that matter to the parser: wherever the guard calls text safe, the
// parser's tree is never deeper than the depth the guard reports.
TEST(KivXmlNestingGuard, NeverReportsLessThanTheParserReaches)
{
    const char* tokens[] = {"<a>", "</a>", "<a/>", "<b x=\"", "\"", "'", "<!--", "-->", "<![CDATA[", "]]>",
                            "<?", "?>", ">", "/>", "=", " ", "y", "<", "</", "&amp;", "&lt;", "<c y='", "\t"};
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(33);
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = "<r>";
        for (int i = length(random); i > 0; --i)
            text += tokens[pick(random)];
        const juce::String s(text);
        const auto r = KivXmlNestingGuard::scan(s);
        // Rejected text must not reach the parser: the table above includes input on which it
        // never returns.
        if (!r.safe)
            continue;
        if (auto xml = juce::parseXML(s))
        {
            ++parsed;
            ASSERT_LE(depthOf(*xml), r.deepest) << text;
        }
    }
    // Without this the test could pass with nothing compared, for instance if the guard rejected
    // every text.
    EXPECT_GT(parsed, 1000);
}

} // namespace
