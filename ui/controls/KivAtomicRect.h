// KivAtomicRect: a rectangle of four floats that crosses from the message thread to the render thread
// as one 16-byte atomic value, so a reader never mixes the position of one store with the size of
// another.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace juce
{

class KivAtomicRect
{
  public:
    struct alignas(16) Value
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    void store(Rectangle<float> r) noexcept
    {
        mValue.store(Value{r.getX(), r.getY(), r.getWidth(), r.getHeight()}, std::memory_order_release);
    }
    Rectangle<float> load() const noexcept
    {
        const Value v = mValue.load(std::memory_order_acquire);
        return {v.x, v.y, v.width, v.height};
    }

  private:
    // Compiled to a 16-byte compare-and-swap through libatomic on processors that have one.
    std::atomic<Value> mValue{};
};

} // namespace juce
