// The float real transforms that several wisdom files give, timed in one process in turns, so that two
// planning rules' plans of the same transform are compared on the same processor and load: with
// QUANDREL_BENCH_WISDOM_TURNS="name=file,name=file,...,name" (the first the reference; a name alone
// stands for FFTW's estimate), one benchmark per length and direction that every file holds a measured
// plan for, each one's median processor ns per call and its ratio to the first's as counters. The arrays are
// laid out as an FFT set-up's scratch block, so the wisdom a set-up measured applies to them. Registers
// nothing without the variable.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

double threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * double(t.tv_sec) + double(t.tv_nsec);
}

std::vector<std::pair<std::string, std::string>> wisdomFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    const char* list = std::getenv("QUANDREL_BENCH_WISDOM_TURNS");
    std::stringstream entries(list != nullptr ? list : "");
    for (std::string entry; std::getline(entries, entry, ',');)
    {
        const auto equals = entry.find('=');
        if (equals == std::string::npos)
        {
            files.emplace_back(entry, std::string());
            continue;
        }
        std::ifstream file(entry.substr(equals + 1));
        std::stringstream text;
        text << file.rdbuf();
        files.emplace_back(entry.substr(0, equals), text.str());
    }
    return files;
}

// A set-up's scratch block of 2^log2n points: two complex regions of 2N values each, then the real
// region, each starting on a multiple of 16 values.
struct Scratch
{
    explicit Scratch(unsigned log2n)
        : n(size_t(1) << log2n), complexOut((2 * n + 15) & ~size_t(15)),
          data(fftwf_alloc_real(2 * complexOut + n))
    {
        for (size_t i = 0; i < 2 * complexOut + n; ++i)
            data[i] = float(std::sin(0.37 * double(i)) + 0.25 * std::cos(1.3 * double(i)));
    }
    ~Scratch() { fftwf_free(data); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fftwf_complex* spectrum() const { return reinterpret_cast<fftwf_complex*>(data); }
    float* real() const { return data + 2 * complexOut; }
    size_t n, complexOut;
    float* data;
};

// The plan a wisdom text gives; an empty text gives FFTW's estimate with no wisdom known, the plan
// a process with an empty cache runs.
fftwf_plan planFrom(const std::string& wisdom, bool forward, const Scratch& s)
{
    fftwf_forget_wisdom();
    if (!wisdom.empty() && fftwf_import_wisdom_from_string(wisdom.c_str()) == 0)
        return nullptr;
    const unsigned flags = wisdom.empty() ? unsigned(FFTW_ESTIMATE) : FFTW_MEASURE | FFTW_WISDOM_ONLY;
    return forward ? fftwf_plan_dft_r2c_1d(int(s.n), s.real(), s.spectrum(), flags)
                   : fftwf_plan_dft_c2r_1d(int(s.n), s.spectrum(), s.real(), flags);
}

void BM_FftWisdomTurns(benchmark::State& state, std::vector<std::pair<std::string, std::string>> files,
                       unsigned log2n, bool forward)
{
    Scratch s(log2n);
    std::vector<fftwf_plan> plans;
    for (const auto& file : files)
        plans.push_back(planFrom(file.second, forward, s));
    fftwf_forget_wisdom();
    if (std::find(plans.begin(), plans.end(), nullptr) != plans.end())
    {
        state.SkipWithError("a wisdom file could not be read again");
        for (auto p : plans)
            if (p != nullptr)
                fftwf_destroy_plan(p);
        return;
    }
    const auto run = [&](fftwf_plan p)
    {
        if (forward)
            fftwf_execute_dft_r2c(p, s.real(), s.spectrum());
        else
            fftwf_execute_dft_c2r(p, s.spectrum(), s.real());
    };
    const int batch = int(std::max<size_t>(8, (size_t(1) << 16) / s.n));
    std::vector<std::vector<double>> ns(plans.size());
    for (auto _ : state)
        for (size_t k = 0; k < plans.size(); ++k)
        {
            const double start = threadNs();
            for (int i = 0; i < batch; ++i)
                run(plans[k]);
            ns[k].push_back((threadNs() - start) / batch);
        }
    std::vector<double> medians;
    for (auto& v : ns)
    {
        std::sort(v.begin(), v.end());
        medians.push_back(v[v.size() / 2]);
    }
    for (size_t k = 0; k < plans.size(); ++k)
    {
        state.counters[files[k].first + "_ns"] = medians[k];
        state.counters[files[k].first + "_ratio"] = medians[k] / medians[0];
        fftwf_destroy_plan(plans[k]);
    }
}

// True when every file holds a measured plan of the transform.
bool everyFileHolds(const std::vector<std::pair<std::string, std::string>>& files, unsigned log2n,
                    bool forward)
{
    Scratch s(log2n);
    bool all = true;
    for (const auto& file : files)
    {
        const fftwf_plan p = planFrom(file.second, forward, s);
        all = all && p != nullptr;
        if (p != nullptr)
            fftwf_destroy_plan(p);
    }
    fftwf_forget_wisdom();
    return all;
}

const bool registered = []
{
    const auto files = wisdomFiles();
    if (files.empty())
        return false;
    for (unsigned log2n = 1; log2n <= 16; ++log2n)
        for (const bool forward : {true, false})
            if (everyFileHolds(files, log2n, forward))
                benchmark::RegisterBenchmark(("BM_FftWisdomTurns/float_" +
                                              std::string(forward ? "real_forward_" : "real_inverse_") +
                                              std::to_string(1u << log2n))
                                                 .c_str(),
                                             BM_FftWisdomTurns, files, log2n, forward)
                    ->Iterations(301);
    return true;
}();

} // namespace
