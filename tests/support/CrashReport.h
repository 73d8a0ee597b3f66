// For the tests' own host programs: a crash writes the crashing thread's stack to the error output
// before the process ends with its signal, so that a test that sees the signal also sees where.
#pragma once

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace quandrel::test
{

/** Writes the crashing thread's stack to the error output, then ends the process with the signal. */
inline void reportCrash(int signal)
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    static const char heading[] = "crashed; the stack:\n";
    (void)!::write(STDERR_FILENO, heading, sizeof heading - 1);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/** Reports crashes from here on (the first stack taken loads what taking one needs). */
inline void reportCrashes()
{
    void* frame[1];
    ::backtrace(frame, 1);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, reportCrash);
}

} // namespace quandrel::test
