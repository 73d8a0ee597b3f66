// The saved state of a plug-in instance: the 57 normalised parameter values and the "PluginState"
// element as one-line XML behind the bytes "VC2!" and a little-endian length, ending in a zero byte.
#pragma once

#include "core/state/KivPluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace juce
{

/** Writes and reads the state block that hosts keep in their projects.

    Layout: the magic "VC2!" (0x21324356 little-endian), a 32-bit little-endian length L (the block size
    minus 9), L bytes of UTF-8 XML on one line, and a zero byte. The root "MYPLUGINSETTINGS" carries the
    attributes "_0".."_56" and one "PluginState" child. */
class KivStateSerializer
{
public:
    static constexpr uint32 magic = 0x21324356;
    /** The largest XML text accepted, in bytes (a state of this plug-in holds about 2 KB). */
    static constexpr int maximumTextBytes = 1 << 20;
    /** The deepest element nesting accepted (a state holds the root and "PluginState"). */
    static constexpr int maximumNesting = 64;
    static const char* const rootTag;

    /** The root element for the processor's current values and plug-in state. */
    static std::unique_ptr<XmlElement> createStateXml(AudioProcessor& processor, const KivPluginState& pluginState);

    /** Replaces the block's content with the encoded element. */
    static void encode(const XmlElement& root, MemoryBlock& block);

    /** The root element of a block, or nullptr when the block is refused: 8 bytes or fewer, another
        magic, a length of 0 or less, more than maximumTextBytes of text, text that is not a whole XML
        document (or carries a document type declaration, nests elements deeper than maximumNesting or
        holds a malformed character reference), another root, or lock states longer than
        KivPluginState::maximumLockStateBytes. A length beyond the data reads the bytes present. */
    static std::unique_ptr<XmlElement> decode(const void* data, int sizeInBytes);

    /** Applies a decoded root: the "PluginState" child (its version filled in when missing) replaces
        the plug-in state's element, then every parameter is set in id order, keeping its value when its
        attribute is missing. */
    static void applyStateXml(const XmlElement& root, AudioProcessor& processor, KivPluginState& pluginState);

    /** getStateInformation and setStateInformation of the processor. */
    static void save(AudioProcessor& processor, const KivPluginState& pluginState, MemoryBlock& block);
    static void load(const void* data, int sizeInBytes, AudioProcessor& processor, KivPluginState& pluginState);
};

} // namespace juce
