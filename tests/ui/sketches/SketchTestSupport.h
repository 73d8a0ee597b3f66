// Helpers for the sketch tests: feeding meter records through a metering channel from a writer thread as
// the engine does, drawing a sketch's layer into a raster surface at a scale, and writing pictures.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "platform/canvas/Drawing2D.h"
#include "support/BuildPaths.h"
#include "ui/sketches/ZYLSketch.h"
#include "core/tables/KiSketches.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace sketchtest
{

/** A block of channels x frames, every sample value. */
inline ZYLAudioBuffer<float> constantBlock(unsigned channels, unsigned frames, float value)
{
    ZYLAudioBuffer<float> block(channels, frames);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i)
            block.mChannels[c][i] = value;
    return block;
}

/** A sine of amplitude and frequency, starting at phase 0 at sample start. */
inline ZYLAudioBuffer<float> sineBlock(unsigned channels, unsigned frames, float amplitude, double hz, double rate,
                                       std::uint64_t start)
{
    ZYLAudioBuffer<float> block(channels, frames);
    for (unsigned i = 0; i < frames; ++i)
    {
        const float v = amplitude * float(std::sin(2.0 * 3.14159265358979 * hz * double(start + i) / rate));
        for (unsigned c = 0; c < channels; ++c)
            block.mChannels[c][i] = v;
    }
    return block;
}

/** Publishes the blocks under (id, 0) from a thread of their own, as the engine's audio thread does. */
inline void sendFromWriter(MeterMessaging& channel, int id, const std::vector<const ZYLAudioBuffer<float>*>& blocks,
                           unsigned frames)
{
    std::thread writer(
        [&]
        {
            for (const auto* block : blocks)
            {
                // The engine hands its own (writable) buffers; the record only reads them.
                auto* source = const_cast<ZYLAudioBuffer<float>*>(block);
                channel.SourceMeterDSP<SharedMeterTypes::ZYLAudioBufferMeter<float>>(id, 0, source, frames);
            }
        });
    writer.join();
}

/** A record of the given channels and frames holding the block, for feeding a sink directly. */
inline SharedMeterTypes::ZYLAudioBufferMeter<float> recordOf(const ZYLAudioBuffer<float>& block, unsigned frames)
{
    SharedMeterTypes::ZYLAudioBufferMeter<float> record(block.mNumChannels, std::max(frames, 1u));
    auto* source = const_cast<ZYLAudioBuffer<float>*>(&block);
    record.fill(source, frames);
    return record;
}

/** The sketch's layer drawn as the set draws it: a surface of its row's size at scale, transparent,
    the canvas scaled; the backdrop, when not 0, is painted first (for pictures). */
inline std::unique_ptr<gfx::Surface> drawLayer(ZYLSketch& sketch, float scale, gfx::Color backdrop = 0)
{
    const auto& r = sketch.row->bounds;
    auto surface = gfx::Surface::makeRaster(int(std::ceil(r.width * scale)), int(std::ceil(r.height * scale)));
    auto* canvas = surface->getCanvas();
    if (backdrop != 0)
        canvas->clear(backdrop);
    canvas->save();
    canvas->scale(scale, scale);
    sketch.updateSkiaBackground(canvas);
    canvas->restore();
    return surface;
}

/** Straight alpha of a premultiplied ARGB word, 0..255. */
inline unsigned alphaOf(std::uint32_t word)
{
    return word >> 24;
}

/** Writes the surface as a PNG under the build's pictures/sketches folder. */
inline bool writePicture(const gfx::Surface& surface, const char* name)
{
    juce::Image image(juce::Image::ARGB, surface.width(), surface.height(), true);
    {
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
            {
                const auto word = surface.pixelAt(x, y);
                std::memcpy(bits.getPixelPointer(x, y), &word, 4);
            }
    }
    const auto folder = juce::File((quandrel::test::buildDir() / "pictures" / "sketches").string());
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

} // namespace sketchtest
