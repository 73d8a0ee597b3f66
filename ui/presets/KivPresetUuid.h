// New preset identities: random version-4 UUIDs in their lower-case text form.
#pragma once

#include <juce_core/juce_core.h>

namespace KivPresetUuid
{
/** A random version-4 UUID as lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12
    joined by "-", from a generator seeded afresh for each call. */
juce::String make();

/** The text form of 16 bytes, with the version and variant bits set. */
juce::String fromBytes(const juce::uint8 (&bytes)[16]);
} // namespace KivPresetUuid
