// ThreadSanitizer check of a slider and its painter: a second thread paints frame after frame, as the
// render thread does, and reads the thumb rectangle, while this thread delivers values and shows and
// hides the value display, so that the thumb's position and size both keep changing. No race may be
// reported, and no rectangle read may mix two stores: every stored thumb is centred on the track's
// line (y = -height / 2).
#include "ui/controls/KivSlider.h"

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
    constexpr std::uint32_t tubeAmount = 2;
    KivAudioParameter parameter(tubeAmount, 100.0f);
    KivSlider slider(parameter, tubeAmount, KivSlider::None, Ki_Parameters[tubeAmount].thumbLength);
    slider.setBounds(0, 0, 258, 56);
    slider.setVisible(true);
    slider.update(true);

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::atomic<long> mixed{0};
    std::thread render(
        [&]
        {
            auto surface = gfx::Surface::makeRaster(258, 56);
            auto painter = slider.mControlPainter;
            while (!stop.load())
            {
                painter->skPaint(surface->getCanvas());
                const auto r = painter->mThumbRect.load();
                if (r.getY() != -r.getHeight() / 2.0f)
                    mixed.fetch_add(1);
                frames.fetch_add(1);
            }
        });

    while (frames.load() == 0)
        std::this_thread::yield();
    int changes = 0;
    for (const long start = frames.load(); changes < 400 || frames.load() - start < 200; ++changes)
    {
        slider.updateParameterValue(float(changes % 50) / 50.0f);
        if (changes % 4 == 0)
            slider.handleArrowKey(KivControl::ArrowKey::Up, {});
        else if (changes % 4 == 2)
            slider.focusLost(Component::focusChangedDirectly);
        slider.update(true);
    }
    stop.store(true);
    render.join();
    std::printf("%d changes, %ld frames, %ld mixed\n", changes, frames.load(), mixed.load());
    return mixed.load() == 0 ? 0 : 1;
}
