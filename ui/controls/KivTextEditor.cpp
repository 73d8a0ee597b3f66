// KivTextEditor: the line's layout and scrolling, the caret and selection model, the mouse, the popup
// menu, focus and the text-input target.
#include "ui/controls/KivTextEditor.h"

#include "platform/system/Clipboard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// The size is fixed here: updateTextCache takes only typeface and alignment from textStyle, so
// changing the size there has no effect on the line.
constexpr float lineSize = 14.5f;
constexpr float lineWidth = 10000.0f; // wide enough for every line a user types
// Smallest x at which the scrolled caret may stand. It is also taken off the right-hand limit in
// updateTextCache.
constexpr float leftInset = 7.0f;

bool frameworkHostTypesPastes()
{
    return PluginHostType().isProTools();
}

gfx::Rect shiftedBy(const gfx::Rect& r, Point<float> by)
{
    return gfx::Rect::makeLTRB(r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y);
}

/** The first box the line gives for [start, end), or nothing. */
bool firstBox(const KivParagraph* line, int start, int end, gfx::Rect& box)
{
    // The range is checked before the casts below: a negative start would become a huge
    // std::size_t. On false, box is left untouched, so callers must test the result before using
    // it.
    if (line == nullptr || line->paragraph == nullptr || start < 0 || end <= start)
        return false;
    const auto boxes = line->paragraph->getRectsForRange(std::size_t(start), std::size_t(end),
                                                          gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    if (boxes.empty())
        return false;
    box = boxes.front().rect;
    return true;
}
} // namespace

// handleKey asks through this pointer on Command-V. When it answers true and the text already ends
// with the clipboard's text, the key is left unhandled, so the paste does not appear twice.
bool (*KivTextEditor::hostTypesPastes)() = &frameworkHostTypesPastes;

KivTextEditor::KivTextEditor() : painter(std::make_shared<Painter>(this))
{
    painter->data.write()->showCaret = true;
    setPainter(painter);
    setMouseCursor(MouseCursor::IBeamCursor);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    // Makes the first update() tick publish and repaint even though the field has no focus yet.
    needsUpdate = true;
}

KivTextEditor::~KivTextEditor() = default;

void KivTextEditor::setText(const String& newText)
{
    text = newText;
    updateTextCache();
    skiaRepaint();
}

void KivTextEditor::setPlaceholder(const String& placeholder, Colour colour)
{
    placeholderText = placeholder;
    placeholderColour = colour;
    updateTextCache();
    skiaRepaint();
}

float KivTextEditor::caretXFor(int index) const
{
    // Asked several times per edit for the same line and index; the engine's answer is kept.
    if (paragraph.get() == mCaretXLine && index == mCaretXIndex)
        return mCaretX;
    gfx::Rect box;
    // Index 3 asks for the box of [2, 3) and takes its right edge. Index 0, a missing line or a
    // character without a box gives 0, the line's left edge.
    const float x = index > 0 && firstBox(paragraph.get(), index - 1, index, box) ? box.right : 0.0f;
    mCaretXLine = paragraph.get();
    mCaretXIndex = index;
    mCaretX = x;
    return x;
}

void KivTextEditor::updateTextCache()
{
    auto shown = text;
    auto colour = scaffold->findColorInPalette(TextEditor::textColourId);
    // Focus decides between text and placeholder, so both focus handlers must call this method
    // again for the hint to vanish and return.
    if (!hasKeyboardFocus(false) && placeholderText.isNotEmpty() && text.isEmpty())
    {
        shown = placeholderText;
        colour = placeholderColour;
    }
    // A line is laid out once for what it shows: the caret moves and the second pass of an edit
    // reuse it (a published line is never changed, so sharing it is safe).
    const KivTextStyle lineStyle{textStyle.typeface, lineSize, colour.getARGB(), textStyle.align};
    if (paragraph == nullptr || shown != mLaidOutText || !(lineStyle == mLaidOutStyle))
    {
        auto line = std::make_shared<KivParagraph>();
        line->reset(false);
        line->append(shown.toStdString(), lineStyle);
        line->layout(lineWidth);
        // A longer line (a pasted name of thousands of characters) would wrap, and the lines below
        // the first would show at the field's bottom edge: it is laid out again as wide as it is.
        if (line->paragraph != nullptr && line->paragraph->lineNumber() > 1)
            line->layout(std::ceil(line->paragraph->getMaxIntrinsicWidth()) + 1.0f);
        paragraph = line;
        mLaidOutText = shown;
        mLaidOutStyle = lineStyle;
        // The editor keeps its own reference in paragraph for measuring and hit tests; the painter
        // gets another through the atomic pointer. Later changes must build a new line, because
        // the render thread may still be painting this one.
        painter->paragraph.store(std::move(line));
    }
    const auto& line = paragraph;

    // Scroll so that the caret stays inside the field, using empty room on the right first.
    const float caretX = caretXFor(caretPosition);
    // With a width of 200 and a margin of 2, avail is 200 - 4 - 7 = 189. A caret at 300 with x = 7
    // would stand at 307, so x becomes -111. Back at index 0 the caret would stand at -111, so x
    // returns to 7. If deleting shortens the text to 250 while x is -111, its end stands at 139,
    // and x becomes 189 - 250 = -61 to fill the room. Text of at most 182 goes back to 7.
    const float avail = float(getWidth() - 2 * margin) - leftInset;
    const float textW = line->paragraph != nullptr ? line->paragraph->getLongestLine() : 0.0f;
    float x = textOffset.x;
    if (x + caretX > avail)
        x = avail - caretX;
    else if (x + caretX < leftInset)
        x = leftInset - caretX;
    else if (x + textW < avail)
        x = textW > avail - leftInset ? avail - textW : leftInset;
    textOffset = {x, 3.0f};
    syncPainter();
}

gfx::Rect KivTextEditor::getCursorRectangle() const
{
    const float left = caretXFor(caretPosition) + textOffset.x;
    const float top = float(margin) + textOffset.y;
    // With a height of 24, a margin of 2 and the usual y offset of 3, the caret runs from 5 to 19
    // and is 2 wide.
    return gfx::Rect::makeLTRB(left, top, left + 2.0f, float(getHeight() - margin - 6) + textOffset.y);
}

void KivTextEditor::syncPainter()
{
    auto look = painter->data.write();
    look->showCaret = !readOnly && selection.getStart() == selection.getEnd();
    look->textOffset = textOffset;
    look->frame = gfx::Rect::makeLTRB(float(margin), float(margin), float(getWidth() - margin),
                                      float(getHeight() - margin));
    look->caret = getCursorRectangle();
    // Selection and underlines are cleared before the early return, so without a line no marks
    // from an earlier state stay published.
    look->selectionRect = {};
    look->underlines.reset();
    if (paragraph == nullptr || paragraph->paragraph == nullptr)
        return;
    gfx::Rect box;
    if (firstBox(paragraph.get(), selection.getStart(), selection.getEnd(), box))
        look->selectionRect = shiftedBy(box, textOffset);
    for (const auto& range : underlinedRanges)
        if (firstBox(paragraph.get(), range.getStart(), range.getEnd(), box))
            look->underlines.addRect(shiftedBy(gfx::Rect::makeLTRB(box.left, box.bottom - 2.0f, box.right, box.bottom),
                                           textOffset));
}

void KivTextEditor::caretMoved()
{
    painter->restartBlink = true;
    updateTextCache();
    skiaRepaint();
}

void KivTextEditor::moveCaretTo(int position, bool extendSelection)
{
    if (!extendSelection)
    {
        dragType = 0;
        caretPosition = clampIndex(position);
        caretMoved();
        // caretMoved has already published once, with the old selection. Setting the new one
        // therefore needs the second syncPainter below, or the old highlight would stay.
        selection = {caretPosition, caretPosition};
        syncPainter();
        skiaRepaint();
        return;
    }
    caretPosition = clampIndex(position);
    caretMoved();
    const int start = selection.getStart(), end = selection.getEnd();
    // The first extending move picks the nearer end, and a tie picks the end. From {4, 4} to 6,
    // dragType is 2 and the selection {4, 6}. From {4, 4} to 2, dragType starts as 2, then flips
    // to 1 below because 2 < 4, giving {2, 4}.
    if (dragType == 0)
        dragType = std::abs(caretPosition - start) < std::abs(caretPosition - end) ? 1 : 2;
    if (dragType == 1)
    {
        // The caret has crossed the fixed end, so it now carries the other one: {2, 4} carried by
        // its start to 7 becomes {4, 7} with dragType 2.
        if (caretPosition >= end)
            dragType = 2;
        selection = Range<int>::between(caretPosition, end);
    }
    else
    {
        if (caretPosition < start)
            dragType = 1;
        selection = Range<int>::between(caretPosition, start);
    }
    syncPainter();
    skiaRepaint();
}

void KivTextEditor::insertTextAtCaret(const String& textToInsert)
{
    // Both ends are clamped against the old text, since setText leaves the selection alone and it
    // may reach past a shorter text. Replacing {1, 3} of "hello" by "XY" gives "hXYlo" with the
    // caret at 3. The read-only check lies with the callers: cut, paste and handleKey make it
    // before coming here.
    const int start = clampIndex(selection.getStart());
    const int end = jmax(start, clampIndex(selection.getEnd()));
    text = text.substring(0, start) + textToInsert + text.substring(end);
    dragType = 0;
    caretPosition = clampIndex(start + textToInsert.length());
    caretMoved();
    selection = {caretPosition, caretPosition};
    syncPainter();
    skiaRepaint();
    updateTextCache();
    skiaRepaint();
}

void KivTextEditor::cut()
{
    if (readOnly)
        return;
    caretPosition = clampIndex(selection.getEnd());
    // Inserting nothing replaces the selection by nothing. With an empty selection the text stays
    // as it is.
    insertTextAtCaret({});
}

void KivTextEditor::paste()
{
    if (readOnly)
        return;
    const auto pasted = clipboard::getText().trim();
    // Without this test, a clipboard holding only white space would delete the selection.
    if (pasted.isNotEmpty())
        insertTextAtCaret(pasted);
}

void KivTextEditor::selectAll()
{
    // The order fixes the anchor: the first call puts it at the end, the second carries the start
    // to 0. The caret ends at 0, so a long line is scrolled to its beginning.
    moveCaretTo(text.length(), false);
    moveCaretTo(0, true);
}

void KivTextEditor::copySelection()
{
    const auto selected = getTextInRange(selection);
    if (selected.isNotEmpty())
        clipboard::setText(selected);
}

// Turns a point into line coordinates by taking off scroll offset and margin. The result is not
// clamped: while the placeholder is shown it counts the placeholder's characters, so callers must
// clamp it to text.
int KivTextEditor::hitIndex(Point<int> position) const
{
    if (paragraph == nullptr || paragraph->paragraph == nullptr)
        return 0;
    const auto hit = paragraph->paragraph->getGlyphPositionAtCoordinate(
        float(position.x) - (textOffset.x + float(margin)), float(position.y) - (textOffset.y + float(margin)));
    return int(hit.position);
}

void KivTextEditor::mouseDown(const MouseEvent& e)
{
    // In this mode a press neither moves the caret nor opens the menu, so the selection made by
    // focusGained survives the click that gave the focus.
    if (selectAllOnFocus)
        return;
    if (e.mods.isPopupMenu())
    {
        showPopupMenu(e);
        return;
    }
    moveCaretTo(hitIndex(e.getPosition()), e.mods.isShiftDown());
}

void KivTextEditor::mouseDrag(const MouseEvent& e)
{
    if (selectAllOnFocus || e.mods.isPopupMenu())
        return;
    moveCaretTo(hitIndex(e.getPosition()), true);
}

void KivTextEditor::mouseUp(const MouseEvent& e)
{
    if (selectAllOnFocus || e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown())
        return;
    // Only the caret is set again here; the selection stays as mouseDown left it, so a shift-click
    // keeps its range.
    caretPosition = clampIndex(hitIndex(e.getPosition()));
    caretMoved();
}

void KivTextEditor::mouseDoubleClick(const MouseEvent& e)
{
    const int clicks = e.getNumberOfClicks();
    // A double-click without a laid-out line also selects everything, which is why the paragraph
    // can be used unchecked below.
    if (clicks >= 3 || (clicks == 2 && (paragraph == nullptr || paragraph->paragraph == nullptr)))
    {
        moveCaretTo(text.length(), false);
        moveCaretTo(0, true);
        return;
    }
    if (clicks != 2)
        return;
    const auto word = paragraph->paragraph->getWordBoundary(std::size_t(jmax(0, hitIndex(e.getPosition()))));
    const int start = int(word.start);
    const int end = jmax(start, int(word.end));
    dragType = 0;
    // End first, then start: double-clicking the second word of "foo bar" selects {4, 7} with the
    // caret at 4, and a further extending move carries the start.
    moveCaretTo(end, false);
    moveCaretTo(start, true);
}

PopupMenu KivTextEditor::createPopupMenu() const
{
    PopupMenu menu;
    menu.addItem(cutId, "Cut", !readOnly);
    menu.addItem(copyId, "Copy", !selection.isEmpty());
    menu.addItem(pasteId, "Paste", !readOnly);
    menu.addItem(deleteId, "Delete", !readOnly);
    menu.addSeparator();
    menu.addItem(selectAllId, "Select All", true);
    return menu;
}

void KivTextEditor::showPopupMenu(const MouseEvent&)
{
    PopupMenu::dismissAllActiveMenus();
    const auto at = Desktop::getMousePosition();
    const auto options = PopupMenu::Options()
                             .withTargetComponent(this)
                             .withTargetScreenArea(Rectangle<int>(at.x, at.y, 0, 0))
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(22);
    // The menu returns at once and reports later. forComponent watches the editor, and
    // performPopupMenuAction receives null if it was deleted meanwhile.
    createPopupMenu().showMenuAsync(options, ModalCallbackFunction::forComponent(&performPopupMenuAction, this));
}

void performPopupMenuAction(int result, KivTextEditor* editor)
{
    // Result 0 means the menu was dismissed without a choice.
    if (editor == nullptr || result <= 0)
        return;
    switch (result)
    {
    case KivTextEditor::deleteId:
        editor->cut();
        break;
    case KivTextEditor::cutId:
        // Copying must come first, because cut empties the selection.
        editor->copySelection();
        editor->cut();
        break;
    case KivTextEditor::copyId:
        editor->copySelection();
        break;
    case KivTextEditor::pasteId:
        editor->paste();
        break;
    case KivTextEditor::selectAllId:
        editor->selectAll();
        break;
    default:
        break;
    }
}

void KivTextEditor::focusGained(FocusChangeType)
{
    if (selectAllOnFocus)
    {
        // Unlike selectAll, this leaves the caret at the end of the text, so a long line is shown
        // scrolled to its end.
        moveCaretTo(0, false);
        moveCaretTo(text.length(), true);
    }
    painter->restartBlink = true;
    updateTextCache();
    needsUpdate = true;
}

void KivTextEditor::focusLost(FocusChangeType)
{
    // Cleared before the caret moves, so that the data published by moveCaretTo no longer carries
    // the marks. The move also drops the selection and scrolls the line back to its start.
    underlinedRanges.clear();
    moveCaretTo(0, false);
    updateTextCache();
    needsUpdate = true;
}

bool KivTextEditor::update(bool force)
{
    // Reading and clearing in one step keeps a request set at the same moment from being lost.
    // While focused, every tick repaints even without a change, since the caret's blink advances
    // only when painted.
    const bool changed = needsUpdate.exchange(false);
    if (!hasKeyboardFocus(false) && !changed && !force)
        return false;
    syncPainter();
    skiaRepaint();
    return true;
}

bool KivTextEditor::isTextInputActive() const
{
    return !readOnly && isEnabled();
}

void KivTextEditor::setHighlightedRegion(const Range<int>& range)
{
    // The start becomes the anchor and the caret ends at the range's end. Both are clamped: {2, 5}
    // on a text of three characters selects {2, 3}.
    moveCaretTo(range.getStart(), false);
    moveCaretTo(range.getEnd(), true);
}

void KivTextEditor::setTemporaryUnderlining(const Array<Range<int>>& ranges)
{
    underlinedRanges.clearQuick();
    for (const auto& range : ranges)
        underlinedRanges.add(range);
    syncPainter();
    skiaRepaint();
}

String KivTextEditor::getTextInRange(const Range<int>& range) const
{
    return text.substring(range.getStart(), range.getEnd());
}

Rectangle<int> KivTextEditor::getCaretRectangleForCharIndex(int index) const
{
    const float left = caretXFor(clampIndex(index)) + textOffset.x;
    const float top = float(margin) + textOffset.y;
    const float right = left + 2.0f;
    const float bottom = float(getHeight() - margin - 6) + textOffset.y;
    return {roundToInt(left), roundToInt(top), roundToInt(right - left), roundToInt(bottom - top)};
}

int KivTextEditor::getCharIndexForPoint(Point<int> point) const
{
    return clampIndex(hitIndex(point));
}

RectangleList<int> KivTextEditor::getTextBounds(Range<int> range) const
{
    RectangleList<int> result;
    if (paragraph == nullptr || paragraph->paragraph == nullptr)
        return result;
    const int start = clampIndex(range.getStart());
    const int end = clampIndex(range.getEnd());
    // Also covers the placeholder: text is empty then, both ends clamp to 0, and no bounds are
    // given for the hint.
    if (end <= start)
        return result;
    for (const auto& box : paragraph->paragraph->getRectsForRange(std::size_t(start), std::size_t(end),
                                                                 gfx::RectHeightStyle::tight,
                                                                 gfx::RectWidthStyle::tight))
    {
        const auto r = shiftedBy(box.rect, textOffset);
        // Boxes grow outwards to whole pixels: 10.3 to 15.2 becomes 10 to 16, so no part of a
        // glyph box is cut off.
        result.add(Rectangle<float>::leftTopRightBottom(r.left, r.top, r.right, r.bottom).getSmallestIntegerContainer());
    }
    return result;
}

} // namespace juce
