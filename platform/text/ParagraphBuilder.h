// Collects the text and style runs of a paragraph and builds paragraphs from them.
#pragma once

#include "platform/text/FontCollection.h"
#include "platform/text/Paragraph.h"
#include "platform/text/ParagraphStyle.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace gfx
{

/** Text is added in the style on top of the stack (the paragraph style's text style when it is
    empty). Build() may be called again: each call builds from everything added so far. */
class ParagraphBuilder
{
  public:
    static std::unique_ptr<ParagraphBuilder> make(const ParagraphStyle& style,
                                                  std::shared_ptr<FontCollection> fonts);

    ParagraphBuilder(const ParagraphStyle& style, std::shared_ptr<FontCollection> fonts);

    void pushStyle(const TextStyle& style);
    /** Drops the top style; nothing when the stack is empty. */
    void pop();
    /** Adds UTF-8 text up to its first NUL character (a null pointer adds nothing). */
    void addText(const char* utf8);
    void addText(const char* utf8, std::size_t bytes);

    std::unique_ptr<Paragraph> Build();
    /** How many paragraphs this builder has built. */
    int buildCount() const noexcept { return mBuilds; }

  private:
    const TextStyle& currentStyle() const;

    ParagraphStyle mStyle;
    std::shared_ptr<FontCollection> mFonts;
    std::vector<TextStyle> mStack;
    std::string mText;
    std::vector<Paragraph::StyleRun> mRuns;
    int mBuilds = 0;
};

} // namespace gfx
