// ThreadSanitizer check of a sketch control and its painter: a second thread paints frame after frame,
// as the render thread does, and reads the draw rectangle, while this thread moves, turns, hides and
// places the handle as the display does and delivers values. No race may be reported, and no rectangle
// read may mix two stores: every stored rectangle is square.
#include "ui/controls/KivSketchControl.h"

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
    constexpr std::uint32_t filterFreqHigh = 28;
    KivAudioParameter parameter(filterFreqHigh, 4000.0f);
    KivSketchControl handle(parameter, filterFreqHigh, nullptr);
    handle.setBounds(0, 0, 318, 272);
    handle.setVisible(true);
    handle.update(true);

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::atomic<long> mixed{0};
    std::thread render(
        [&]
        {
            auto surface = gfx::Surface::makeRaster(318, 272);
            auto painter = handle.mControlPainter;
            while (!stop.load())
            {
                painter->skPaint(surface->getCanvas());
                for (const auto r : {painter->mDrawRect.load(), painter->mHitRect.load()})
                    if (r.getWidth() != r.getHeight())
                        mixed.fetch_add(1);
                frames.fetch_add(1);
            }
        });

    while (frames.load() == 0)
        std::this_thread::yield();
    int changes = 0;
    for (const long start = frames.load(); changes < 400 || frames.load() - start < 200; ++changes)
    {
        const float side = 20.0f + float(changes % 40);
        const Rectangle<float> r(float(changes % 200), float(changes % 150), side, side);
        handle.mControlPainter->mDrawRect.store(r);
        handle.mControlPainter->mAngle.store(0.01f * float(changes % 100));
        handle.mControlPainter->mHidden.store(changes % 7 == 0);
        handle.setBoundingRect(r, side / 4.0f);
        handle.hitTest(int(r.getCentreX()), int(r.getCentreY()));
        handle.updateParameterValue(float(changes % 50) / 50.0f);
        handle.update(true);
    }
    stop.store(true);
    render.join();
    std::printf("%d changes, %ld frames, %ld mixed\n", changes, frames.load(), mixed.load());
    return mixed.load() == 0 ? 0 : 1;
}
