// ThreadSanitizer check of the thumb and marker rectangle hand-over: the message thread stores 10^5
// rectangles whose four fields are all the same number while the render thread loads them. No race
// may be reported, and no load may mix the fields of two stores.
#include "ui/controls/KivAtomicRect.h"

#include <atomic>
#include <cstdio>
#include <thread>

int main()
{
    constexpr int stores = 100000;
    juce::KivAtomicRect rect;
    std::atomic<bool> done{false};
    long mixed = 0;
    long loads = 0;
    std::thread render(
        [&]
        {
            while (!done.load())
            {
                const auto r = rect.load();
                ++loads;
                if (r.getX() != r.getY() || r.getX() != r.getWidth() || r.getX() != r.getHeight())
                    ++mixed;
            }
        });
    for (int i = 1; i <= stores; ++i)
    {
        const float v = float(i);
        rect.store({v, v, v, v});
    }
    done.store(true);
    render.join();
    std::printf("%ld loads, %ld mixed\n", loads, mixed);
    return mixed == 0 ? 0 : 1;
}
