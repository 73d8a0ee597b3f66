// The browser seam: the installed backend, else xdg-open started without a shell. The framework's
// own launcher hands the address to /bin/sh inside a command line, so it is not used.
#include "platform/system/Browser.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace browser
{
namespace
{
std::atomic<Backend*> installed{nullptr};

/** The program's path: as given when it holds a "/", else the first executable of that name on PATH. */
std::string resolve(const juce::String& program)
{
    if (program.containsChar('/'))
        return program.toStdString();
    const char* path = std::getenv("PATH");
    juce::StringArray folders;
    folders.addTokens(path != nullptr ? juce::String(path) : juce::String("/usr/local/bin:/usr/bin:/bin"), ":", "");
    for (const auto& folder : folders)
    {
        if (folder.isEmpty())
            continue;
        const auto candidate = folder + "/" + program;
        if (::access(candidate.toRawUTF8(), X_OK) == 0)
            return candidate.toStdString();
    }
    return {};
}

bool launchXdgOpen(const juce::String& address)
{
    return launchDetached("xdg-open", juce::StringArray(address));
}
} // namespace

bool open(const juce::String& address)
{
    if (address.isEmpty() || address.startsWithChar('-'))
        return false;
    if (auto* backend = installed.load())
        return backend->open(address);
    return launchXdgOpen(address);
}

void setBackend(Backend* backend) noexcept
{
    installed = backend;
}

bool launchDetached(const juce::String& program, const juce::StringArray& arguments)
{
    // Everything the children need is made before forking: after fork only async-signal-safe calls.
    const auto executable = resolve(program);
    if (executable.empty())
        return false;
    std::vector<std::string> argStrings;
    argStrings.push_back(program.toStdString());
    for (const auto& a : arguments)
        argStrings.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The pipe closes on a successful exec; a failed one writes its errno first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0)
    {
        // The intermediate child starts the program and leaves at once, so the program is adopted
        // by init and this process never has to reap it.
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(executable.c_str(), argv.data());
            const int error = errno;
            [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

} // namespace browser
