// The saved state block of a plug-in instance.
#include "core/state/KivStateSerializer.h"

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

/** Whether elements in the text nest deeper than the limit. The framework's parser descends one level
    of recursion per element, so a state of deeply nested elements would overflow the stack. */
bool nestsDeeperThan(const char* text, size_t length, int limit)
{
    int depth = 0;
    for (size_t i = 0; i < length && text[i] != 0; ++i)
    {
        if (text[i] != '<' || i + 1 >= length)
            continue;
        const char next = text[i + 1];
        if (next == '/')
        {
            --depth;
            continue;
        }
        if (next == '?' || next == '!')
            continue;
        if (++depth > limit)
            return true;
        // Find the end of the opening tag, passing over quoted attribute values.
        char quote = 0;
        for (++i; i < length && text[i] != 0; ++i)
        {
            const char c = text[i];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                if (text[i - 1] == '/')
                    --depth;
                break;
            }
        }
    }
    return false;
}

// A state holds the root and "PluginState"; the limit leaves room for whatever the element gains.
constexpr int maximumNesting = 64;

// Values are stored under the parameter's index ("_0" to "_56"), whatever ID the plug-in format
// shows its hosts, so a state moves between formats unchanged.
String valueAttributeName(int index)
{
    return "_" + String(index);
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
    if (nestsDeeperThan(chars, size_t(available), maximumNesting))
        return nullptr;
    const auto text = String::fromUTF8(chars, available);
    // The framework's parser returns a partial element for text cut inside the root's attribute list;
    // such text is not a document, and applying half of it would leave the instance half restored.
    if (!text.trimEnd().endsWithChar('>'))
        return nullptr;
    // States never carry a document type declaration. The framework's parser expands the entities of
    // one recursively, so a self-referencing entity in a damaged or crafted state would overflow the
    // stack and take the host down.
    if (text.containsIgnoreCase("<!DOCTYPE"))
        return nullptr;
    auto root = parseXML(text);
    if (root == nullptr || !root->hasTagName(rootTag))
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
            double value = root.getDoubleAttribute(valueAttributeName(index), double(parameter->getValue()));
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
