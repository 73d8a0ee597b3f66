// The paragraph's answers about positions: line ranges, boxes of text ranges, the position under a
// point and word boundaries. A cluster of several characters (a ligature) is shared out evenly.
#include "platform/text/Paragraph.h"

#include "platform/text/TextBreaks.h"

#include <algorithm>
#include <limits>

namespace gfx
{

namespace
{
/** One character's share of a line, left to right. */
struct Slot
{
    float left = 0.0f;
    float right = 0.0f;
    std::size_t position = 0; // the character's code point index
    bool rightToLeft = false;
};
} // namespace

// An index past the last line gives the range 0 to 0 instead of failing.
TextRange Paragraph::lineRange(std::size_t i) const
{
    return i < mLines.size() ? TextRange{mLines[i].textBegin, mLines[i].textEnd} : TextRange{};
}

// Gives at most one box for each piece of a line, so a range that crosses lines or changes of
// direction yields several, in the order of the lines and their pieces.
std::vector<TextBox> Paragraph::getRectsForRange(std::size_t start, std::size_t end,
                                                 RectHeightStyle heightStyle, RectWidthStyle) const
{
    std::vector<TextBox> boxes;
    end = std::min(end, mDecoded.size());
    if (start >= end)
        return boxes;
    for (const Line& line : mLines)
    {
        const float offset = alignmentOffset(line);
        for (const Piece& piece : line.pieces)
        {
            if (piece.ellipsis)
                continue;
            const bool rtl = mRuns[piece.run].rightToLeft();
            float x = piece.x;
            // The span starts inverted so that the first overlapping cluster sets both ends. If
            // none overlaps, lo stays above hi and the piece is skipped after the loop.
            float lo = std::numeric_limits<float>::infinity(), hi = -lo;
            for (std::size_t k = 0; k < piece.clusterEnd - piece.clusterBegin; ++k)
            {
                // x moves from left to right, so a right-to-left piece is read from its last
                // cluster: with clusterBegin 3 and clusterEnd 6 the order is 5, 4, 3.
                const Cluster& c = mClusters[rtl ? piece.clusterEnd - 1 - k : piece.clusterBegin + k];
                const std::size_t a = std::max(c.textBegin, start), b = std::min(c.textEnd, end);
                if (a < b)
                {
                    const float n = float(c.textEnd - c.textBegin);
                    // For a cluster of characters 4 to 7 (end excluded), 30 wide, and a range
                    // starting at 5 and running past it, from is 1/3 and to is 1. That covers x +
                    // 10 to x + 30 left to right, or x to x + 20 right to left. The a < b test
                    // also ensures that n is not zero.
                    const float from = float(a - c.textBegin) / n, to = float(b - c.textBegin) / n;
                    const float left = rtl ? x + c.width * (1.0f - to) : x + c.width * from;
                    const float right = rtl ? x + c.width * (1.0f - from) : x + c.width * to;
                    lo = std::min(lo, left);
                    hi = std::max(hi, right);
                }
                x += c.width;
            }
            if (!(lo <= hi))
                continue;
            const float top = heightStyle == RectHeightStyle::max ? line.top : line.baseline - piece.ascent;
            const float bottom =
                heightStyle == RectHeightStyle::max ? line.top + line.height : line.baseline + piece.descent;
            boxes.push_back({Rect::makeLTRB(offset + lo, top, offset + hi, bottom),
                             rtl ? TextDirection::rtl : TextDirection::ltr});
        }
    }
    return boxes;
}

// Chooses the line by dy alone, then spreads its characters into slots from left to right and
// compares dx with those. A point above the first line uses the first line, one below the last
// uses the last.
PositionWithAffinity Paragraph::getGlyphPositionAtCoordinate(float dx, float dy) const
{
    if (mLines.empty())
        return {};
    const Line* line = &mLines.back();
    for (const Line& l : mLines)
        if (dy < l.top + l.height)
        {
            line = &l;
            break;
        }
    std::vector<Slot> slots;
    for (const Piece& piece : line->pieces)
    {
        if (piece.ellipsis)
            continue;
        const bool rtl = mRuns[piece.run].rightToLeft();
        float x = piece.x;
        for (std::size_t k = 0; k < piece.clusterEnd - piece.clusterBegin; ++k)
        {
            const Cluster& c = mClusters[rtl ? piece.clusterEnd - 1 - k : piece.clusterBegin + k];
            const std::size_t n = c.textEnd - c.textBegin;
            const float share = n > 0 ? c.width / float(n) : 0.0f;
            for (std::size_t i = 0; i < n; ++i)
            {
                // The last character of a right-to-left cluster is leftmost: characters 4, 5 and 6
                // get their slots in the order 6, 5, 4.
                const std::size_t position = rtl ? c.textEnd - 1 - i : c.textBegin + i;
                slots.push_back({x, x + share, position, rtl});
                x += share;
            }
        }
    }
    // A line that shows no characters, for example only an ellipsis, answers with its start.
    if (slots.empty())
        return {line->textBegin, Affinity::downstream};
    // Slots are measured before alignment, so the line's offset is taken off the point once
    // instead of being added to each slot.
    const float x = dx - alignmentOffset(*line);
    // The left edge of a character is its start when it runs left to right, its end otherwise.
    const auto leftEdge = [](const Slot& s) -> PositionWithAffinity
    {
        return s.rightToLeft ? PositionWithAffinity{s.position + 1, Affinity::upstream}
                             : PositionWithAffinity{s.position, Affinity::downstream};
    };
    const auto rightEdge = [](const Slot& s) -> PositionWithAffinity
    {
        return s.rightToLeft ? PositionWithAffinity{s.position, Affinity::downstream}
                             : PositionWithAffinity{s.position + 1, Affinity::upstream};
    };
    if (x < slots.front().left)
        return leftEdge(slots.front());
    // The middle of the slot decides: in one from 10 to 20, x = 14 gives the left edge and x = 15
    // the right edge. Past the last slot, the right edge of the line's last visible character is
    // the answer.
    for (const Slot& s : slots)
        if (x < s.right)
            return x < (s.left + s.right) * 0.5f ? leftEdge(s) : rightEdge(s);
    return rightEdge(slots.back());
}

TextRange Paragraph::getWordBoundary(std::size_t offset) const
{
    return breaks::wordBoundary(mDecoded, offset);
}

} // namespace gfx
