/*
 * Collects glyph runs through a builder that hands out raw write buffers, then moves them into a
 * shared blob that is read-only from then on.
 */
#include "platform/text/TextBlob.h"

#include <algorithm>

namespace gfx
{

std::size_t TextBlob::glyphCount() const noexcept
{
    std::size_t count = 0;
    for (const GlyphRun& run : mRuns)
        count += run.glyphs.size();
    return count;
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunTextPos(const Font& font, int count, int textByteCount)
{
    GlyphRun& run = mRuns.emplace_back();
    run.font = font;
    const auto glyphs = std::size_t(std::max(count, 0));
    run.glyphs.resize(glyphs);
    run.positions.resize(glyphs);
    // Both vectors get their final size before their addresses are taken, because a later resize
    // could move the storage.
    RunBuffer buffer{run.glyphs.data(), run.positions.data(), nullptr, nullptr};
    if (textByteCount > 0)
    {
        run.text.resize(std::size_t(textByteCount));
        run.clusters.resize(glyphs);
        buffer.utf8text = run.text.data();
        buffer.clusters = run.clusters.data();
    }
    return buffer;
}

std::shared_ptr<const TextBlob> TextBlobBuilder::make()
{
    std::vector<GlyphRun> runs;
    runs.swap(mRuns);
    // A run allocated with a zero or negative count has no glyphs and is dropped here.
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const GlyphRun& r) { return r.glyphs.empty(); }),
               runs.end());
    if (runs.empty())
        return nullptr;
    auto blob = std::make_shared<TextBlob>();
    blob->mRuns = std::move(runs);
    return blob;
}

} // namespace gfx
