// ThreadSanitizer check of the scroll bar's painter record: the message thread publishes 10^5 records
// whose four numbers are all the same while a render thread reads them, and then moves the bar, resizes
// it and hovers it while the render thread paints. No race may be reported, and no read may mix the
// numbers of two publishes.
#include "ui/editor/KivScrollBar.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <atomic>
#include <cstdio>
#include <thread>

using namespace juce;

int main()
{
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    KivScrollBar bar(true);
    bar.setBounds(0, 0, 8, 400);
    bar.setRangeLimits(0.0, 5000.0);
    bar.setCurrentRange(0.0, 400.0);
    bar.setVisible(true);
    auto painter = bar.painter;

    long mixed = 0;
    long reads = 0;
    painter->publish({0, 0, 0, 0}); // the reader starts after a publish of four equal numbers
    {
        std::atomic<bool> done{false};
        std::thread render(
            [&]
            {
                while (!done.load())
                {
                    const auto r = painter->read();
                    ++reads;
                    if (r.trackLength != r.thumbStart || r.trackLength != r.thumbSize ||
                        r.trackLength != r.doubleThickness)
                        ++mixed;
                }
            });
        for (std::int32_t i = 1; i <= 100000; ++i)
            painter->publish({i, i, i, i});
        done.store(true);
        render.join();
    }

    std::atomic<bool> done{false};
    std::atomic<long> frames{0};
    std::thread render(
        [&]
        {
            auto surface = gfx::Surface::makeRaster(8, 400);
            while (!done.load())
            {
                painter->skPaint(surface->getCanvas());
                frames.fetch_add(1);
            }
        });
    while (frames.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 4000 || frames.load() < 200; ++i)
    {
        const double start = double((i * 37) % 4600);
        bar.setCurrentRange(start, start + 400.0);
        bar.painter->hover.store(i % 2 == 0);
        if (i % 100 == 0)
            bar.setBounds(0, 0, 8, 200 + i % 300);
    }
    done.store(true);
    render.join();
    std::printf("%ld reads, %ld mixed, %ld frames\n", reads, mixed, frames.load());
    return mixed == 0 ? 0 : 1;
}
