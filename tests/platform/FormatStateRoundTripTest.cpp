// The plug-in state through the real formats: the built VST3 and LV2 bundles, loaded through the
// framework's own hosting, save a state with changed parameters and changed "PluginState" (lock
// states, current preset, advanced pane); a fresh instance restored from it saves the same 57 values
// and the same "PluginState" again.
#include "support/HostedFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace
{
using quandrel::test::Kind;
using quandrel::test::parameterAt;
using quandrel::test::settle;

/** The plug-in's own state block ("VC2!", length, XML, zero) inside a format's state. */
struct Container
{
    // Stays empty when unwrap() does not recognise the format state; parseBlock() then returns
    // null, which is how the test notices.
    juce::MemoryBlock block;                        // our block
    // Set only when unwrap() succeeds. Calling it while empty throws std::bad_function_call, so
    // check the block through parseBlock() first.
    std::function<juce::MemoryBlock(const juce::MemoryBlock&)> rebuild; // the format state around a new block
};

// Finds the plug-in's block inside one format's state and keeps everything around it, so rebuild
// can put an edited block in the same place. A state that does not have the expected layout gives
// an empty Container, not an error.
Container unwrap(Kind kind, const juce::MemoryBlock& formatState)
{
    Container c;
    if (kind == Kind::vst3)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary(formatState.getData(), int(formatState.getSize()));
        if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
            return c;
        juce::MemoryBlock component;
        component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
        // The component state is our block followed by the framework's private data.
        if (component.getSize() < 8 || std::memcmp(component.getData(), "VC2!", 4) != 0)
            return c;
        // Copied byte by byte into a uint32_t because the buffer gives no alignment promise;
        // makeBlock() writes the length in the same native byte order.
        uint32_t length = 0;
        std::memcpy(&length, static_cast<const char*>(component.getData()) + 4, 4);
        // Nine bytes surround the XML: four of tag, four of length and the closing zero. A length
        // of 100 therefore makes a block of 109 bytes, and whatever follows is the tail.
        const size_t blockSize = size_t(length) + 9;
        if (blockSize > component.getSize())
            return c;
        c.block.append(component.getData(), blockSize);
        const juce::MemoryBlock tail(static_cast<const char*>(component.getData()) + blockSize,
                                     component.getSize() - blockSize);
        // std::function needs a copyable callable, so the lambda cannot hold a unique_ptr; the
        // shared copy also outlives the local xml.
        auto outer = std::make_shared<juce::XmlElement>(*xml);
        c.rebuild = [outer, tail](const juce::MemoryBlock& newBlock) {
            juce::MemoryBlock joined(newBlock);
            joined.append(tail.getData(), tail.getSize());
            juce::XmlElement copy(*outer);
            // Without this the old base64 text would stay in front of the new one, and
            // getAllSubText() would read both joined together.
            copy.getChildByName("IComponent")->deleteAllTextElements();
            copy.getChildByName("IComponent")->addTextElement(joined.toBase64Encoding());
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary(copy, state);
            return state;
        };
        return c;
    }

    // LV2: a Turtle document holding our block as the framework's base64 text ("<size>.<data>").
    const auto text = formatState.toString().toStdString();
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"re(StateString>\s+"([0-9]+\.[^"]+)")re")))
        return c;
    c.block.fromBase64Encoding(juce::String(match[1].str()));
    // The cut is at capture group 1, not at the whole match, so the opening quote stays in before
    // and the closing quote in after.
    const auto before = text.substr(0, size_t(match.position(1)));
    const auto after = text.substr(size_t(match.position(1) + match.length(1)));
    c.rebuild = [before, after](const juce::MemoryBlock& newBlock) {
        // toBase64Encoding() writes its own size prefix, so the edited block may differ in length
        // from the one it replaces.
        const auto joined = before + newBlock.toBase64Encoding().toStdString() + after;
        return juce::MemoryBlock(joined.data(), joined.size());
    };
    return c;
}

std::unique_ptr<juce::XmlElement> parseBlock(const juce::MemoryBlock& block)
{
    // Anything shorter than tag, length and closing zero holds no XML; this also catches the empty
    // block of a failed unwrap().
    if (block.getSize() < 9)
        return nullptr;
    // Skips the eight header bytes and leaves out the final zero: a block of 109 bytes gives 100
    // bytes of text.
    return juce::XmlDocument::parse(juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                                           int(block.getSize()) - 9));
}

// The inverse of parseBlock(): wraps XML in tag, byte length and closing zero, the layout that
// unwrap() measures.
juce::MemoryBlock makeBlock(const juce::XmlElement& xml)
{
    juce::XmlElement::TextFormat format;
    format = format.singleLine().withoutHeader();
    const auto text = xml.toString(format);
    // Counts UTF-8 bytes, not characters, and leaves out the terminator, which is appended
    // separately below.
    const auto length = uint32_t(text.getNumBytesAsUTF8());
    juce::MemoryBlock block("VC2!", 4);
    block.append(&length, 4);
    block.append(text.toRawUTF8(), length);
    block.append("\0", 1);
    return block;
}

class FormatStateRoundTrip : public testing::TestWithParam<Kind>
{
};

// Edits the first instance's saved XML and restores it into a second instance, so the values can
// reach the second one only through the state.
TEST_P(FormatStateRoundTrip, ParametersAndPluginStateComeBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto first = quandrel::test::loadBundle(GetParam());
    ASSERT_NE(first.instance, nullptr);
    auto& a = *first.instance;
    settle(a);

    ASSERT_GE(a.getParameters().size(), 57);
    for (int id : { 1, 11, 15, 25, 48 })
    {
        auto* parameter = parameterAt(GetParam(), a, id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(id == 25 ? 0.8f : 0.3f);
    }
    settle(a);

    juce::MemoryBlock saved;
    a.getStateInformation(saved);
    auto container = unwrap(GetParam(), saved);
    auto xml = parseBlock(container.block);
    ASSERT_NE(xml, nullptr) << "no plug-in state block inside the format's state";
    EXPECT_FLOAT_EQ(float(xml->getDoubleAttribute("_15")), 0.3f) << "a changed value is saved under its index";
    ASSERT_EQ(xml->getTagName(), "MYPLUGINSETTINGS");
    auto* pluginState = xml->getChildByName("PluginState");
    ASSERT_NE(pluginState, nullptr);

    // Lock states, the current preset and the advanced pane change as the editor would change them.
    juce::String locks = "{";
    // Builds {"0":false,"1":false,"2":true,...}; the ids 2, 7, 12 and so on up to 52 are locked,
    // so both lock values occur in the list.
    for (int id = 0; id < 57; ++id)
        locks << (id ? "," : "") << "\"" << id << "\":" << ((id % 5 == 2) ? "true" : "false");
    locks << "}";
    // pluginState points into xml, so these edits go into the block made from *xml below and also
    // serve as the expected values afterwards.
    pluginState->setAttribute("ParameterLockStates", locks);
    pluginState->setAttribute("LastPresetRecorded", "0a1b2c3d-0000-4000-8000-00000000abcd");
    pluginState->setAttribute("AdvancedPaneIsOpen", 1);

    auto second = quandrel::test::loadBundle(GetParam());
    ASSERT_NE(second.instance, nullptr);
    auto& b = *second.instance;
    const auto edited = container.rebuild(makeBlock(*xml));
    b.setStateInformation(edited.getData(), int(edited.getSize()));
    settle(b);

    juce::MemoryBlock resaved;
    b.getStateInformation(resaved);
    auto back = parseBlock(unwrap(GetParam(), resaved).block);
    ASSERT_NE(back, nullptr);
    for (int id = 0; id < 57; ++id)
    {
        const auto key = "_" + juce::String(id);
        // The two fallbacks differ on purpose: a key missing from both states compares -1 with -2
        // and fails, where equal fallbacks would pass.
        EXPECT_FLOAT_EQ(float(back->getDoubleAttribute(key, -1.0)), float(xml->getDoubleAttribute(key, -2.0)))
            << key;
        auto* parameter = parameterAt(GetParam(), b, id);
        ASSERT_NE(parameter, nullptr) << id;
        // Checks the live parameter as well, since a state could be handed back unchanged without
        // ever reaching the parameters.
        EXPECT_FLOAT_EQ(parameter->getValue(), float(xml->getDoubleAttribute(key))) << "parameter " << id;
    }
    auto* backState = back->getChildByName("PluginState");
    ASSERT_NE(backState, nullptr);
    // InstantiationVersion was not edited above, so it must come back as the first instance saved
    // it.
    for (auto name : { "ParameterLockStates", "LastPresetRecorded", "AdvancedPaneIsOpen", "InstantiationVersion" })
        EXPECT_EQ(backState->getStringAttribute(name), pluginState->getStringAttribute(name)) << name;
    EXPECT_EQ(backState->getStringAttribute("ParameterLockStates"), locks);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatStateRoundTrip, testing::Values(Kind::vst3, Kind::lv2),
                         [](const testing::TestParamInfo<Kind>& param) {
                             return param.param == Kind::vst3 ? std::string("VST3") : std::string("LV2");
                         });
} // namespace
