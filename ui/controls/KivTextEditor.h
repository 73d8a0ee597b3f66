// KivTextEditor: the single-line text field of the dialogs (names, notes, read-only stored texts):
// a framework string laid out as one paragraph line, with caret, selection, word steps, clipboard
// keys, a popup menu and the operating system's text-input hooks; its painter draws the field, the
// scrolled line, the selection, input-method underlines and a blinking caret.
#pragma once

#include "core/signals/KivSignals.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"
#include "ui/graphics/ZYLDataMover.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

/** Message thread throughout; the painter sees only its published data and the published line.
    Indexes (caret, selection, underlines) count code points of text and are clamped to it. */
class KivTextEditor : public KivComponent, public TextInputTarget, public KivSignals::Trackable
{
  public:
    /** Draws the field on the render thread. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        /** What the editor hands over, in component coordinates. */
        struct Data
        {
            bool showCaret = false;         ///< not read-only and no selection
            Point<float> textOffset{};      ///< where the line is painted
            gfx::Rect frame;                ///< (margin, margin, width − margin, height − margin)
            gfx::Rect caret;                ///< getCursorRectangle
            gfx::Rect selectionRect;        ///< all zero without a selection
            gfx::Path underlines;           ///< the input method's marks; empty without
        };

        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        void skPaint(gfx::Canvas* canvas) override;

        /** Where the caret blink is in its cycle, 0..1; render thread only. */
        float blinkPhase = 0.0f;
        /** Set by the editor when the caret moves or the text changes: the caret shows at once. */
        std::atomic<bool> restartBlink{false};
        ZYLDataMover<Data> data;
        ZYLAtomicSharedPtr<KivParagraph> paragraph;
    };

    /** Command ids of the popup menu (the framework's standard ones). */
    enum MenuIds : int
    {
        deleteId = 0x1002,
        cutId = 0x1003,
        copyId = 0x1004,
        pasteId = 0x1005,
        selectAllId = 0x1006
    };

    KivTextEditor();
    ~KivTextEditor() override;

    /** Replaces the text (the caret stays where it was, clamped on its next move). */
    void setText(const String& newText);
    /** The hint shown in colour while the text is empty and the editor has no keyboard focus. */
    void setPlaceholder(const String& placeholder, Colour colour);
    /** Lays the line out again, scrolls it so the caret stays inside the field, and publishes. */
    void updateTextCache();
    /** Publishes the painter data from the current state. */
    void syncPainter();
    /** The caret in component coordinates. */
    gfx::Rect getCursorRectangle() const;
    /** Moves the caret to position (clamped); with extend, the selection follows from its anchor. */
    void moveCaretTo(int position, bool extendSelection);
    /** Removes the selection (not read-only); nothing goes to the clipboard. */
    void cut();
    /** Inserts the clipboard's text, trimmed at both ends, unless that is empty (not read-only). */
    void paste();
    /** Selects everything with the caret at 0. */
    void selectAll();
    /** Gives the clipboard the selected text, when there is any. */
    void copySelection();
    /** The right-click menu: Cut, Copy, Paste, Delete, a separator and Select All, enabled by the
        read-only flag and the selection. */
    PopupMenu createPopupMenu() const;

    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    /** The editor's tick: publishes and repaints while focused (the caret blinks) or when changed. */
    bool update(bool force) override;

    // The text-input target of the window (input methods).
    bool isTextInputActive() const override;
    Range<int> getHighlightedRegion() const override { return selection; }
    void setHighlightedRegion(const Range<int>& range) override;
    void setTemporaryUnderlining(const Array<Range<int>>& ranges) override;
    String getTextInRange(const Range<int>& range) const override;
    /** Replaces the selection by the string, line breaks and all. */
    void insertTextAtCaret(const String& textToInsert) override;
    int getCaretPosition() const override { return caretPosition; }
    /** The caret rectangle at index, rounded to whole pixels. */
    Rectangle<int> getCaretRectangleForCharIndex(int index) const override;
    int getTotalNumChars() const override { return text.length(); }
    /** The character index nearest point (component coordinates); 0 without a laid-out line. */
    int getCharIndexForPoint(Point<int> point) const override;
    /** The boxes of the range in component coordinates. */
    RectangleList<int> getTextBounds(Range<int> range) const override;

    /** Whether the host is the one that types a pasted text into the field before it sends
        Command-V (the framework's host detection; tests replace it). */
    static bool (*hostTypesPastes)();

    std::shared_ptr<Painter> painter;
    std::shared_ptr<KivParagraph> paragraph;
    bool readOnly = false;
    bool consumeEscAndReturnKeys = true;
    bool selectAllOnFocus = false;
    std::int32_t margin = 2;
    Point<float> textOffset{7.0f, 3.0f};
    std::int32_t caretPosition = 0;
    Range<int> selection;
    Array<Range<int>, DummyCriticalSection, 0> underlinedRanges;
    std::atomic<bool> needsUpdate{false};
    /** Which end of the selection an extending move carries: 0 none yet, 1 the start, 2 the end. */
    std::int32_t dragType = 0;
    String text;
    String placeholderText;
    Colour placeholderColour;
    /** Typeface and alignment of the line (it is always laid out at 14.5 in the text colour). */
    KivTextStyle textStyle{KivTypeface::TextItalic, 11.0f, 0xFFFFFFFF, KivAlign::Left};

  private:
    /** What the current line was laid out from. */
    String mLaidOutText;
    KivTextStyle mLaidOutStyle;
    /** The last caret x asked of the line (the line is never changed once laid out). */
    mutable const KivParagraph* mCaretXLine = nullptr;
    mutable int mCaretXIndex = -1;
    mutable float mCaretX = 0.0f;

    /** The end of every caret move or edit: blink restart, layout, repaint. */
    void caretMoved();
    int clampIndex(int index) const { return jlimit(0, text.length(), index); }
    int hitIndex(Point<int> position) const;
    /** The right edge of the character before index, in line coordinates; 0 at 0 or without line. */
    float caretXFor(int index) const;
    void showPopupMenu(const MouseEvent& e);
    bool handleKey(const KeyPress& key);
};

/** The popup menu's result for editor: 0x1002 delete, 0x1003 cut, 0x1004 copy, 0x1005 paste,
    0x1006 select all; nothing for other results or an editor that is gone. */
void performPopupMenuAction(int result, KivTextEditor* editor);

} // namespace juce
