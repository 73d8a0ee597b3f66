// JPEG pictures decoded into the layer's pixel format, checked against pictures the framework encodes.
#include "platform/canvas/Image.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using gfx::Image;

namespace
{
// Quality 1.0 keeps the coding loss small enough for the tolerance of 6 per channel used below. A
// failed write is recorded as a test failure, but the function still returns whatever the stream
// holds.
juce::MemoryBlock encodeJpeg(const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality(1.0f);
    EXPECT_TRUE(format.writeImageToStream(picture, out));
    return out.getMemoryBlock();
}
} // namespace

TEST(ImageTest, DecodesColourAndGreyJpegsIntoOpaquePixels)
{
    // Four flat quadrants survive JPEG coding nearly unchanged away from their borders.
    juce::Image picture(juce::Image::RGB, 32, 16, true);
    {
        // The inner scope ends the drawing context before the encoder reads the picture.
        juce::Graphics g(picture);
        g.fillAll(juce::Colour(0xFFC03020));
        g.setColour(juce::Colour(0xFF2040E0));
        // Only columns 16 to 31 are repainted. The samples at x = 4 and x = 27 therefore lie well
        // away from the colour border at x = 16.
        g.fillRect(16, 0, 16, 16);
    }
    const juce::MemoryBlock jpeg = encodeJpeg(picture);
    auto image = Image::decode(jpeg.getData(), jpeg.getSize());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 32);
    EXPECT_EQ(image->height(), 16);
    auto near = [](std::uint32_t px, std::uint32_t expected)
    {
        // Alpha, red, green and blue are compared separately, as signed ints so that a negative
        // difference does not wrap. 0xC0 against 0xBA differs by 6 and passes; 0xB9 differs by 7
        // and fails.
        for (int shift : {24, 16, 8, 0})
            if (std::abs(int((px >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 6)
                return false;
        return true;
    };
    EXPECT_TRUE(near(image->pixelAt(4, 8), 0xFFC03020)) << std::hex << image->pixelAt(4, 8);
    EXPECT_TRUE(near(image->pixelAt(27, 8), 0xFF2040E0)) << std::hex << image->pixelAt(27, 8);

    juce::Image grey(juce::Image::SingleChannel, 8, 8, true);
    grey.clear(grey.getBounds(), juce::Colour(0x80808080));
    const juce::MemoryBlock greyJpeg = encodeJpeg(grey.convertedToFormat(juce::Image::RGB));
    auto decodedGrey = Image::decode(greyJpeg.getData(), greyJpeg.getSize());
    ASSERT_NE(decodedGrey, nullptr);
    // JPEG carries no alpha, so the decoder has to supply the 0xFF itself.
    EXPECT_EQ(decodedGrey->pixelAt(3, 3) >> 24, 0xFFu);
}

TEST(ImageTest, DamagedOrForeignDataGivesNoPicture)
{
    juce::Image picture(juce::Image::RGB, 16, 16, true);
    const juce::MemoryBlock jpeg = encodeJpeg(picture);
    const auto* bytes = static_cast<const unsigned char*>(jpeg.getData());

    EXPECT_EQ(Image::decode(bytes, jpeg.getSize() / 3), nullptr);     // cut inside the header
    EXPECT_EQ(Image::decode(bytes, jpeg.getSize() - 40), nullptr);    // cut inside the picture data
    EXPECT_EQ(Image::decode(bytes + 2, jpeg.getSize() - 2), nullptr); // no start marker
    const char text[] = "not a picture at all";
    // The size counts the terminating zero, 21 bytes in all.
    EXPECT_EQ(Image::decode(text, sizeof text), nullptr);
    // The length is not zero here, so the null pointer alone must cause the refusal. The next
    // check is the reverse: good bytes with no length.
    EXPECT_EQ(Image::decode(nullptr, 100), nullptr);
    EXPECT_EQ(Image::decode(bytes, 0), nullptr);
}
