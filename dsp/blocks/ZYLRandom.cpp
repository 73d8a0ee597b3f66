// Random engines seeded from "/dev/urandom" through a seed sequence.
#include "dsp/blocks/ZYLRandom.h"

std::array<std::uint32_t, 8> ZYLRandom::generateSeedData()
{
    std::random_device device ("/dev/urandom");
    std::array<std::uint32_t, 8> words {};
    for (auto& w : words)
        w = device();
    return words;
}

std::mt19937 ZYLRandom::createEngine()
{
    const auto words = generateSeedData();
    std::seed_seq sequence (words.begin(), words.end());
    return std::mt19937 (sequence);
}
