// The engine's output kept as a reference: the 23 factory presets and the every-section setting, in
// normal and high quality, at 44.1, 48 and 96 kHz, in blocks of 512 and 64, each rendered offline on
// a fixed input of a quarter second under the AVX2+FMA and AVX-512F kernel sets. A render whose bits
// match the reference's hash passes as identical; any other must stay within -120 dB of the
// reference's peak at every stored sample. Work that makes the chain faster must keep this passing.
//
// The references live in fixtures/golden-renders.{txt,bin}: one line per render (key, hash of the
// output's bits, peak) and, in the same order, 48 stored samples per channel as 32-bit floats. They
// are written by tools/make-golden-renders.sh (this test with QUANDREL_GOLDEN_RENDERS_WRITE set to
// the fixtures folder) from the build before a change, and made again only with a commit that
// changes the output on purpose.
#include "EngineHostRig.h"
#include "support/BuildPaths.h"
#include "support/ScratchCacheFolder.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYLControl.h"
#include "resources/QuandrelResources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Values = std::array<float, ZYL0717ParameterCount>;
using quandrel::simd::KernelSetId;

constexpr unsigned int storedPerChannel = 48;
constexpr double toleranceDb = -120.0;

struct Setting
{
    std::string name;
    Values values;
};

/** The factory presets as stored (raw values by parameter number), then every section at work. */
std::vector<Setting> settings()
{
    std::vector<Setting> result;
    const auto json = juce::JSON::parse(juce::String(QuandrelResources::kiPresetsJson().toString()));
    for (const auto& bank : *json.getDynamicObject()->getProperties().begin()->value.getProperty("sections", {}).getArray())
        for (const auto& preset : *bank.getProperty("presets", {}).getArray())
        {
            Setting setting{preset.getProperty("name", {}).toString().toStdString(), EngineHostRig::defaults()};
            for (const auto& value : preset.getProperty("values", {}).getDynamicObject()->getProperties())
            {
                const int id = value.name.toString().getIntValue();
                if (id >= 0 && id < int(ZYL0717ParameterCount))
                    setting.values[std::size_t(id)] = float(double(value.value));
            }
            result.push_back(setting);
        }
    result.push_back({"every section", EngineHostRig::everySection()});
    return result;
}

/** Two tones, a pulse train and a little noise from a fixed generator, the same at every rate. */
float input(unsigned int channel, std::size_t frame, double rate)
{
    const double t = double(frame) / rate;
    std::uint32_t noise = std::uint32_t(frame * 2654435761u + channel * 40503u);
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    return float(0.3 * std::sin(6.283185307179586 * 110.0 * (channel + 1) * t) +
                 0.1 * std::sin(6.283185307179586 * 2637.0 * t) +
                 (std::fmod(t, 0.05) < 0.004 ? 0.3 : 0.0) + 0.01 * (double(noise) / 4294967296.0 - 0.5));
}

struct Render
{
    std::uint64_t hash = 14695981039346656037ull;
    float peak = 0.0f;
    std::vector<float> stored;
};

Render render(const Values& values, double rate, unsigned int block, bool hq)
{
    EngineHostRig::Rig rig(rate, block, 2, 2, hq, values);
    rig.host->setNonRealtime(true);
    const std::size_t frames = std::size_t(rate / 4.0);
    std::vector<std::vector<float>> out;
    rig.render(frames, [rate](unsigned int c, std::size_t i) { return input(c, i, rate); }, out);

    Render r;
    for (const auto& channel : out)
    {
        for (float x : channel)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                r.hash ^= (bits >> (8 * b)) & 0xffu;
                r.hash *= 1099511628211ull;
            }
            r.peak = std::max(r.peak, std::fabs(x));
        }
        for (unsigned int k = 0; k < storedPerChannel; ++k)
            r.stored.push_back(channel[(k * 2 + 1) * channel.size() / (2 * storedPerChannel)]);
    }
    return r;
}

struct Case
{
    std::string key;
    KernelSetId set;
    const Values* values;
    double rate;
    unsigned int block;
    bool hq;
};

std::vector<Case> cases(const std::vector<Setting>& all)
{
    std::vector<Case> result;
    for (const KernelSetId set : {KernelSetId::AVX2FMA, KernelSetId::AVX512F})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const unsigned int block : {512u, 64u})
                for (const bool hq : {false, true})
                    for (const auto& setting : all)
                    {
                        std::string key = std::string(quandrel::simd::kernelSetInfo(set).name) + "|" +
                                          std::to_string(int(rate)) + "|" + std::to_string(block) + "|" +
                                          (hq ? "hq" : "normal") + "|" + setting.name;
                        for (char& ch : key)
                            if (ch == ' ')
                                ch = '_';
                        result.push_back({key, set, &setting.values, rate, block, hq});
                    }
    return result;
}

struct Reference
{
    std::uint64_t hash;
    float peak;
    std::vector<float> stored;
};

std::map<std::string, Reference> readReferences()
{
    std::map<std::string, Reference> refs;
    std::istringstream index(quandrel::test::fixture("engine/fixtures/golden-renders.txt"));
    const std::string samples = quandrel::test::fixture("engine/fixtures/golden-renders.bin");
    std::string key;
    std::uint64_t hash;
    float peak;
    std::size_t at = 0;
    const std::size_t bytes = 2 * storedPerChannel * sizeof(float);
    while (index >> key >> std::hex >> hash >> std::dec >> peak)
    {
        if (at + bytes > samples.size())
            break;
        Reference ref{hash, peak, std::vector<float>(2 * storedPerChannel)};
        std::memcpy(ref.stored.data(), samples.data() + at, bytes);
        at += bytes;
        refs[key] = std::move(ref);
    }
    return refs;
}

struct RestoreKernelSet
{
    ~RestoreKernelSet() { vZYL_wrapperReset(); }
};

} // namespace

TEST(ZYLPublicDSPGolden, EveryPresetAndSectionRendersAsTheReferenceInEveryModeRateAndBlockSize)
{
    // Estimated FFT plans only: a measured plan changes results by about 1e-7. The engines of this
    // process note their lengths and save measured plans into the cache folder, so the folder is the
    // process's own and empty: a shared one held the plans an earlier run had measured, and the next
    // run rendered with them.
    const quandrel::test::ScratchCacheFolder noCache("golden");

    if (!quandrel::simd::kernelSetRunsHere(KernelSetId::AVX2FMA))
        GTEST_SKIP() << "the references were made under the AVX2+FMA and AVX-512F kernel sets";
    const auto all = settings();
    ASSERT_EQ(all.size(), 24u);
    const char* writeTo = std::getenv("QUANDREL_GOLDEN_RENDERS_WRITE");
    const auto refs = writeTo == nullptr ? readReferences() : std::map<std::string, Reference>{};
    std::ofstream index, samples;
    if (writeTo != nullptr)
    {
        index.open(std::filesystem::path(writeTo) / "golden-renders.txt");
        samples.open(std::filesystem::path(writeTo) / "golden-renders.bin", std::ios::binary);
        ASSERT_TRUE(index && samples) << writeTo;
    }

    RestoreKernelSet restore;
    int compared = 0, identical = 0;
    double worstDb = -400.0;
    std::string worstKey;
    KernelSetId installed{};
    bool anyInstalled = false;
    for (const auto& c : cases(all))
    {
        if (!quandrel::simd::kernelSetRunsHere(c.set))
            continue;
        if (!anyInstalled || installed != c.set)
        {
            wrapper.reset(quandrel::simd::kernelSetInfo(c.set).create());
            installed = c.set;
            anyInstalled = true;
        }
        const Render r = render(*c.values, c.rate, c.block, c.hq);
        if (writeTo != nullptr)
        {
            index << c.key << ' ' << std::hex << r.hash << std::dec << ' ';
            index.precision(9);
            index << r.peak << '\n';
            samples.write(reinterpret_cast<const char*>(r.stored.data()), std::streamsize(r.stored.size() * sizeof(float)));
            continue;
        }
        const auto ref = refs.find(c.key);
        if (ref == refs.end())
        {
            ADD_FAILURE() << c.key << ": no reference";
            continue;
        }
        ++compared;
        if (r.hash == ref->second.hash)
        {
            ++identical;
            continue;
        }
        double worst = 0.0;
        for (std::size_t k = 0; k < r.stored.size(); ++k)
            worst = std::max(worst, double(std::fabs(r.stored[k] - ref->second.stored[k])));
        worst = std::max(worst, double(std::fabs(r.peak - ref->second.peak)));
        const double db = 20.0 * std::log10(std::max(worst, 1e-30) / std::max(double(ref->second.peak), 1e-30));
        if (db > worstDb)
        {
            worstDb = db;
            worstKey = c.key;
        }
        EXPECT_LE(db, toleranceDb) << c.key;
    }
    if (writeTo == nullptr)
    {
        std::printf("%d renders compared, %d bit-identical; largest difference %.1f dB of peak (%s)\n", compared,
                    identical, worstDb, worstKey.c_str());
        EXPECT_GT(compared, 0);
    }
}
