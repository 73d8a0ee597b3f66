// Runs a host program of the tests' own (a program that loads the built bundles as a host does and ends
// as a host may, with exit() or a crash) and tells how it ended, with what it wrote on its error output.
#pragma once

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

namespace quandrel::test
{

struct HostOutcome
{
    bool ended = false;
    int status = 0;
    std::string errors;

    /** Exited by itself with status 0. */
    bool clean() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    /** How it ended, for a failure message. */
    std::string how() const
    {
        if (!ended)
            return "did not end";
        return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status));
    }
};

/** Runs build/tests/<program> with the arguments, in this process's environment with the given
    variables ("NAME=value") in place of its own, its error output in a file; waits for it to end,
    killing it past `bound`. */
inline HostOutcome runHostProgram(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& variables, std::chrono::seconds bound)
{
    const auto path = (buildDir() / "tests" / program).string();
    const auto errorsFile = (std::filesystem::path(::testing::TempDir()) /
                             (program + "-" + std::to_string(::getpid()) + ".txt"))
                                .string();
    std::vector<std::string> environment = variables;
    for (char** e = environ; *e != nullptr; ++e)
    {
        bool replaced = false;
        for (const auto& v : variables)
            replaced = replaced || std::strncmp(*e, v.c_str(), v.find('=') + 1) == 0;
        if (!replaced)
            environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    HostOutcome outcome;
    if (spawned != 0)
    {
        outcome.errors = "could not start " + path;
        return outcome;
    }

    const Deadline deadline(generousWait(bound));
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
        outcome.errors += std::string(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(errorsFile);
    return outcome;
}

} // namespace quandrel::test
