#include "dsp/blocks/ZYLAudioCircBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** The waiting samples of channel c, read as every reader does: contiguous from mReadPos. */
std::vector<float> waiting(const ZYLAudioCircBuffer<float>& ring, unsigned int c)
{
    const float* from = ring.mBuffers[c].data + ring.mReadPos;
    return {from, from + ring.mNumFilled};
}
} // namespace

// The linear form hands readers the same samples as the mirrored ring through any run of writes and
// reads, including the moves to the front, refused writes and writes of the whole capacity.
TEST(ZYLAudioCircBuffer, LinearStorageWaitsWithTheSameSamplesAsTheMirroredRing)
{
    struct Case
    {
        unsigned int capacity;
        bool keepFull;
    };
    for (const Case& k : {Case{37, false}, Case{64, false}, Case{37, true}, Case{5, false}})
    {
        const std::string what = "capacity " + std::to_string(k.capacity) + (k.keepFull ? ", keep full" : "");
        ZYLAudioCircBuffer<float> mirrored(2, k.capacity, k.keepFull), line(2, k.capacity, k.keepFull);
        line.useLinearStorage();
        mirrored.init();
        line.init();
        std::vector<float> a(k.capacity + 3), b(k.capacity + 3);
        const float* sources[2] = {a.data(), b.data()};
        std::uint32_t state = 7u, next = 1u;
        for (int step = 0; step < 400; ++step)
        {
            state = state * 1664525u + 1013904223u;
            const unsigned int n = (state >> 8) % (k.capacity + 2);
            for (unsigned int i = 0; i < n; ++i, ++next)
            {
                a[i] = float(next);
                b[i] = -float(next);
            }
            const unsigned int offset = step % 3 == 0 && n > 0 ? 1u : 0u;
            const bool wroteMirrored = mirrored.fillOffset(sources, offset, n - offset);
            ASSERT_EQ(line.fillOffset(sources, offset, n - offset), wroteMirrored)
                << what << ", step " << step;
            if (step % 5 == 4)
            {
                ASSERT_EQ(line.fillWithValue(0.5f, 2), mirrored.fillWithValue(0.5f, 2)) << what;
            }
            const unsigned int take = (state >> 20) % (k.capacity + 1);
            mirrored.consume(take);
            line.consume(take);
            ASSERT_EQ(line.mNumFilled, mirrored.mNumFilled) << what << ", step " << step;
            ASSERT_LE(line.mReadPos + line.mNumFilled, 2 * line.mCapacity) << what;
            for (unsigned int c = 0; c < 2; ++c)
                ASSERT_EQ(waiting(line, c), waiting(mirrored, c))
                    << what << ", step " << step << ", channel " << c;
        }
    }
}
