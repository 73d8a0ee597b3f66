// Random engines seeded from the operating system's random device.
#pragma once

#include <array>
#include <cstdint>
#include <random>

/** Hands out Mersenne Twister engines with fresh seeds. Any thread may call it; each call opens its
    own random device. */
struct ZYLRandom
{
    /** Eight successive 32-bit values from a random device reading "/dev/urandom". Lets the
        device's exception pass when it cannot be opened or read. */
    static std::array<std::uint32_t, 8> generateSeedData();

    /** A 32-bit Mersenne Twister seeded through a std::seed_seq over generateSeedData(). */
    static std::mt19937 createEngine();
};
