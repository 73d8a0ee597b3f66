/*
 * Gathers text into one string and, beside it, the runs that tie stretches of that string to
 * styles. pushStyle and pop decide which style later addText calls record. Build passes the
 * gathered text, runs, paragraph style and fonts to a new Paragraph and clears none of them.
 */
#include "platform/text/ParagraphBuilder.h"

#include <cstring>

namespace gfx
{

std::unique_ptr<ParagraphBuilder> ParagraphBuilder::make(const ParagraphStyle& style,
                                                         std::shared_ptr<FontCollection> fonts)
{
    return std::make_unique<ParagraphBuilder>(style, std::move(fonts));
}

ParagraphBuilder::ParagraphBuilder(const ParagraphStyle& style, std::shared_ptr<FontCollection> fonts)
    : mStyle(style), mFonts(std::move(fonts))
{
}

const TextStyle& ParagraphBuilder::currentStyle() const
{
    return mStack.empty() ? mStyle.textStyle : mStack.back();
}

void ParagraphBuilder::pushStyle(const TextStyle& style)
{
    mStack.push_back(style);
}

void ParagraphBuilder::pop()
{
    if (!mStack.empty())
        mStack.pop_back();
}

void ParagraphBuilder::addText(const char* utf8)
{
    if (utf8 != nullptr)
        addText(utf8, std::strlen(utf8));
}

void ParagraphBuilder::addText(const char* utf8, std::size_t bytes)
{
    if (utf8 == nullptr)
        return;
    // Empty text still records its style: an empty paragraph takes its line height from it.
    const std::size_t begin = mText.size();
    mText.append(utf8, bytes);
    // Bounds are byte offsets into mText, the end taken after the append: adding "ab" and then
    // "cde" records 0 to 2 and 2 to 5.
    mRuns.push_back({begin, mText.size(), currentStyle()});
}

std::unique_ptr<Paragraph> ParagraphBuilder::Build()
{
    ++mBuilds;
    return std::unique_ptr<Paragraph>(new Paragraph(mText, mRuns, mStyle, mFonts));
}

} // namespace gfx
