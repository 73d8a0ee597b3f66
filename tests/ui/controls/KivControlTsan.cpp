// ThreadSanitizer check of a control and its painter: a second thread paints the painter frame after
// frame, as the render thread does, while this thread delivers values (with their value texts),
// dims and undims, locks and unlocks, covers and uncovers, and switches the display preferences.
// ThreadSanitizer must report no race (it ends the program with a failure status when it does).
#include "ui/controls/KivControl.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <atomic>
#include <cstdio>
#include <thread>

using namespace juce;

namespace
{
/** The smallest kind: its tick caches the value text. */
struct Control : KivControl
{
    Control(KivAudioParameter& p, std::uint32_t id) : KivControl(p, id, {1, false, true, false}) {}
    void updateControl() override { cacheText(0.0f); }
};
} // namespace

int main()
{
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    constexpr std::uint32_t filterFreqLow = 25;
    KivAudioParameter parameter(filterFreqLow, 1000.0f);
    Control control(parameter, filterFreqLow);
    control.setVisible(true);
    control.update(true);

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::thread render(
        [&]
        {
            auto surface = gfx::Surface::makeRaster(318, 272);
            auto painter = control.mPainter;
            while (!stop.load())
            {
                painter->skPaint(surface->getCanvas());
                frames.fetch_add(1);
            }
        });

    while (frames.load() == 0)
        std::this_thread::yield();
    int changes = 0;
    for (const long start = frames.load(); changes < 400 || frames.load() - start < 200; ++changes)
    {
        control.updateParameterValue(float(changes % 100) / 100.0f);
        control.mDimFlags[0].store(changes % 3 == 0);
        control.updateDim();
        control.setLocked(changes % 5 < 2);
        control.setCoveredByModal(changes % 7 == 0);
        control.setDisplayPrefs({KivLanguage::English,
                                 changes % 2 == 0 ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off,
                                 changes % 4 != 0});
        control.update(true);
    }
    stop.store(true);
    render.join();

    std::printf("%d rounds of changes over %ld painted frames\n", changes, frames.load());
    std::printf("1 passed, 0 failed\n");
    return 0;
}
