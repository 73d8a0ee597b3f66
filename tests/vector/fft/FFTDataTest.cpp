// FFT set-up data: lengths accepted and refused with the library's message, the sizes of its buffers,
// std::bad_alloc when memory runs out, and init replacing the platform set-up.
#include "dsp/vector/fft/FFTData.h"
#include "dsp/vector/fft/FFTTransforms.h"
#include "vector/fft/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using RealF = vZYL_FFT::FFTData<vZYL_FFT::RealData, float>;
using ComplexD = vZYL_FFT::FFTData<vZYL_FFT::ComplexData, double>;

std::string constructionError(unsigned n)
{
    try
    {
        RealF data(n);
        return "";
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
}

TEST(FFTDataTest, RefusesEveryLengthThatIsNotAPowerOfTwoOfAtLeastTwo)
{
    const std::string message = "vZYL_FFT: FFT length is not a power of two";
    // 0 and 1 would slip through a bare power-of-two test; no transform can run on them.
    for (unsigned n : {0u, 1u, 3u, 6u, 1000u, 1023u, 1025u, 65535u, 0x80000001u, 0xFFFFFFFFu})
        EXPECT_EQ(constructionError(n), message) << "N = " << n;
    for (unsigned n : {2u, 4u, 1024u, 65536u})
        EXPECT_EQ(constructionError(n), "") << "N = " << n;
    EXPECT_THROW(vZYL_FFT::Fwd_RtoC<float>(1000), std::runtime_error);
    EXPECT_THROW(vZYL_FFT::Inv_CtoC<double>(1), std::runtime_error);
    // 2^31 is a power of two, but more than any set-up serves: refused as memory that cannot be had.
    EXPECT_THROW(ComplexD(0x80000000u), std::bad_alloc);
}

TEST(FFTDataTest, HoldsLengthLog2AndBuffersForTheLength)
{
    RealF real(1024);
    EXPECT_EQ(real.log2N, 10);
    EXPECT_EQ(real.N, 1024u);
    ASSERT_EQ(real.array.size, 1024u);
    for (unsigned i = 0; i < real.array.size; ++i)
        ASSERT_EQ(real.array.data[i], 0.0f);
    EXPECT_NE(real.work.realp, nullptr);
    EXPECT_NE(real.work.imagp, nullptr);
    EXPECT_NE(real.temp.realp, nullptr);
    EXPECT_NE(real.temp.imagp, nullptr);
    ASSERT_NE(real.setup, nullptr);
    EXPECT_EQ(real.setup->maxLog2n(), 10u);
    // The work buffer holds N + 2 values per part: every one of them can be written.
    real.work.realp[1025] = 1.0f;
    real.work.imagp[1025] = 1.0f;

    ComplexD complex(2);
    EXPECT_EQ(complex.log2N, 1);
    EXPECT_EQ(complex.array.size, 0u);
}

TEST(FFTDataTest, InitReplacesTheSetupAndTransformsStayInsideIt)
{
    vZYL_FFT::Fwd_CtoC<float> fwd(16);
    auto& data = fwd.getData();
    data.init(3);
    ASSERT_NE(data.setup, nullptr);
    EXPECT_EQ(data.setup->maxLog2n(), 3u);
    EXPECT_EQ(data.log2N, 4);
    // A transform longer than the set-up writes nothing rather than running past it.
    std::vector<float> re(16, 1.0f), im(16, 0.0f), outRe(16, 5.0f), outIm(16, 5.0f);
    fwd.execute(re.data(), im.data(), outRe.data(), outIm.data());
    for (float v : outRe)
        EXPECT_EQ(v, 5.0f);
    data.init(4);
    fwd.execute(re.data(), im.data(), outRe.data(), outIm.data());
    EXPECT_EQ(outRe[0], 16.0f);
}

TEST(FFTDataTest, FailedAllocationThrowsBadAlloc)
{
    // 2^24 points of double need 256 MB of work buffers per part: far more than the headroom.
    bool complexThrew = false, realThrew = false;
    {
        AddressSpaceLimit limit(32u << 20);
        if (!limit.active())
            GTEST_SKIP() << "address-space limit cannot be set here";
        try
        {
            ComplexD data(1u << 24);
        }
        catch (const std::bad_alloc&)
        {
            complexThrew = true;
        }
        try
        {
            vZYL_FFT::Fwd_RtoC<double> fwd(1u << 24);
        }
        catch (const std::bad_alloc&)
        {
            realThrew = true;
        }
    }
    EXPECT_TRUE(complexThrew);
    EXPECT_TRUE(realThrew);
    // Once memory is back a set-up can be built again.
    using ComplexF = vZYL_FFT::FFTData<vZYL_FFT::ComplexData, float>;
    EXPECT_NO_THROW(ComplexF{1u << 12});
}

} // namespace
