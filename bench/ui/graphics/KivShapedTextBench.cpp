// Shaping a label (target 50 us) against hb_shape of the same text on a HarfBuzz font made once and
// on one made for every call; drawing a 24-glyph label from the glyph cache (target 10 us) against
// filling the same glyphs' outlines.
#include "TextBenchFonts.h"
#include "platform/text/TextDraw.h"
#include "ui/graphics/KivShapedText.h"

#include <benchmark/benchmark.h>

#include <hb.h>

#include <chrono>
#include <cstring>
#include <string>

namespace
{
// The shaping benchmark picks a label by its range argument, so its DenseRange must match this
// array. The third mixes ASCII with multi-byte UTF-8 text, and the drawing benchmark uses the
// second.
const char* const labels[] = {"4.00 kHz", "Tube Mode: 6L6 Power Amp",
                              "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123"};

std::string quoted(const char* text)
{
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

// Calls f once untimed, then reads the clock only around the whole batch, so the clock's own cost
// is spread over all calls. A batch of 2000 taking 20,000 us gives 10 us per call.
template <typename F> double microsecondsPerCall(F&& f, int calls = 2000)
{
    f();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           calls;
}

/** hb_shape of the whole text in the face's own bytes, as a HarfBuzz user would call it. */
struct DirectHarfBuzz
{
    hb_face_t* face;
    hb_font_t* font;
    hb_buffer_t* buffer = hb_buffer_create();

    explicit DirectHarfBuzz(const gfx::Typeface& typeface)
    {
        // The blob refers to the typeface's bytes without copying them, and has no release
        // callback, so the typeface must outlive this object.
        hb_blob_t* blob =
            hb_blob_create(static_cast<const char*>(typeface.data()), unsigned(typeface.dataSize()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face = hb_face_create(blob, 0);
        // This drops only the local reference; the face keeps its own until it is destroyed.
        hb_blob_destroy(blob);
        // makeFont reads face, so it can run only once face is set.
        font = makeFont();
    }
    ~DirectHarfBuzz()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
    }
    // The caller owns the returned font and must destroy it.
    hb_font_t* makeFont() const
    {
        hb_font_t* f = hb_font_create(face);
        // One em becomes 65536 units, so positions come back as 16.16 fractions of an em: half an
        // em is 32768.
        hb_font_set_scale(f, 1 << 16, 1 << 16);
        return f;
    }
    unsigned shape(hb_font_t* f, const char* text)
    {
        // One buffer serves every call. Clearing drops the previous text, which would otherwise be
        // shaped again along with the new one.
        hb_buffer_clear_contents(buffer);
        // The two -1 lengths mean that the text is null-terminated and is to be shaped whole.
        hb_buffer_add_utf8(buffer, text, -1, 0, -1);
        // Derives direction, script and language from the buffer's contents, so it must follow the
        // text being added. The whole text gets a single direction, even when it mixes scripts.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(f, buffer, nullptr, 0);
        return hb_buffer_get_length(buffer);
    }
};
} // namespace

static void BM_KivShapedText_Shape(benchmark::State& state)
{
    textbench::installFonts();
    const char* text = labels[state.range(0)];
    const juce::KivTextStyle style{juce::KivTypeface::TextRegular, 14.0f, 0xFF000000, juce::KivAlign::Centre};
    juce::KivShapedText line;
    for (auto _ : state)
    {
        line.shape(text, style, {0.0f, 0.0f});
        benchmark::DoNotOptimize(line.blob);
    }
    // A missing blob means no glyphs were produced, and the timing would be meaningless.
    if (line.blob == nullptr)
        state.SkipWithError("nothing shaped");

    // Uses the same typeface as the line above, so both sides shape with the same font data. The
    // fonts must already be installed, as the lookup's result is dereferenced.
    DirectHarfBuzz direct(*juce::KivTypefaceFind(juce::KivTypeface::TextRegular));
    const double oursUs = microsecondsPerCall([&] { line.shape(text, style, {0.0f, 0.0f}); });
    const double readyUs =
        microsecondsPerCall([&] { benchmark::DoNotOptimize(direct.shape(direct.font, text)); });
    // Here each call also pays for creating and destroying a font, while the face and buffer are
    // still shared.
    const double newFontUs = microsecondsPerCall(
        [&]
        {
            hb_font_t* f = direct.makeFont();
            benchmark::DoNotOptimize(direct.shape(f, text));
            hb_font_destroy(f);
        });
    state.counters["us"] = oursUs;
    state.counters["hb_shape_us"] = readyUs;
    state.counters["x_of_hb_shape"] = oursUs / readyUs;
    state.counters["hb_new_font_us"] = newFontUs;
    state.counters["target_us"] = 50.0;
    // The error above does not leave the function, so the blob may still be null here.
    state.SetLabel(quoted(text) + ", " + std::to_string(line.blob ? line.blob->glyphCount() : 0) +
                   " glyphs, text regular 14");
}
// DenseRange includes both ends, giving labels 0, 1 and 2.
BENCHMARK(BM_KivShapedText_Shape)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

static void BM_KivShapedText_Draw24Glyphs(benchmark::State& state)
{
    textbench::installFonts();
    const float size = float(state.range(0));
    juce::KivShapedText line;
    // Shaped once, before the loop, so that the loop times drawing alone.
    line.shape(labels[1], {juce::KivTypeface::TextRegular, size, 0xFF202020, juce::KivAlign::Centre},
               {0.0f, 0.0f});
    // The surface grows with the text size: 224 x 28 pixels at 14, 448 x 56 at 28.
    auto surface = gfx::Surface::makeRaster(int(size * 16), int(size * 2));
    gfx::Canvas& canvas = *surface->getCanvas();
    const gfx::Rect target = gfx::Rect::makeWH(size * 16, size * 2);
    // The surface is not cleared between calls, so the time holds no clearing and the label is
    // painted over itself.
    for (auto _ : state)
        benchmark::DoNotOptimize(line.draw(&canvas, {0.0f, 0.0f}, target));

    gfx::Paint paint(0xFF202020);
    paint.antiAlias = true;
    const double oursUs = microsecondsPerCall([&] { line.draw(&canvas, {0.0f, 0.0f}, target); });
    const double outlinesUs = microsecondsPerCall(
        [&]
        {
            // Each run's outline path is rebuilt on every call, so this time includes making the
            // path as well as filling it. The offset puts the baseline at 1.4 times the size, 19.6
            // of 28 pixels at size 14.
            for (const gfx::GlyphRun& run : line.blob->runs())
                canvas.drawPath(gfx::glyphsPath(run.font, run.glyphs.data(), run.positions.data(),
                                                run.glyphs.size(), {10.0f, size * 1.4f}),
                                paint);
        },
        200);
    state.counters["us"] = oursUs;
    state.counters["outline_fill_us"] = outlinesUs;
    // Below 1, drawing through line.draw is quicker than filling outlines.
    state.counters["x_of_outline_fill"] = oursUs / outlinesUs;
    state.counters["target_us"] = 10.0;
    state.SetLabel(quoted(labels[1]) + ", " + std::to_string(line.blob->glyphCount()) + " glyphs at " +
                   std::to_string(int(size)) + " px");
}
BENCHMARK(BM_KivShapedText_Draw24Glyphs)->Arg(14)->Arg(28)->Unit(benchmark::kMicrosecond);
