// NeverDestroyed: holds a process-lifetime static whose destructor must never run. When a host calls
// exit(), the static destructors of every loaded module run while the host's audio thread, its GUI
// and the editor's render thread may still call into the plug-in; a table, cache or hook those read
// would be freed under them. Held here, the object is built as before and simply left in place.
#pragma once

#include <type_traits>
#include <utility>

/** Builds a T in place from the given arguments and never destroys it. Construction is constant
    where T's is (a namespace-scope holder is then ready before any load-time code runs), dynamic
    otherwise, exactly as a plain static of type T would be. For statics only: a holder that goes out
    of scope leaks its object. */
template <typename T> class NeverDestroyed
{
  public:
    template <typename... Args>
    requires std::is_constructible_v<T, Args&&...>
    constexpr explicit NeverDestroyed(Args&&... args) : mValue(std::forward<Args>(args)...) {}
    /** From a braced list, as a table is written: NeverDestroyed<std::map<K, V>> table{{{k, v}, ...}}. */
    constexpr explicit NeverDestroyed(T&& value) : mValue(std::move(value)) {}

    // Leaves mValue alone: that is the point.
    ~NeverDestroyed() {}

    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    constexpr T& get() noexcept { return mValue; }
    constexpr const T& get() const noexcept { return mValue; }
    constexpr T* operator->() noexcept { return &mValue; }
    constexpr const T* operator->() const noexcept { return &mValue; }

  private:
    // A union member is not destroyed with its enclosing object unless the destructor says so.
    union
    {
        T mValue;
    };
};
