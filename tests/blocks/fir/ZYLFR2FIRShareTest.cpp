// Tests of the designers and windows shared between equalisers: equalisers that share a designer
// design, one after another, exactly what equalisers with designers of their own design; a share
// serves only where it is open; windows are one per length, parameter and phase while held.
#include "dsp/blocks/fir/ZYLFR2FIRShare.h"

#include "dsp/blocks/fir/ZYLFAMEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// A curve whose shape depends on seed, so that designs in turn differ.
std::vector<double> curve(ZYLFAMEQ<float, double>& eq, double seed)
{
    std::vector<double> f(eq.getFreqsLength()), c(eq.getFreqsLength());
    eq.getFreqs(f.data());
    for (size_t i = 0; i < f.size(); ++i)
        c[i] = seed * 6.0 / (1.0 + std::pow((400.0 * seed) / std::max(f[i], 1.0), 2.0)) - seed;
    return c;
}

std::vector<float> taps(const ZYLFAMEQ<float, double>& eq)
{
    const auto& coefs = eq.newCoefs().mCoefs;
    return {coefs.data, coefs.data + coefs.size};
}
} // namespace

TEST(ZYLFR2FIRShare, EqualisersSharingADesignerDesignWhatOwnDesignersDesign)
{
    struct Case
    {
        unsigned L;
        bool linear;
    } cases[] = {{4096, false}, {2048, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "L " << c.L << (c.linear ? " linear" : " minimum"));
        ZYLFAMEQ<float, double> ownA, ownB, sharedA, sharedB;
        ownA.init(512, fs, 2, c.L, c.linear, 1.0);
        ownB.init(512, fs, 2, c.L, c.linear, 1.0);
        {
            ZYLFR2FIRShare<double> share;
            const ZYLFR2FIRShare<double>::Scope scope(share);
            sharedA.init(512, fs, 2, c.L, c.linear, 1.0);
            sharedB.init(512, fs, 2, c.L, c.linear, 1.0);
        }
        // Designs in turn, so that each shared design starts from what the other one left behind.
        for (double seed : {1.0, 2.5, 0.5})
        {
            auto a = curve(ownA, seed), b = curve(ownB, 3.0 - seed);
            ownA.calcCurveWithKnownFreqs(a.data(), unsigned(a.size()));
            sharedA.calcCurveWithKnownFreqs(a.data(), unsigned(a.size()));
            ownB.calcCurveWithKnownFreqs(b.data(), unsigned(b.size()));
            sharedB.calcCurveWithKnownFreqs(b.data(), unsigned(b.size()));
            EXPECT_EQ(taps(sharedA), taps(ownA));
            EXPECT_EQ(taps(sharedB), taps(ownB));
            ASSERT_NE(taps(sharedA), taps(sharedB));
        }
    }
}

TEST(ZYLFR2FIRShare, AShareServesItsOwnThreadWhileOpenAndOneDesignerPerLengthAndPhase)
{
    ZYLFR2FIRShare<double> share;
    EXPECT_EQ(ZYLFR2FIRShare<double>::current(), nullptr);
    {
        const ZYLFR2FIRShare<double>::Scope scope(share);
        EXPECT_EQ(ZYLFR2FIRShare<double>::current(), &share);
        ZYLFR2FIRShare<double>* seenElsewhere = &share;
        std::thread([&] { seenElsewhere = ZYLFR2FIRShare<double>::current(); }).join();
        EXPECT_EQ(seenElsewhere, nullptr);

        ZYLFR2FIRShare<double> inner;
        {
            const ZYLFR2FIRShare<double>::Scope nested(inner);
            EXPECT_EQ(ZYLFR2FIRShare<double>::current(), &inner);
        }
        EXPECT_EQ(ZYLFR2FIRShare<double>::current(), &share);
    }
    EXPECT_EQ(ZYLFR2FIRShare<double>::current(), nullptr);

    const double rate = fs, otherRate = 2 * fs;
    const auto a = share.designer(&rate, 4096, false);
    EXPECT_EQ(share.designer(&rate, 4096, false), a);
    EXPECT_EQ(share.designer(&rate, 3000, false), a); // designs 4096 taps as well
    EXPECT_NE(share.designer(&rate, 4096, true), a);
    EXPECT_NE(share.designer(&rate, 8192, false), a);
    EXPECT_NE(share.designer(&rate, 2048, false), a);
    EXPECT_NE(share.designer(&otherRate, 4096, false), a);
}

TEST(ZYLFR2FIRShare, WindowsAreSharedPerLengthParameterAndPhaseWhileHeld)
{
    const auto w = zylSharedKaiserWindow<double>(1024, 1.0, false);
    ASSERT_EQ(w->size, 1024u);
    EXPECT_EQ(zylSharedKaiserWindow<double>(1024, 1.0, false), w);
    EXPECT_NE(zylSharedKaiserWindow<double>(1024, 0.5, false), w);
    EXPECT_NE(zylSharedKaiserWindow<double>(1024, 1.0, true), w);
    EXPECT_NE(zylSharedKaiserWindow<double>(2048, 1.0, false), w);

    // Equalisers of the same length, parameter and phase apply the very same window.
    ZYLFAMEQ<float, double> a, b;
    a.init(256, fs, 1, 1024, false, 1.0);
    b.init(256, fs, 1, 1024, false, 1.0);
    EXPECT_EQ(&a.window(), w.get());
    EXPECT_EQ(&b.window(), w.get());
}
