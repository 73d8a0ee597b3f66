// Aligned array: allocation at the active alignment, clearing, assignment, checked access and the
// prefaulting of large set-up buffers.
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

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

namespace
{
// Pages of [p, p + bytes) that are resident, by mincore; -1 when the system cannot tell.
int residentPages(void* p, std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (mincore(p, bytes, flags.data()) != 0)
        return -1;
    int resident = 0;
    for (unsigned char f : flags)
        resident += f & 1;
    return resident;
}

// Fresh anonymous pages, none resident yet.
struct FreshPages
{
    explicit FreshPages(std::size_t count) : bytes(count * std::size_t(sysconf(_SC_PAGESIZE)))
    {
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~FreshPages()
    {
        if (data != MAP_FAILED)
            munmap(data, bytes);
    }
    std::size_t bytes;
    void* data;
};

bool systemPrefaults()
{
    FreshPages probe(1);
    return probe.data != MAP_FAILED && madvise(probe.data, probe.bytes, MADV_POPULATE_WRITE) == 0;
}
} // namespace

// Set-up buffers must be resident before audio runs: a page first touched on the audio thread is a
// fault there. The request makes every page wholly inside the range resident and changes nothing.
TEST(ZYLArrayTest, PrefaultMakesWholePagesResidentWithoutChangingThem)
{
    if (!systemPrefaults())
        GTEST_SKIP() << "the system has no prefault request";
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));

    struct Case
    {
        std::size_t offset, length; // bytes into 16 fresh pages
        int resident;               // pages resident afterwards
    };
    for (const Case& c : {Case{0, 16 * page, 16},          // the whole region
                          Case{100, 8 * page, 7},          // partial first and last pages left alone
                          Case{page, 3 * page, 0},         // too few pages to be worth a request
                          Case{2 * page, 4 * page, 4}})    // exactly the smallest count served
    {
        FreshPages region(16);
        ASSERT_NE(region.data, MAP_FAILED);
        ASSERT_EQ(residentPages(region.data, region.bytes), 0);
        zylPrefault(static_cast<char*>(region.data) + c.offset, c.length);
        EXPECT_EQ(residentPages(region.data, region.bytes), c.resident) << c.offset << " + " << c.length;
    }

    // Contents stay as they were, also in pages that were resident already.
    std::vector<std::uint8_t> pattern(8 * page + 300);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = std::uint8_t(i * 7 + 3);
    const std::vector<std::uint8_t> before = pattern;
    zylPrefault(pattern.data(), pattern.size());
    EXPECT_EQ(pattern, before);
    zylPrefault(nullptr, 64 * page); // nothing to do, and no fault
}

TEST(ZYLArrayTest, ClearedAndCopiedLargeArraysAreResidentAndHoldTheirValues)
{
    if (!systemPrefaults())
        GTEST_SKIP() << "the system has no prefault request";
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Large enough that the allocator maps fresh pages for it.
    const unsigned int count = unsigned(64 * page / sizeof(double));
    auto wholePagesResident = [&](const ZYLArray<double>& a)
    {
        const auto begin = (reinterpret_cast<std::uintptr_t>(a.data) + page - 1) & ~std::uintptr_t(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(a.data + a.size)) & ~std::uintptr_t(page - 1);
        return residentPages(reinterpret_cast<void*>(begin), end - begin) == int((end - begin) / page);
    };

    ZYLArray<double> cleared(count, true);
    EXPECT_TRUE(wholePagesResident(cleared));
    for (unsigned int i = 0; i < count; ++i)
        ASSERT_EQ(cleared.data[i], 0.0) << i;

    for (unsigned int i = 0; i < count; ++i)
        cleared.data[i] = double(i) * 0.5;
    ZYLArray<double> copy;
    copy = cleared;
    EXPECT_TRUE(wholePagesResident(copy));
    for (unsigned int i = 0; i < count; ++i)
        ASSERT_EQ(copy.data[i], double(i) * 0.5) << i;
}
