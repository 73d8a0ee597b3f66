// A callable held in fixed inline storage: copying, assigning and calling it never touch the heap.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template <typename Signature, std::size_t Capacity>
class FixedCallable;

/** A type-erased callable of a fixed capacity in bytes, for messages that cross to or from the audio
    thread. A callable larger than the capacity, or one whose copy may throw (and so may allocate), is
    refused when the code is compiled. */
template <typename R, typename... Args, std::size_t Capacity>
class FixedCallable<R(Args...), Capacity>
{
public:
    static constexpr std::size_t capacity = Capacity;

    FixedCallable() noexcept = default;

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FixedCallable>>>
    FixedCallable(F&& f) noexcept // NOLINT: implicit, like std::function
    {
        using Stored = std::decay_t<F>;
        static_assert(sizeof(Stored) <= Capacity, "the message payload does not fit the fixed capacity");
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "the message payload is over-aligned");
        static_assert(std::is_nothrow_copy_constructible_v<Stored>,
                      "the message payload must copy without throwing (and so without allocating)");
        static_assert(std::is_invocable_r_v<R, Stored&, Args...>, "the callable does not fit the signature");
        ::new (static_cast<void*>(mStorage)) Stored(std::forward<F>(f));
        mOps = &opsFor<Stored>;
    }

    FixedCallable(const FixedCallable& other) noexcept { copyFrom(other); }

    FixedCallable& operator=(const FixedCallable& other) noexcept
    {
        if (this != &other)
        {
            reset();
            copyFrom(other);
        }
        return *this;
    }

    ~FixedCallable() { reset(); }

    explicit operator bool() const noexcept { return mOps != nullptr; }

    R operator()(Args... args) const { return mOps->invoke(mStorage, std::forward<Args>(args)...); }

    void reset() noexcept
    {
        if (mOps != nullptr)
            mOps->destroy(mStorage);
        mOps = nullptr;
    }

private:
    struct Ops
    {
        R (*invoke)(void*, Args&&...);
        void (*copy)(void*, const void*) noexcept;
        void (*destroy)(void*) noexcept;
    };

    template <typename Stored>
    static constexpr Ops opsFor{
        [](void* p, Args&&... args) -> R { return (*static_cast<Stored*>(p))(std::forward<Args>(args)...); },
        [](void* dst, const void* src) noexcept { ::new (dst) Stored(*static_cast<const Stored*>(src)); },
        [](void* p) noexcept { static_cast<Stored*>(p)->~Stored(); }};

    void copyFrom(const FixedCallable& other) noexcept
    {
        if (other.mOps != nullptr)
            other.mOps->copy(mStorage, other.mStorage);
        mOps = other.mOps;
    }

    alignas(std::max_align_t) mutable unsigned char mStorage[Capacity]{};
    const Ops* mOps = nullptr;
};
