// What every fuzz target shares.
#include "support/FuzzSupport.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pthread.h>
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
/** One thread of the small stack that runs the calls handed to it, one at a time: making a thread
    for every input would cost more than most inputs. */
class SmallStackThread
{
  public:
    explicit SmallStackThread(std::size_t stackBytes)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackBytes);
        const int error = pthread_create(&mThread, &attributes, &SmallStackThread::loop, this);
        pthread_attr_destroy(&attributes);
        FUZZ_CHECK(error == 0);
    }

    void run(const std::function<void()>& call)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCall = &call;
        mWake.notify_one();
        mDone.wait(lock, [this] { return mCall == nullptr; });
    }

  private:
    static void* loop(void* self)
    {
        auto& thread = *static_cast<SmallStackThread*>(self);
        std::unique_lock<std::mutex> lock(thread.mMutex);
        for (;;)
        {
            thread.mWake.wait(lock, [&] { return thread.mCall != nullptr; });
            (*thread.mCall)();
            thread.mCall = nullptr;
            thread.mDone.notify_one();
        }
        return nullptr;
    }

    pthread_t mThread{};
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    const std::function<void()>* mCall = nullptr;
};
} // namespace

void onSmallStack(const std::function<void()>& call, std::size_t stackBytes)
{
    // The thread lives as long as the process (it never ends, so it is never joined or destroyed).
    static auto* const thread = new SmallStackThread(stackBytes);
    thread->run(call);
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

// Makes the scratch folder, and points the home and configuration folders into it, before any input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)fuzz::scratchFolder();
    return 0;
}
