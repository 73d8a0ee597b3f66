// Block biquad cascade stand-in: against the difference equation of each section in double precision,
// whole blocks against split blocks, delay lines in and out, a0 normalisation and refused set-ups.
#include "platform/ipp/BiquadIir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

struct StateMemory
{
    void* p;
    explicit StateMemory(size_t bytes) : p(iir::allocateStateMemory(bytes)) {}
    ~StateMemory() { iir::freeStateMemory(p); }
};

// Six taps per section of a stable resonant low-pass family, varied per section.
std::vector<double> makeTaps(int stages, double a0 = 1.0)
{
    std::vector<double> taps;
    for (int s = 0; s < stages; ++s)
    {
        const double r = 0.5 + 0.05 * s, theta = 0.3 + 0.2 * s;
        const double a1 = -2 * r * std::cos(theta), a2 = r * r, g = (1 + a1 + a2) / 4;
        for (double v : {g, 2 * g, g, 1.0, a1, a2})
            taps.push_back(v * a0);
    }
    return taps;
}

// Direct form I difference equation per section: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0.
std::vector<double> reference(const std::vector<double>& taps, int stages, std::vector<double> x)
{
    for (int s = 0; s < stages; ++s)
    {
        const double* t = &taps[6 * s];
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x)
        {
            const double y = (t[0] * v + t[1] * x1 + t[2] * x2 - t[4] * y1 - t[5] * y2) / t[3];
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

template <typename T> class BiquadIirTest : public ::testing::Test
{
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BiquadIirTest, Types);

TYPED_TEST(BiquadIirTest, MatchesDifferenceEquationWholeAndSplitBlocks)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 2e-5 : 1e-12;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (int stages : {1, 2, 3, 4, 5, 7, 8, 9})
        for (double a0 : {1.0, 2.0})
        {
            const auto taps = makeTaps(stages, a0);
            std::vector<T> tapsT(taps.begin(), taps.end());
            std::vector<double> x(300);
            for (double& v : x)
                v = T(dist(rng));
            const auto want = reference(taps, stages, x);

            StateMemory whole(iir::biquadStateBytes<T>(stages)), split(iir::biquadStateBytes<T>(stages));
            auto* a = iir::initBiquad<T>(tapsT.data(), stages, nullptr, whole.p);
            auto* b = iir::initBiquad<T>(tapsT.data(), stages, nullptr, split.p);
            ASSERT_NE(a, nullptr);
            std::vector<T> ya(x.begin(), x.end()), yb(ya);
            iir::filterBiquadInPlace(ya.data(), int(ya.size()), a);
            // Uneven pieces, including empty ones, carry the delays across calls.
            size_t pos = 0;
            for (int piece : {0, 1, 7, 64, 0, 100, 128})
            {
                iir::filterBiquadInPlace(yb.data() + pos, piece, b);
                pos += size_t(piece);
            }
            ASSERT_EQ(pos, yb.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                ASSERT_NEAR(ya[i], want[i], tol) << "stages " << stages << " a0 " << a0 << " sample " << i;
                ASSERT_EQ(ya[i], yb[i]) << "stages " << stages << " sample " << i;
            }
        }
}

TYPED_TEST(BiquadIirTest, PairGivesWhatEachCascadeGivesAlone)
{
    // Cascades side by side (up to four sections each, counts equal or not) and longer ones, which
    // run one after the other; blocks split unevenly carry both delay lines.
    using T = TypeParam;
    struct Case
    {
        int stages0, stages1;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {4, 1}, {2, 4}, {4, 4}, {5, 2}};
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (const auto& c : cases)
    {
        const auto taps0 = makeTaps(c.stages0), taps1 = makeTaps(c.stages1, 2.0);
        std::vector<T> t0(taps0.begin(), taps0.end()), t1(taps1.begin(), taps1.end());
        StateMemory m[4] = {StateMemory(iir::biquadStateBytes<T>(c.stages0)),
                            StateMemory(iir::biquadStateBytes<T>(c.stages1)),
                            StateMemory(iir::biquadStateBytes<T>(c.stages0)),
                            StateMemory(iir::biquadStateBytes<T>(c.stages1))};
        auto* alone0 = iir::initBiquad<T>(t0.data(), c.stages0, nullptr, m[0].p);
        auto* alone1 = iir::initBiquad<T>(t1.data(), c.stages1, nullptr, m[1].p);
        auto* pair0 = iir::initBiquad<T>(t0.data(), c.stages0, nullptr, m[2].p);
        auto* pair1 = iir::initBiquad<T>(t1.data(), c.stages1, nullptr, m[3].p);
        std::vector<T> x0(200), x1(200);
        for (size_t i = 0; i < x0.size(); ++i)
        {
            x0[i] = T(dist(rng));
            x1[i] = T(dist(rng));
        }
        std::vector<T> y0(x0), y1(x1);
        iir::filterBiquadInPlace(x0.data(), int(x0.size()), alone0);
        iir::filterBiquadInPlace(x1.data(), int(x1.size()), alone1);
        size_t pos = 0;
        for (int piece : {0, 3, 61, 128, 8})
        {
            iir::filterBiquadPairInPlace(y0.data() + pos, pair0, y1.data() + pos, pair1, piece);
            pos += size_t(piece);
        }
        ASSERT_EQ(pos, y0.size());
        for (size_t i = 0; i < x0.size(); ++i)
        {
            ASSERT_EQ(y0[i], x0[i]) << "stages " << c.stages0 << "/" << c.stages1 << " sample " << i;
            ASSERT_EQ(y1[i], x1[i]) << "stages " << c.stages0 << "/" << c.stages1 << " sample " << i;
        }
    }
}

TYPED_TEST(BiquadIirTest, ChainPairGivesWhatEachCascadeGivesInTurn)
{
    // Chains of cascades in series (section counts per cascade), side by side up to four sections in
    // all and cascade by cascade beyond; blocks split unevenly carry every delay line.
    using T = TypeParam;
    struct Case
    {
        std::vector<int> chain0, chain1;
    };
    const Case cases[] = {
        {{1, 1}, {1, 1}}, {{1, 2, 1}, {2}}, {{1}, {1, 1, 1, 1}}, {{3, 2}, {1, 1}}, {{}, {1, 1}}};
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (const auto& c : cases)
    {
        std::vector<std::unique_ptr<StateMemory>> memory;
        std::vector<std::vector<T>> taps;
        std::vector<iir::BiquadState<T>*> chains[2], alone[2];
        for (int k = 0; k < 2; ++k)
            for (int stages : k == 0 ? c.chain0 : c.chain1)
            {
                const auto t = makeTaps(stages, 1.0 + 0.5 * double(taps.size()));
                taps.emplace_back(t.begin(), t.end());
                for (auto* list : {&chains[k], &alone[k]})
                {
                    memory.push_back(std::make_unique<StateMemory>(iir::biquadStateBytes<T>(stages)));
                    list->push_back(
                        iir::initBiquad<T>(taps.back().data(), stages, nullptr, memory.back()->p));
                }
            }
        std::vector<T> x[2];
        for (auto& v : x)
            for (int i = 0; i < 200; ++i)
                v.push_back(T(dist(rng)));
        std::vector<T> y[2] = {x[0], x[1]};
        for (int k = 0; k < 2; ++k)
            for (auto* state : alone[k])
                iir::filterBiquadInPlace(x[k].data(), int(x[k].size()), state);
        size_t pos = 0;
        for (int piece : {0, 3, 61, 128, 8})
        {
            iir::filterBiquadChainPairInPlace(y[0].data() + pos, chains[0].data(), int(chains[0].size()),
                                              y[1].data() + pos, chains[1].data(), int(chains[1].size()),
                                              piece);
            pos += size_t(piece);
        }
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < x[k].size(); ++i)
                ASSERT_EQ(y[k][i], x[k][i]) << "case " << (&c - cases) << " signal " << k << " sample " << i;
    }
}

// Runs groups of cascades with the given section counts through `together` (in uneven blocks) and
// each cascade alone through filterBiquadInPlace; every sample must agree bit for bit.
template <typename T, typename Run>
void expectGroupsMatchAlone(const std::vector<std::vector<int>>& cases, Run together)
{
    std::mt19937 rng(10);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (const auto& counts : cases)
    {
        const size_t m = counts.size();
        std::vector<std::unique_ptr<StateMemory>> memory;
        std::vector<std::vector<T>> taps;
        std::vector<iir::BiquadState<T>*> grouped(m), alone(m);
        std::vector<std::vector<T>> x(m), y(m);
        for (size_t k = 0; k < m; ++k)
        {
            const auto t = makeTaps(counts[k], 1.0 + 0.25 * double(k));
            taps.emplace_back(t.begin(), t.end());
            for (auto* slot : {&grouped[k], &alone[k]})
            {
                memory.push_back(std::make_unique<StateMemory>(iir::biquadStateBytes<T>(counts[k])));
                *slot = iir::initBiquad<T>(taps.back().data(), counts[k], nullptr, memory.back()->p);
            }
            for (int i = 0; i < 200; ++i)
                x[k].push_back(T(dist(rng)));
            y[k] = x[k];
            iir::filterBiquadInPlace(x[k].data(), int(x[k].size()), alone[k]);
        }
        size_t pos = 0;
        for (int piece : {0, 3, 61, 128, 8})
        {
            std::vector<T*> at(m);
            for (size_t k = 0; k < m; ++k)
                at[k] = y[k].data() + pos;
            together(at.data(), grouped.data(), piece);
            pos += size_t(piece);
        }
        for (size_t k = 0; k < m; ++k)
            for (size_t i = 0; i < x[k].size(); ++i)
                ASSERT_EQ(y[k][i], x[k][i])
                    << "case " << (&counts - cases.data()) << " cascade " << k << " sample " << i;
    }
}

TYPED_TEST(BiquadIirTest, TwoPairsGiveWhatEachCascadeGivesAlone)
{
    // Section counts of the four cascades: interleaved where the pairs match with one or two
    // sections each, pair after pair otherwise; blocks split unevenly.
    using T = TypeParam;
    expectGroupsMatchAlone<T>({{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 2}, {1, 2, 2, 1}, {3, 2, 3, 2}},
                              [](T* const* x, iir::BiquadState<T>* const* states, int n) {
                                  iir::filterBiquadTwoPairsInPlace(x, states, n);
                              });
}

TYPED_TEST(BiquadIirTest, FourPairsGiveWhatEachCascadeGivesAlone)
{
    // Eight cascades: together where the even ones share one count and the odd ones another, of one
    // or two sections; as two groups of four otherwise (one odd cascade differs; three sections).
    using T = TypeParam;
    expectGroupsMatchAlone<T>({{1, 1, 1, 1, 1, 1, 1, 1},
                               {1, 2, 1, 2, 1, 2, 1, 2},
                               {2, 1, 2, 1, 2, 1, 2, 1},
                               {2, 2, 2, 2, 2, 2, 2, 2},
                               {2, 1, 2, 1, 2, 2, 2, 1},
                               {3, 2, 3, 2, 3, 2, 3, 2}},
                              [](T* const* x, iir::BiquadState<T>* const* states, int n) {
                                  iir::filterBiquadFourPairsInPlace(x, states, n);
                              });
}

TYPED_TEST(BiquadIirTest, AKeptPackFollowsStatesMadeAgainInTheSameMemory)
{
    // Eight cascades run through one pack block after block. Between blocks a state is made again in
    // its own memory with other taps (a new design, as a cascade that takes the next filter's place
    // does), with its delays carried over, or with another section count that splits the group, or
    // two slots swap their states: each must be taken up at once, bit for bit as the cascades alone.
    using T = TypeParam;
    struct Change
    {
        int block;
        int slot;
        int stages; // the slot's section count from this block on
        bool swap;  // slot and slot + 2 exchange their states (and signals) instead
    };
    const Change changes[] = {
        {2, 3, 2, false}, {3, 0, 1, false}, {4, 5, 1, false}, {5, 5, 2, false}, {6, 2, 0, true}};
    const int counts[8] = {1, 2, 1, 2, 1, 2, 1, 2};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<std::unique_ptr<StateMemory>> memory;
    iir::BiquadState<T>* grouped[8];
    iir::BiquadState<T>* alone[8];
    auto make = [](int stages, double a0, iir::BiquadState<T>* carry, void* at)
    {
        const auto t = makeTaps(stages, a0);
        std::vector<T> taps(t.begin(), t.end());
        std::vector<T> delays(4, T(0));
        if (carry != nullptr)
            iir::getBiquadDelays(carry, delays.data(), 2 * stages);
        return iir::initBiquad<T>(taps.data(), stages, delays.data(), at);
    };
    for (int k = 0; k < 8; ++k)
        for (auto* slot : {&grouped[k], &alone[k]})
        {
            memory.push_back(std::make_unique<StateMemory>(iir::biquadStateBytes<T>(2)));
            *slot = make(counts[k], 1.0 + 0.25 * k, nullptr, memory.back()->p);
        }
    const int block = 37, blocks = 8;
    std::vector<std::vector<T>> x(8), y(8);
    for (int k = 0; k < 8; ++k)
    {
        for (int i = 0; i < block * blocks; ++i)
            x[k].push_back(T(dist(rng)));
        y[k] = x[k];
    }
    iir::FourPairsPack<T> pack;
    for (int b = 0; b < blocks; ++b)
    {
        for (const Change& c : changes)
            if (c.block == b && c.swap)
            {
                std::swap(grouped[c.slot], grouped[c.slot + 2]);
                std::swap(alone[c.slot], alone[c.slot + 2]);
                std::swap(x[c.slot], x[c.slot + 2]);
                std::swap(y[c.slot], y[c.slot + 2]);
            }
            else if (c.block == b)
                for (auto** slot : {&grouped[c.slot], &alone[c.slot]})
                    *slot = make(c.stages, 3.0 + b, *slot, *slot);
        T* at[8];
        for (int k = 0; k < 8; ++k)
        {
            at[k] = x[k].data() + b * block;
            iir::filterBiquadInPlace(y[k].data() + b * block, block, alone[k]);
        }
        iir::filterBiquadFourPairsInPlace(at, grouped, block, &pack);
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < (b + 1) * block; ++i)
                ASSERT_EQ(x[k][i], y[k][i]) << "block " << b << " cascade " << k << " sample " << i;
    }
}

TYPED_TEST(BiquadIirTest, AKeptPackRunsTwinInputsAsIfEachInputWereCopiedFirst)
{
    // Eight cascades of each section-count pattern run from a filled pack, block after block of 1 to
    // 256 samples: cascade 2k + 1 taking cascade 2k's input must give what copying that input into
    // x[2k + 1] and running the eight in place gives, bit for bit, in both the twin and the plain call.
    using T = TypeParam;
    const int patterns[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    const int lengths[] = {64, 1, 63, 65, 256, 64};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (const auto& pattern : patterns)
        for (bool twin : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "sections " << pattern[0] << "/" << pattern[1] << " twin " << twin);
            std::vector<std::unique_ptr<StateMemory>> memory;
            iir::BiquadState<T>* kept[8];
            iir::BiquadState<T>* copied[8];
            for (int k = 0; k < 8; ++k)
                for (auto** slot : {&kept[k], &copied[k]})
                {
                    const int stages = pattern[k % 2];
                    memory.push_back(std::make_unique<StateMemory>(iir::biquadStateBytes<T>(stages)));
                    const auto t = makeTaps(stages, 1.0 + 0.25 * k);
                    const std::vector<T> taps(t.begin(), t.end());
                    *slot = iir::initBiquad<T>(taps.data(), stages, nullptr, memory.back()->p);
                }
            int total = 0;
            for (int n : lengths)
                total += n;
            std::vector<std::vector<T>> x(8), y(8);
            for (int k = 0; k < 8; ++k)
                for (int i = 0; i < total; ++i)
                    x[k].push_back(T(dist(rng)));
            y = x;
            iir::FourPairsPack<T> pack;
            int at = 0;
            for (int b = 0; b < int(std::size(lengths)); ++b)
            {
                const int n = lengths[b];
                T* px[8];
                T* py[8];
                for (int k = 0; k < 8; ++k)
                {
                    px[k] = x[k].data() + at;
                    py[k] = y[k].data() + at;
                }
                for (int k = 0; twin && k < 8; k += 2)
                    std::copy_n(py[k], n, py[k + 1]);
                iir::filterBiquadFourPairsInPlace(py, copied, n);
                // The first block fills the pack; the later ones run from it.
                if (b == 0)
                {
                    for (int k = 0; twin && k < 8; k += 2)
                        std::copy_n(px[k], n, px[k + 1]);
                    ASSERT_TRUE(iir::filterBiquadFourPairsInPlace(px, kept, n, &pack));
                }
                else
                    iir::filterBiquadFourPairsKept(px, n, pack, twin);
                at += n;
            }
            for (int k = 0; k < 8; ++k)
                for (int i = 0; i < total; ++i)
                    ASSERT_EQ(x[k][i], y[k][i]) << "cascade " << k << " sample " << i;
        }
}

TYPED_TEST(BiquadIirTest, DelayLineRoundTripContinuesTheFilter)
{
    using T = TypeParam;
    const int stages = 3;
    const auto taps = makeTaps(stages);
    std::vector<T> tapsT(taps.begin(), taps.end());
    StateMemory m1(iir::biquadStateBytes<T>(stages)), m2(iir::biquadStateBytes<T>(stages));
    auto* first = iir::initBiquad<T>(tapsT.data(), stages, nullptr, m1.p);
    std::vector<T> x(64, T(0));
    x[0] = T(1);
    std::vector<T> all(x);
    all.insert(all.end(), 64, T(0.25));
    std::vector<T> tail(all.begin() + 64, all.end());
    iir::filterBiquadInPlace(all.data(), int(all.size()), first);

    auto* head = iir::initBiquad<T>(tapsT.data(), stages, nullptr, m2.p);
    iir::filterBiquadInPlace(x.data(), int(x.size()), head);
    std::vector<T> delays(2 * stages);
    iir::getBiquadDelays(head, delays.data());
    // A fresh state given those delays picks up where the first left off.
    StateMemory m3(iir::biquadStateBytes<T>(stages));
    auto* resumed = iir::initBiquad<T>(tapsT.data(), stages, delays.data(), m3.p);
    iir::filterBiquadInPlace(tail.data(), int(tail.size()), resumed);
    for (size_t i = 0; i < tail.size(); ++i)
        ASSERT_EQ(tail[i], all[64 + i]) << i;

    std::vector<T> zeros(2 * stages, T(0)), back(2 * stages, T(9));
    iir::setBiquadDelays(resumed, zeros.data());
    iir::getBiquadDelays(resumed, back.data());
    EXPECT_EQ(back, zeros);
}

TYPED_TEST(BiquadIirTest, RefusesNoSectionsAndZeroA0)
{
    using T = TypeParam;
    StateMemory m(iir::biquadStateBytes<T>(2));
    std::vector<T> taps{1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(iir::initBiquad<T>(taps.data(), 0, nullptr, m.p), nullptr);
    EXPECT_EQ(iir::initBiquad<T>(taps.data(), 2, nullptr, m.p), nullptr);
    EXPECT_NE(iir::initBiquad<T>(taps.data(), 1, nullptr, m.p), nullptr);
    EXPECT_EQ(iir::biquadStateBytes<T>(-1), 0u);
}

} // namespace
