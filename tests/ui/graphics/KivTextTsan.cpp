// ThreadSanitizer check of text: two threads ask for the typefaces first at the same moment, then
// shape and draw lines, build, lay out and paint paragraphs, and paint and query one shared
// paragraph, while a third empties the shaper's fonts and the glyph cache again and again, as the
// message thread and the render thread (painters shape in their paint) do. Every drawing must show
// ink, and ThreadSanitizer must report no race (it ends the program with a failure status when it
// does).
#include "platform/support/SupportFolder.h"
#include "platform/text/GlyphCache.h"
#include "support/BuildPaths.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/graphics/KivShapedText.h"
#include "ui/graphics/KivTextCache.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace juce;

namespace
{
double ink(const gfx::Surface& surface)
{
    double total = 0.0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            total += surface.pixelAt(x, y) >> 24;
    return total;
}

const char* const texts[] = {"4.00 kHz", "Tube Mode: 6L6 Power Amp",
                             "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123", "-12.5 dB", "Caf\xE9 \xE2\x9C\x94"};
} // namespace

int main()
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("quandrel-text-tsan-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Vantrelle" / ".assets");
    std::filesystem::copy_file(quandrel::test::buildDir() / "tests" / "fonts" / "TextVariable.ttf",
                               folder / "Vantrelle" / ".assets" / ".textv.1");
    int failures = 0;
    {
        support::ScopedSupportFolders folders({folder / "Vantrelle"});

        KivParagraph shared;
        std::atomic<int> ready{0};
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};

        const auto worker = [&](int id)
        {
            // Both threads ask for the same faces first, as close together as they can.
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int kind = 0; kind <= 10; ++kind)
                if (KivTypefaceFind(KivTypeface(kind)) == nullptr)
                    wrong.fetch_add(1);
            if (id == 0)
            {
                shared.reset(true);
                shared.append("A paragraph both threads paint and ask about", {});
                shared.layout(200.0f);
                ready.fetch_add(1);
            }
            while (ready.load() < 3)
                std::this_thread::yield();

            for (int round = 0; round < 40; ++round)
            {
                auto surface = gfx::Surface::makeRaster(320, 60);
                const char* text = texts[(round + id) % 5];
                KivShapedText line;
                line.shape(text,
                           KivTextStyle{KivTypeface((round + id) % 11), 18.0f, 0xFF000000, KivAlign::Left},
                           {0.0f, 0.0f});
                line.draw(surface->getCanvas(), {0.0f, 0.0f}, gfx::Rect::makeWH(320.0f, 30.0f));
                KivDrawSymbol(surface->getCanvas(), gfx::Rect::makeLTRB(0, 30, 20, 50), "\xE2\x9C\x94", 16.0f,
                              0xFF000000, KivAlign::Centre);

                KivParagraph graf;
                graf.reset(round % 2 == 0);
                graf.append(text, {KivTypeface::TextRegular, 14.0f, 0xFF000000, KivAlign::Left});
                graf.layout(150.0f + float(round));
                graf.paragraph->paint(surface->getCanvas(), 0.0f, 30.0f);

                shared.paragraph->paint(surface->getCanvas(), 100.0f, 30.0f);
                if (shared.paragraph
                        ->getRectsForRange(0, 5, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight)
                        .empty())
                    wrong.fetch_add(1);
                if (ink(*surface) <= 0.0)
                    wrong.fetch_add(1);
            }
        };

        std::thread purger(
            [&]
            {
                while (!stop.load())
                {
                    gfx::Shaper::purgeCaches();
                    gfx::glyphcache::purge();
                    std::this_thread::yield();
                }
            });
        std::thread message(worker, 0);
        std::thread render(worker, 1);
        message.join();
        render.join();
        stop.store(true);
        purger.join();
        failures = wrong.load();
    }
    std::filesystem::remove_all(folder);
    std::printf("text from two threads: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
