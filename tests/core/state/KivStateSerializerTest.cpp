/*
 * Tests saving and loading of state blocks by KivStateSerializer, with a FakeProcessor for the
 * parameter values and a KivPluginState for the rest. The helpers build blocks byte by byte, so
 * that header, length and text can be made wrong one at a time. Two outcomes run through the
 * tests: a readable block is applied, with odd numbers brought into range, while a refused one
 * leaves values and plug-in state as they were. To tell them apart, tests set live values that
 * differ from those in the block before they load it.
 */
#include "core/state/KivStateSerializer.h"

#include "core/support/FakeProcessor.h"
#include "support/BuildPaths.h"
#include "support/SmallStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using juce::KivPluginState;
using juce::KivStateSerializer;
using quandrel::test::FakeProcessor;

namespace
{

std::vector<uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return {p, p + block.getSize()};
}

/** A block with the given XML text and length field (by default the text's length). */
std::vector<uint8_t> blockWith(const std::string& xml, int64_t lengthField = -1, uint32_t magic = KivStateSerializer::magic)
{
    // A negative argument stands for the real length. The parameter is 64 bits wide so that a
    // field of 0xFFFFFFFF can still be asked for without being taken for that default.
    const auto length = uint32_t(lengthField < 0 ? int64_t(xml.size()) : lengthField);
    // The one byte beyond header and text stays 0 and becomes the terminator.
    std::vector<uint8_t> block(8 + xml.size() + 1, 0);
    for (int i = 0; i < 4; ++i)
    {
        // Low byte first on any platform: a length of 300, 0x012C, is stored as 2C 01 00 00.
        block[size_t(i)] = uint8_t(magic >> (8 * i));
        block[size_t(4 + i)] = uint8_t(length >> (8 * i));
    }
    std::copy(xml.begin(), xml.end(), block.begin() + 8);
    return block;
}

// Needs at least nine bytes, as the header and the closing zero are cut off.
std::string textOf(const std::vector<uint8_t>& block)
{
    return {block.begin() + 8, block.end() - 1};
}

// GoogleTest builds a new fixture object for each test, so a test starts with an unused processor
// and plug-in state. Within a test, loads add up on the same two objects.
struct KivStateSerializerBlocks : ::testing::Test
{
    FakeProcessor processor;
    KivPluginState pluginState;

    std::vector<uint8_t> save()
    {
        juce::MemoryBlock block;
        KivStateSerializer::save(processor, pluginState, block);
        return bytesOf(block);
    }

    void load(const std::vector<uint8_t>& block)
    {
        KivStateSerializer::load(block.data(), int(block.size()), processor, pluginState);
    }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (int i = 0; i < FakeProcessor::numParameters; ++i)
            v.push_back(processor.value(i));
        return v;
    }

    // The whole element as one line of text, so that a single comparison covers its attributes and
    // children.
    juce::String pluginStateText() const { return pluginState.createCopy()->toString(juce::XmlElement::TextFormat().singleLine()); }
};

} // namespace

TEST_F(KivStateSerializerBlocks, BlockLayout)
{
    processor.set(0, 1.0f);
    processor.set(1, 0.3f);
    const auto block = save();

    ASSERT_GT(block.size(), 9u);
    EXPECT_EQ((std::vector<uint8_t>(block.begin(), block.begin() + 4)), (std::vector<uint8_t>{0x56, 0x43, 0x32, 0x21}));
    const uint32_t length = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    // The field counts the text alone: the block less eight header bytes and the closing zero.
    EXPECT_EQ(length, block.size() - 9);
    EXPECT_EQ(block.back(), 0);

    const auto text = textOf(block);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    // 0.3 has no exact float; the nearest one is written with enough digits to read back as the
    // same float.
    EXPECT_EQ(text.rfind(R"(<?xml version="1.0" encoding="UTF-8"?> <MYPLUGINSETTINGS _0="1.0" _1="0.300000011920929" _2="0.5")", 0), 0u)
        << text;
    // The lock states are JSON inside an attribute, so their quotes appear escaped as &quot;.
    EXPECT_NE(text.find(R"(_56="0.5"><PluginState LastPresetRecorded="" AdvancedPaneIsOpen="0" InstantiationVersion="3.9.4" ParameterLockStates="{&quot;0&quot;:false,&quot;1&quot;:false,&quot;10&quot;:false,)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(&quot;9&quot;:false}"/></MYPLUGINSETTINGS>)"), std::string::npos) << text;
}

TEST_F(KivStateSerializerBlocks, RoundTripRestoresValuesAndPluginState)
{
    // Gives each id its own value, from 0 for the first to 1 for id 56, so that values swapped
    // between ids would show.
    for (int i = 0; i < FakeProcessor::numParameters; ++i)
        processor.set(i, float(i) / 56.0f);
    pluginState.setLastPresetRecorded("preset-uuid");
    pluginState.setAdvancedPaneOpen(true);
    KivPluginState::LockStates locks{};
    locks[3] = true;
    pluginState.setParameterLockStates(locks);
    const auto saved = values();
    const auto savedState = pluginStateText();
    const auto block = save();

    for (int i = 0; i < FakeProcessor::numParameters; ++i)
        processor.set(i, 0.0f);
    pluginState.setLastPresetRecorded("other");
    load(block);
    EXPECT_EQ(values(), saved);
    EXPECT_EQ(pluginStateText(), savedState);
    EXPECT_EQ(pluginState.getParameterLockStates(), locks);
    // Saving what was just loaded must give the same bytes, so repeated saves and loads do not
    // drift.
    EXPECT_EQ(save(), block);
}

TEST_F(KivStateSerializerBlocks, StateWithoutVersionReadsAsTheOldVersion)
{
    struct Case
    {
        const char* pluginStateAttributes;
        const char* expectedVersion;
    };
    const Case cases[] = {
        {R"(LastPresetRecorded="x")", "3.6.4"},
        {R"(InstantiationVersion="")", "3.6.4"},
        {R"(InstantiationVersion="3.7.0")", "3.7.0"},
        {R"(InstantiationVersion="3.9.4")", "3.9.4"},
    };
    for (const auto& c : cases)
    {
        // The cases share one plug-in state. It starts at "3.9.4", so the "3.6.4" of the first
        // case has to come from the load.
        load(blockWith(std::string(R"(<?xml version="1.0" encoding="UTF-8"?> <MYPLUGINSETTINGS><PluginState )") +
                       c.pluginStateAttributes + "/></MYPLUGINSETTINGS>"));
        EXPECT_EQ(pluginState.getInstantiationVersion(), c.expectedVersion) << c.pluginStateAttributes;
        // The version is written out again with the next state.
        EXPECT_NE(textOf(save()).find(std::string("InstantiationVersion=\"") + c.expectedVersion + "\""), std::string::npos);
    }
}

TEST_F(KivStateSerializerBlocks, DamagedValuesAreReadAsFarAsTheyGo)
{
    processor.set(25, 0.25f);
    // Away from 0, so that the 0 expected for "abc" shows that the attribute was read and not
    // skipped.
    processor.set(3, 0.75f);
    load(blockWith(R"(<MYPLUGINSETTINGS _0="0.1" _2="1.5" _3="abc" _4="-2" _5="nan"/>)"));
    EXPECT_FLOAT_EQ(processor.value(0), 0.1f);
    EXPECT_FLOAT_EQ(processor.value(2), 1.0f);  // clamped by the parameter
    EXPECT_FLOAT_EQ(processor.value(3), 0.0f);  // no number reads as 0
    EXPECT_FLOAT_EQ(processor.value(4), 0.0f);
    // "nan" must end as 0 as well; a NaN that got through would fail this comparison, since it
    // equals nothing.
    EXPECT_FLOAT_EQ(processor.value(5), 0.0f);
    EXPECT_FLOAT_EQ(processor.value(25), 0.25f); // missing: unchanged
    // No "PluginState" child: the element stays as it was.
    EXPECT_EQ(pluginState.getInstantiationVersion(), "3.9.4");
}

TEST_F(KivStateSerializerBlocks, ExponentsOfAnyLengthReadAsTheirValue)
{
    // A fuzzing find: "_0" holds an exponent of ten digits, which the framework's number reader adds
    // up in an int past its range. An exponent that large gives an infinity, which the parameter
    // holds at its top.
    const auto found = quandrel::test::fixture("core/state/fixtures/exponent-beyond-int.state");
    ASSERT_EQ(found.size(), 46u);
    // 0.6 is none of the results expected below, so a parameter the load did not reach would be
    // noticed.
    for (int i = 0; i < 5; ++i)
        processor.set(i, 0.6f);
    load(std::vector<uint8_t>(found.begin(), found.end()));
    EXPECT_FLOAT_EQ(processor.value(0), 1.0f);

    // The four exponents are far below the range, zero with many digits, -1 behind leading zeros,
    // and far above it. They give 0, 0.5, 2.5 / 10 = 0.25, and minus infinity, which the parameter
    // holds at 0.
    load(blockWith(R"(<MYPLUGINSETTINGS _1="1e-99999999999" _2="0.5e00000000000000000000" )"
                   R"(_3="2.5e-000000000000001" _4="-1e+12345678901"/>)"));
    EXPECT_FLOAT_EQ(processor.value(1), 0.0f);
    EXPECT_FLOAT_EQ(processor.value(2), 0.5f);
    EXPECT_FLOAT_EQ(processor.value(3), 0.25f);
    EXPECT_FLOAT_EQ(processor.value(4), 0.0f);
}

TEST_F(KivStateSerializerBlocks, RootTagIsComparedWithoutCaseAttributesExactly)
{
    load(blockWith(R"(<myPluginSettings _1="0.2" _2X="0.9"><pluginstate LastPresetRecorded="u"/></myPluginSettings>)"));
    EXPECT_FLOAT_EQ(processor.value(1), 0.2f);
    // "_2X" is not taken for "_2", so the parameter keeps its initial 0.5.
    EXPECT_FLOAT_EQ(processor.value(2), 0.5f);
    EXPECT_EQ(pluginState.getLastPresetRecorded(), "u");
}

TEST_F(KivStateSerializerBlocks, NestedElementsInsideTheLimitStillRead)
{
    // The quoted Note value contains text that looks like an element, and the preset value an
    // escaped ">". Neither may upset the reading of the structure.
    std::string xml = R"(<MYPLUGINSETTINGS _6="0.75"><PluginState LastPresetRecorded="a&gt;b" Note='x<y/>'>)";
    // Adds one level per round, as <Extra/> closes itself. With the root and PluginState the
    // deepest element is at level 22.
    for (int i = 0; i < 20; ++i)
        xml += "<Extra/><Deeper>";
    for (int i = 0; i < 20; ++i)
        xml += "</Deeper>";
    xml += "</PluginState></MYPLUGINSETTINGS>";
    load(blockWith(xml));
    EXPECT_FLOAT_EQ(processor.value(6), 0.75f);
    EXPECT_EQ(pluginState.getLastPresetRecorded(), "a>b");
}

TEST_F(KivStateSerializerBlocks, LengthBeyondTheDataReadsTheBytesPresent)
{
    const std::string xml = R"(<MYPLUGINSETTINGS _7="0.125"/>)";
    // The text has 30 bytes and the field claims 1030. Unlike the zero and negative lengths
    // refused further down, such a field is cut to what is there.
    auto block = blockWith(xml, int64_t(xml.size()) + 1000);
    load(block);
    EXPECT_FLOAT_EQ(processor.value(7), 0.125f);
}

TEST_F(KivStateSerializerBlocks, RefusedBlocksChangeNothing)
{
    pluginState.setLastPresetRecorded("keep");
    // Carries both a value and a preset that differ from the live ones, so a block applied in part
    // would show in one of the two checks.
    const std::string good = R"(<MYPLUGINSETTINGS _0="0.9"><PluginState LastPresetRecorded="new"/></MYPLUGINSETTINGS>)";
    auto eightBytes = blockWith(good);
    eightBytes.resize(8);
    auto wrongMagic = blockWith(good);
    wrongMagic[3] = '?';
    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
    };
    // Most cases spoil one thing in otherwise usable content. A field of 0xFFFFFFFF is -1 as a
    // signed 32-bit number. In the cut and unclosed texts "_0" is already complete, yet it must
    // not be applied, because the document as a whole does not parse.
    const Case cases[] = {
        {"empty", {}},
        {"eight bytes", eightBytes},
        {"wrong magic", wrongMagic},
        {"zero length", blockWith(good, 0)},
        {"negative length", blockWith(good, 0xFFFFFFFFll)},
        {"not xml", blockWith("VC2! this is not xml")},
        {"unclosed", blockWith(R"(<MYPLUGINSETTINGS _0="0.9"><PluginState)")},
        {"cut in the root's attributes", blockWith(R"(<MYPLUGINSETTINGS _0="0.9" _1="0.2" )")},
        {"document type with a self-referencing entity",
         blockWith(R"(<?xml version="1.0"?><!DOCTYPE M [<!ENTITY a "x&a;">]><MYPLUGINSETTINGS _0="&a;"/>)")},
        {"other root", blockWith(R"(<OTHERSETTINGS _0="0.9"><PluginState LastPresetRecorded="new"/></OTHERSETTINGS>)")},
        {"character data before an element in the plug-in state",
         blockWith(R"(<MYPLUGINSETTINGS _0="0.9"><PluginState LastPresetRecorded="new">x<b><c/></b></PluginState></MYPLUGINSETTINGS>)")},
        {"the same further down",
         blockWith(R"(<MYPLUGINSETTINGS _0="0.9"><PluginState LastPresetRecorded="new"><b>x<c/></b></PluginState></MYPLUGINSETTINGS>)")},
    };
    // 200,000 nested elements would cost a recursive reader one or more stack frames per level.
    // The text holds no values, so what counts here is chiefly that the load returns.
    std::string deep = "<MYPLUGINSETTINGS>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    deep += "</MYPLUGINSETTINGS>";
    const std::vector<uint8_t> deepBlock = blockWith(deep);

    const auto before = values();
    load(deepBlock);
    EXPECT_EQ(values(), before) << "deeply nested";
    for (const auto& c : cases)
    {
        load(c.block);
        EXPECT_EQ(values(), before) << c.name;
        EXPECT_EQ(pluginState.getLastPresetRecorded(), "keep") << c.name;
    }
    // A null pointer with a positive size must be turned away before a byte is read.
    KivStateSerializer::load(nullptr, 100, processor, pluginState);
    EXPECT_EQ(values(), before);
}

TEST_F(KivStateSerializerBlocks, RandomAndTruncatedBlocksNeverCrash)
{
    // Multiples of 1/8 from 0 to 0.75 are exact in binary, so the comparison with savedValues
    // needs no tolerance.
    for (int i = 0; i < FakeProcessor::numParameters; ++i)
        processor.set(i, float(i % 7) / 8.0f);
    pluginState.setLastPresetRecorded("fuzz");
    const auto valid = save();
    const auto savedValues = values();

    // Every truncation: either refused (nothing changes) or read completely.
    for (size_t n = 0; n <= valid.size(); ++n)
    {
        // Reset before every cut. Otherwise a refused block would still show the values that an
        // earlier, complete read had left.
        for (int i = 0; i < FakeProcessor::numParameters; ++i)
            processor.set(i, 0.0f);
        const auto cleared = values();
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + long(n));
        load(cut);
        const auto after = values();
        // A mixture of zeros and saved values would mean that the load began to apply a text it
        // could not finish.
        EXPECT_TRUE(after == cleared || after == savedValues) << "truncated to " << n;
    }

    // The fixed seed repeats the same blocks on each run with the same standard library, so a
    // reported round can be run again.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> block;
        switch (round % 3)
        {
            case 0: // noise behind a valid header
                block = blockWith(std::string(size_t(random() % 200), 'x'));
                // Starts behind the header and runs to the last byte, so the noise overwrites the
                // closing zero too while the length field stays right.
                for (size_t i = 8; i < block.size(); ++i)
                    block[i] = uint8_t(byte(random));
                break;
            case 1: // a valid state with flipped bytes
                block = valid;
                // Changes at most four bytes: a position may be drawn twice, or a byte replaced by
                // itself. Header bytes can be hit as well.
                for (int flips = 0; flips < 4; ++flips)
                    block[random() % block.size()] = uint8_t(byte(random));
                break;
            default: // anything
                block.resize(random() % 64);
                for (auto& b : block)
                    b = uint8_t(byte(random));
        }
        load(block);
        for (int i = 0; i < FakeProcessor::numParameters; ++i)
        {
            const float v = processor.value(i);
            // Both comparisons are false for a NaN, so this rules it out along with values outside
            // 0 to 1.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "round " << round << " id " << i;
        }
    }
}

TEST_F(KivStateSerializerBlocks, ClosingsHiddenInACommentBuyNoExtraNesting)
{
    // A valid state with 30,000 closings inside a comment and 30,060 nested elements before
    // "PluginState": the old count let the comment's closings pay for the nesting.
    processor.set(4, 0.25f);
    auto text = textOf(save());
    const auto at = text.find("<PluginState");
    ASSERT_NE(at, std::string::npos);
    const auto repeat = [](const char* piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    // The elements outside the comment are balanced, so the nesting is what the block must be
    // refused for. A count that took in the comment's closings would see 30,060 - 30,000 = 60 open
    // elements at the deepest point instead of 30,060.
    text.insert(at, "<!--" + repeat("</a>", 30000) + "-->" + repeat("<a>", 30060) + repeat("</a>", 30060));
    const auto crafted = blockWith(text);
    processor.set(4, 0.75f);
    pluginState.setLastPresetRecorded("keep");
    const auto before = values();
    // Run on a stack of limited size, so that a reader going down level by level would be far more
    // likely to fail here than on the test's own stack.
    quandrel::test::runOnSmallStack(quandrel::test::hostRestoreStackBytes, [&] { load(crafted); });
    EXPECT_EQ(values(), before);
    EXPECT_EQ(pluginState.getLastPresetRecorded(), "keep");
}

TEST_F(KivStateSerializerBlocks, OversizedStatesAndLockStatesAreRefusedUnread)
{
    processor.set(4, 0.25f);
    const auto valid = textOf(save());
    auto padded = valid;
    // Within the cap, padding inside the root's text is read; one byte more is refused.
    const auto close = padded.rfind("</MYPLUGINSETTINGS>");
    ASSERT_NE(close, std::string::npos);
    // Fills up with exactly the missing number of spaces, so the text ends at the cap and tooLarge
    // is one byte above it.
    padded.insert(close, std::string(size_t(KivStateSerializer::maximumTextBytes) - padded.size(), ' '));
    ASSERT_EQ(padded.size(), size_t(KivStateSerializer::maximumTextBytes));
    auto tooLarge = padded;
    tooLarge.insert(close, 1, ' ');

    std::string longLocks = "{";
    // Goes on until the text is longer than the cap, so the size is exceeded whatever the constant
    // is set to.
    for (int i = 0; longLocks.size() <= size_t(KivPluginState::maximumLockStateBytes); ++i)
        longLocks += "\"x" + std::to_string(i) + "\":false,";
    longLocks += "\"0\":true}";
    // Single quotes around the attribute let the JSON keep its double quotes unescaped. The valid
    // "_4" beside it must not be applied either, as lock states over their cap refuse the whole
    // block.
    const std::string lockState = R"(<MYPLUGINSETTINGS _4="0.5"><PluginState ParameterLockStates=')" + longLocks +
                                  R"('/></MYPLUGINSETTINGS>)";

    processor.set(4, 0.75f);
    const auto before = values();
    load(blockWith(tooLarge));
    EXPECT_EQ(values(), before) << "one byte over the cap";
    load(blockWith(lockState));
    EXPECT_EQ(values(), before) << "lock states over their cap";
    // Comes last because it succeeds: it changes the values that the two refused loads are
    // compared with.
    load(blockWith(padded));
    EXPECT_FLOAT_EQ(processor.value(4), 0.25f) << "at the cap";
}

TEST_F(KivStateSerializerBlocks, BytesThatAreNotUtf8AreRefusedUnread)
{
    // A fuzzing find: "<a", a byte that announces a character of three bytes, and ">". The
    // framework's readers step over a character by the length its first byte announces, here past
    // the end of the text.
    const auto found = quandrel::test::fixture("core/state/fixtures/lead-byte-past-the-end.state");
    ASSERT_EQ(found.size(), 12u);
    // Another: "1" written in two bytes inside an attribute name of "PluginState", which the
    // framework keeps as it is and which did not come back the same from a save and a restore.
    const auto overlong = quandrel::test::fixture("core/state/fixtures/overlong-utf8-in-a-name.state");
    ASSERT_EQ(overlong.size(), 127u);

    // A state of this plug-in with a three-byte character cut short inside a value, and whole.
    processor.set(4, 0.25f);
    const auto valid = textOf(save());
    // The position just behind the opening quote. The saved preset is empty, so whatever is
    // inserted there becomes its whole value.
    const auto value = valid.find("LastPresetRecorded=\"") + std::string("LastPresetRecorded=\"").size();
    auto cut = valid;
    // The first two of the three bytes in "whole". The closing quote follows where the third
    // should be.
    cut.insert(value, "\xE2\x82");
    auto whole = valid;
    whole.insert(value, "\xE2\x82\xAC");

    processor.set(4, 0.75f);
    pluginState.setLastPresetRecorded("keep");
    const auto before = values();
    // The fixtures are complete blocks with their own header, whereas cut is bare text and needs
    // one put in front.
    for (const auto& block : {std::vector<uint8_t>(found.begin(), found.end()),
                              std::vector<uint8_t>(overlong.begin(), overlong.end()), blockWith(cut)})
    {
        load(block);
        EXPECT_EQ(values(), before);
        EXPECT_EQ(pluginState.getLastPresetRecorded(), "keep");
    }
    load(blockWith(whole));
    EXPECT_FLOAT_EQ(processor.value(4), 0.25f);
    // fromUTF8 is needed because a juce::String made from a plain char pointer is meant for ASCII
    // text.
    EXPECT_EQ(pluginState.getLastPresetRecorded(), juce::String::fromUTF8("\xE2\x82\xAC"));
}
