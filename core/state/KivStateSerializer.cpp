// The saved state block of a plug-in instance.
#include "core/state/KivStateSerializer.h"

#include "core/state/KivXmlNestingGuard.h"
#include "platform/text/Utf8.h"

#include <cmath>
#include <cstring>

namespace juce
{

const char* const KivStateSerializer::rootTag = "MYPLUGINSETTINGS";

namespace
{

/** The host parameter with an ID among the processor's first 57, or nullptr. */
HostedAudioProcessorParameter* hostedParameter(AudioProcessor& processor, int index)
{
    const auto& parameters = processor.getParameters();
    if (index >= parameters.size())
        return nullptr;
    auto* hosted = dynamic_cast<HostedAudioProcessorParameter*>(parameters[index]);
    return hosted != nullptr && hosted->getParameterID().isNotEmpty() ? hosted : nullptr;
}

/** Whether the element, or one below it, holds character data before a child element. The plug-in
    state is written back as it was read, and the framework's single-line writer gives an element after
    character data an indentation and then writes its missing line ending: a null text, which crashes
    the next save. Called on elements already within maximumNesting. */
bool holdsTextBeforeAnElement(const XmlElement& element)
{
    bool textSeen = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            textSeen = true;
        else if (textSeen || holdsTextBeforeAnElement(*child))
            return true;
    }
    return false;
}

// Values are stored under the parameter's index ("_0" to "_56"), whatever ID the plug-in format
// shows its hosts, so a state moves between formats unchanged.
String valueAttributeName(int index)
{
    return "_" + String(index);
}

/** A stored value's text as the framework's number reader can take it. That reader adds up the
    digits of an exponent in an int, which overflows past nine digits; an exponent of more than five
    digits (leading zeros aside) lies beyond every double either way, so it becomes 99999 with its
    sign, and the reader gives the infinity or zero it gives any exponent out of range. Every other
    text is returned as it is. */
String withReadableExponent(const String& text)
{
    constexpr int longestExponent = 5;
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    while (p.isDigit() || *p == '.')
        ++p;
    if (*p != 'e' && *p != 'E')
        return text;
    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;
    const auto digits = p;
    int count = 0;
    while (p.isDigit())
    {
        ++p;
        ++count;
    }
    if (count <= longestExponent)
        return text;
    return String(text.getCharPointer(), digits) + String::repeatedString("9", longestExponent) + String(p);
}

} // namespace

std::unique_ptr<XmlElement> KivStateSerializer::createStateXml(AudioProcessor& processor,
                                                               const KivPluginState& pluginState)
{
    auto root = std::make_unique<XmlElement>(rootTag);
    root->addChildElement(pluginState.createCopy().release());
    for (int index = 0; index < int(ZYL0717ParameterCount); ++index)
        if (auto* parameter = hostedParameter(processor, index))
            root->setAttribute(valueAttributeName(index), double(parameter->getValue()));
    return root;
}

void KivStateSerializer::encode(const XmlElement& root, MemoryBlock& block)
{
    const auto text = root.toString(XmlElement::TextFormat().singleLine());
    const auto* utf8 = text.toRawUTF8();
    const auto length = uint32(std::strlen(utf8));

    block.setSize(8 + size_t(length) + 1, false);
    auto* bytes = static_cast<uint8*>(block.getData());
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = uint8(magic >> (8 * i));
        bytes[4 + i] = uint8(length >> (8 * i));
    }
    std::memcpy(bytes + 8, utf8, length);
    bytes[8 + length] = 0;
}

std::unique_ptr<XmlElement> KivStateSerializer::decode(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const uint8*>(data);
    if (ByteOrder::littleEndianInt(bytes) != magic)
        return nullptr;
    const auto length = int(ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return nullptr;

    const auto* chars = reinterpret_cast<const char*>(bytes + 8);
    const int available = jmin(length, sizeInBytes - 8);
    // The framework's reader copies a quoted value once per character reference in it, so its time
    // grows with the square of the text: a state larger than any this plug-in writes is refused unread.
    if (available > maximumTextBytes)
        return nullptr;
    // The framework's text and XML readers step over a character by the length its first byte
    // announces, so bytes that are not valid UTF-8 can carry them past the end of the text, and they
    // keep an overlong form, which does not come back the same from a save and a restore: such a state
    // was not written by this plug-in and is refused.
    if (!gfx::utf8::isWellFormed(chars, size_t(available)))
        return nullptr;
    const auto text = String::fromUTF8(chars, available);
    // The framework's parser returns a partial element for text cut inside the root's attribute list;
    // such text is not a document, and applying half of it would leave the instance half restored.
    if (!text.trimEnd().endsWithChar('>'))
        return nullptr;
    // States never carry a document type declaration (the parser would expand its entities
    // recursively), nest only a few elements deep, and use only the character references writers
    // produce; anything else would let crafted text overflow the parser's stack or lead it astray.
    if (!KivXmlNestingGuard::accepts(text, maximumNesting))
        return nullptr;
    auto root = parseXML(text);
    if (root == nullptr || !root->hasTagName(rootTag))
        return nullptr;
    if (auto* saved = root->getChildByName(KivPluginState::tagName))
        if (saved->getStringAttribute(KivPluginState::Attributes::parameterLockStates).getNumBytesAsUTF8() >
                KivPluginState::maximumLockStateBytes ||
            holdsTextBeforeAnElement(*saved))
            return nullptr;
    return root;
}

void KivStateSerializer::applyStateXml(const XmlElement& root, AudioProcessor& processor, KivPluginState& pluginState)
{
    if (auto* saved = root.getChildByName(KivPluginState::tagName))
    {
        XmlElement copy(*saved);
        if (copy.getStringAttribute(KivPluginState::Attributes::instantiationVersion).isEmpty())
            copy.setAttribute(KivPluginState::Attributes::instantiationVersion, KivPluginState::versionWhenMissing);
        pluginState.replaceWith(copy);
    }

    for (int index = 0; index < int(ZYL0717ParameterCount); ++index)
    {
        if (auto* parameter = hostedParameter(processor, index))
        {
            const auto name = valueAttributeName(index);
            double value = root.hasAttribute(name) ? withReadableExponent(root.getStringAttribute(name)).getDoubleValue()
                                                   : double(parameter->getValue());
            // A value that is not a number reads as 0, like any other text that holds no number.
            if (std::isnan(value))
                value = 0.0;
            parameter->setValueNotifyingHost(float(value));
        }
    }
}

void KivStateSerializer::save(AudioProcessor& processor, const KivPluginState& pluginState, MemoryBlock& block)
{
    encode(*createStateXml(processor, pluginState), block);
}

void KivStateSerializer::load(const void* data, int sizeInBytes, AudioProcessor& processor, KivPluginState& pluginState)
{
    if (auto root = decode(data, sizeInBytes))
        applyStateXml(*root, processor, pluginState);
}

} // namespace juce
