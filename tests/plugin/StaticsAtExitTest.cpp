// The built VST3 and LV2 bundles after the exit handlers of a host that calls exit() while the plug-in
// still works: the host's audio thread and GUI may still process blocks and read parameter names and
// texts, so nothing they reach may have been destroyed. A host program of the tests' own
// (exit/StaticsAtExitHost.cpp) does so from an exit handler that runs after the bundle's static
// destructors, with freed memory overwritten, and tells by its exit status.
#include "support/BuildPaths.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
struct Outcome
{
    bool ended = false;
    int status = 0;
    std::string errors;
};

/** Runs the host on the format's bundle with its error output in a file, waits for it to end (killing it
    past a generous bound) and returns how it ended. */
Outcome runHost(const std::string& format)
{
    const auto program = (quandrel::test::buildDir() / "tests" / "quandrel_statics_at_exit_host").string();
    const auto errorsFile = (std::filesystem::path(::testing::TempDir()) /
                             ("statics-at-exit-" + format + "-" + std::to_string(::getpid()) + ".txt"))
                                .string();

    // Freed blocks filled with 0xa5 as they are freed, the thread cache that would keep some of them
    // as they were switched off: a read of a destroyed string, vector or map then reads garbage
    // whenever it runs, instead of the old contents.
    std::vector<std::string> environment{"MALLOC_PERTURB_=165", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "MALLOC_PERTURB_=", 16) != 0 && std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = program;
    std::string argument = format;
    char* argv[] = {name.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0)
    {
        outcome.errors = "could not start " + program;
        return outcome;
    }

    const quandrel::test::Deadline deadline(quandrel::test::generousWait(std::chrono::seconds(120)));
    while (!outcome.ended)
    {
        const pid_t done = ::waitpid(child, &outcome.status, WNOHANG);
        outcome.ended = done == child;
        if (!outcome.ended && deadline.passed())
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &outcome.status, 0);
            outcome.errors = "killed after the time allowed\n";
            break;
        }
        if (!outcome.ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::ifstream errors(errorsFile);
        outcome.errors +=
            std::string(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(errorsFile);
    return outcome;
}
} // namespace

TEST(StaticsAtExit, BlocksAndTextsAfterTheStaticDestructorsAreTheSameAsBefore)
{
    for (const char* format : {"vst3", "lv2"})
    {
        SCOPED_TRACE(format);
        const Outcome outcome = runHost(format);
        ASSERT_TRUE(outcome.ended) << outcome.errors;
        const int status = outcome.status;
        const bool exitedClean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(exitedClean) << (WIFSIGNALED(status)
                                         ? "ended by signal " + std::to_string(WTERMSIG(status))
                                         : "exit status " + std::to_string(WEXITSTATUS(status)))
                                 << "\n"
                                 << outcome.errors;
    }
}
