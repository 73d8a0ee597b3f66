// New preset identities: random version-4 UUIDs.
#include "ui/presets/KivPresetUuid.h"

// Formats sixteen bytes as UUID text; make draws the bytes from a freshly seeded generator and
// passes them here.
juce::String KivPresetUuid::fromBytes(const juce::uint8 (&bytes)[16])
{
    juce::uint8 b[16];
    std::copy(std::begin(bytes), std::end(bytes), b);
    // Byte 6 keeps its low four bits and byte 8 its low six: 0xff becomes 0x4f and 0xbf.
    b[6] = juce::uint8((b[6] & 0x0f) | 0x40);
    b[8] = juce::uint8((b[8] & 0x3f) | 0x80);
    juce::String text;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text << "-";
        text << juce::String::toHexString(b[i]).paddedLeft('0', 2);
    }
    return text.toLowerCase();
}

juce::String KivPresetUuid::make()
{
    juce::Random random;
    random.setSeedRandomly();
    juce::uint8 bytes[16];
    for (auto& b : bytes)
        b = juce::uint8(random.nextInt(256));
    return fromBytes(bytes);
}
