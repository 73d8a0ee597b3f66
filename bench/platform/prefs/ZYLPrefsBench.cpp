// One preference write with the file on the disk when it returns (target 5 ms on a local disk): the
// window-size drag writes "UIScale" on every bounds step. The domain holds the eleven preferences.
// The share spent syncing is estimated by writing and syncing a file of the same size, and its
// folder, beside the domain file.
#include "platform/prefs/ZYLPrefs.h"

#include "platform/prefs/ScratchConfigFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace
{

double syncedWriteNs(const std::filesystem::path& folder, std::size_t bytes)
{
    const auto path = folder / ".sync-probe";
    const std::string text(bytes, 'x');
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    (void)!::write(fd, text.data(), text.size());
    ::fsync(fd);
    ::close(fd);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    ::unlink(path.c_str());
    return ns;
}

void BM_ZYLPrefsSyncedSet(benchmark::State& state)
{
    ScratchConfigFolder scratch;
    const ZYLPrefs product("0717");
    ZYLPrefs::PrefType("AlwaysOpenAdvPane", product) = 0;
    const ZYLPrefs maker("");
    for (const char* key : {"DarkMode", "Metering", "DoubleClickKeyEntry", "Scrolling", "Tooltips",
                            "HoverMarkers", "Granularity", "GPUAcceleration"})
        ZYLPrefs::PrefType(key, maker) = 1;
    ZYLPrefs::PrefType("Language", maker) = std::string("English");

    int percent = 100;
    double setNs = 0.0, syncNs = 0.0;
    for (auto _ : state)
    {
        percent = percent >= 200 ? 100 : percent + 1;
        const auto start = std::chrono::steady_clock::now();
        ZYLPrefs::PrefType("UIScale", product) = percent;
        setNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        syncNs += syncedWriteNs(scratch.folder(),
                                std::filesystem::file_size(scratch.folder() / "com.vantrelle.0717.json"));
        state.ResumeTiming();
    }
    ZYLPrefs::PrefType check("UIScale", product);
    if (int(check) != percent)
        state.SkipWithError("the last value did not read back");
    const double n = double(state.iterations());
    state.counters["set_ms"] = setNs / n / 1e6;
    state.counters["sync_share"] = syncNs / setNs;
}
BENCHMARK(BM_ZYLPrefsSyncedSet)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
