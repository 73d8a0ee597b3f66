// Aligned array: allocation at the active alignment, clearing, assignment and checked access.
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace
{
template <typename T> bool alignedForActiveSet(const ZYLArray<T>& a)
{
    return reinterpret_cast<std::uintptr_t>(a.data) % vZYL_alignment() == 0;
}
} // namespace

TEST(ZYLArrayTest, ConstructionClearsAndAligns)
{
    ZYLArray<float> f(37, true);
    ASSERT_EQ(f.size, 37u);
    ASSERT_NE(f.data, nullptr);
    EXPECT_TRUE(alignedForActiveSet(f));
    for (unsigned i = 0; i < f.size; ++i)
        EXPECT_EQ(f.data[i], 0.0f);

    ZYLArray<unsigned int> u(5, false);
    EXPECT_EQ(u.size, 5u);
    ZYLArray<char> c(3, true);
    EXPECT_EQ(c.data[2], 0);
    ZYLArray<double> empty(0, true);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(ZYLArrayTest, AllocateZeroReturnsOneAndEmpties)
{
    ZYLArray<double> a(8, true);
    EXPECT_EQ(a.allocateArray(0), 1);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.allocateArray(12), 0);
    EXPECT_EQ(a.size, 12u);
    EXPECT_TRUE(alignedForActiveSet(a));
}

TEST(ZYLArrayTest, AssignmentOfEqualSizeKeepsStorage)
{
    ZYLArray<float> a(4, true), b(4, true);
    for (unsigned i = 0; i < 4; ++i)
        b.data[i] = float(i) + 0.5f;
    float* const storage = a.data;
    a = b;
    EXPECT_EQ(a.data, storage);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(a.data[i], float(i) + 0.5f);
}

TEST(ZYLArrayTest, AssignmentOfOtherSizeReallocatesOrEmpties)
{
    ZYLArray<double> a(3, true), b(9, true), empty;
    b.data[8] = 7.0;
    a = b;
    EXPECT_EQ(a.size, 9u);
    EXPECT_NE(a.data, b.data);
    EXPECT_EQ(a.data[8], 7.0);
    EXPECT_TRUE(alignedForActiveSet(a));

    a = empty;
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(a.data, nullptr);

    const ZYLArray<double> copy(b);
    EXPECT_EQ(copy.size, 9u);
    EXPECT_EQ(copy.data[8], 7.0);
}

TEST(ZYLArrayTest, AtThrowsPastTheEnd)
{
    ZYLArray<unsigned int> a(2, true);
    a.at(1) = 5;
    EXPECT_EQ(a.at(1), 5u);
    try
    {
        a.at(2);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "ZYLArray::at() : index is out of range");
    }
    ZYLArray<float> empty;
    EXPECT_THROW(empty.at(0), std::out_of_range);
}

TEST(ZYLArrayTest, MoveTakesTheStorage)
{
    ZYLArray<float> a(6, true);
    float* const storage = a.data;
    ZYLArray<float> b(std::move(a));
    EXPECT_EQ(b.data, storage);
    EXPECT_EQ(b.size, 6u);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.size, 0u);
    ZYLArray<float> c(2, true);
    c = std::move(b);
    EXPECT_EQ(c.data, storage);
    EXPECT_EQ(c.size, 6u);
}
