// UTF-8 decoding for the text layer: one code point at a time, every ill-formed sequence read as
// U+FFFD, never a byte at or past the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx::utf8
{

inline constexpr char32_t replacementCharacter = 0xFFFD;

/** Decodes the code point at p (p < end) and moves p past it. An ill-formed sequence gives U+FFFD
    and moves p past its longest valid start (at least one byte), so text that is Latin-1 taken as
    UTF-8 gives one U+FFFD per stray byte. */
char32_t next(const char*& p, const char* end) noexcept;

/** The code points of a text with the byte offset where each starts; byteOffsets has one more
    entry, the text's length. */
struct Decoded
{
    std::vector<char32_t> codePoints;
    std::vector<std::uint32_t> byteOffsets;

    std::size_t size() const noexcept { return codePoints.size(); }
};

Decoded decode(const char* text, std::size_t bytes);

/** How many code points the text holds, counted as next() reads them. */
std::size_t countCodePoints(const char* text, std::size_t bytes) noexcept;

/** Appends the UTF-8 form of a code point (a surrogate or a value past U+10FFFF as U+FFFD). */
void append(std::string& out, char32_t codePoint);

} // namespace gfx::utf8
