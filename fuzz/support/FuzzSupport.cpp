// What every fuzz target shares.
#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace fuzz
{

void fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "\n==fuzz== broken check: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

namespace
{
struct Scratch
{
    Scratch()
    {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        auto pattern = (base / "quandrel-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        root = pattern;
        for (const char* sub : {"home", "config", "data"})
            std::filesystem::create_directories(root / sub);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        owner = ::getpid();
    }
    ~Scratch()
    {
        // Only the process that made the folder removes it (libFuzzer's -fork children share it).
        if (::getpid() == owner)
        {
            std::error_code error;
            std::filesystem::remove_all(root, error);
        }
    }
    std::filesystem::path root;
    pid_t owner = 0;
};

/** Starts the program again with a stack limit of readerStackBytes when its limit is larger (the main
    thread's stack is fixed when the program starts). Goes on as it is when that fails. */
void limitStack(char** argv)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur <= readerStackBytes)
        return;
    limit.rlim_cur = readerStackBytes;
    if (::setrlimit(RLIMIT_STACK, &limit) == 0)
        ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "==fuzz== running with the stack limit as it was\n");
}
} // namespace

const std::filesystem::path& scratchFolder()
{
    static const Scratch scratch;
    return scratch.root;
}

void writeFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    FUZZ_CHECK(out.good());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void resetFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder);
}

} // namespace fuzz

// Before any input: the small stack, then the scratch folder with the home and configuration folders
// pointing into it.
extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    fuzz::limitStack(*argv);
    (void)fuzz::scratchFolder();
    return 0;
}
