// Runs a function on a thread with a small stack, as hosts may use to restore a plug-in's state, so
// that tests see a reader whose recursion grows with its input overflow it.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace quandrel::test
{

/** The stack of the thread a host may restore a plug-in on. */
inline constexpr std::size_t hostRestoreStackBytes = std::size_t(1) << 20;

/** Runs the function on a new thread with a stack of the given size and waits for it. */
inline void runOnSmallStack(std::size_t stackBytes, const std::function<void()>& function)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto call = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&function)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace quandrel::test
