// ThreadSanitizer check of the palette: a second thread looks every colour id up, as painters do on
// the render thread, while this thread switches the appearance back and forth. Each read must be
// the light or the dark colour of its id, and ThreadSanitizer must report no race (it ends the
// program with a failure status when it does).
#include "ui/graphics/KivLookAndFeel.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

using namespace juce;

int main()
{
    KivLookAndFeel lookAndFeel;
    const auto& palette = lookAndFeel.getPalette();
    std::map<int, std::uint32_t> light, dark;
    for (const auto& [id, colour] : palette.getAllColors())
        light[id] = colour.getARGB();
    lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::On);
    for (const auto& [id, colour] : palette.getAllColors())
        dark[id] = colour.getARGB();
    lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::Off);

    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    long wrong = 0;
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                for (const auto& [id, lightColour] : light)
                {
                    const auto colour = palette.getColor(id).getARGB();
                    if (colour != lightColour && colour != dark.at(id))
                        ++wrong;
                }
                const auto mode = lookAndFeel.getDarkMode();
                if (mode != KivUserPrefs::DarkMode::Off && mode != KivUserPrefs::DarkMode::On)
                    ++wrong;
                rounds.fetch_add(1);
            }
        });

    while (rounds.load() == 0)
        std::this_thread::yield();
    int switches = 0;
    // Switch until the reader has gone through the palette many times during the switching.
    for (const long start = rounds.load(); switches < 2000 || rounds.load() - start < 1000; ++switches)
        lookAndFeel.setDarkMode(switches % 2 == 0 ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off);
    stop.store(true);
    reader.join();

    std::printf("%d switches, %ld rounds of %zu lookups, %ld wrong colours\n", switches, rounds.load(),
                light.size(), wrong);
    std::printf("%d passed, %d failed\n", wrong == 0 ? 1 : 0, wrong == 0 ? 0 : 1);
    return wrong == 0 ? 0 : 1;
}
