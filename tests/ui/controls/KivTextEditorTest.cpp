// The text field through the window's peer: placeholder and scrolling, one table of keys and clicks,
// the clipboard keys over the test clipboard, read-only fields, Escape and Return, the popup menu,
// the host quirk, select-all-on-focus and the input-method operations.
#include "platform/system/Clipboard.h"
#include "ui/controls/ControlRig.h"
#include "ui/controls/KivTextEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace juce;
using controlrig::Rig;

namespace
{
/** A field of 120 x 24 at (10, 10) in the rig's editor, with the test clipboard. */
struct Field
{
    explicit Field(Rig& rigIn, int width = 120) : rig(rigIn)
    {
        editor.setBounds(10, 10, width, 24);
        rig.editor->addAndMakeVisible(editor);
        editor.updateTextCache();
    }
    ~Field()
    {
        // Fields are made one after another on the same rig, so each one gives up the focus and
        // leaves the parent before its editor is destroyed.
        Component::unfocusAllComponents();
        rig.editor->removeChildComponent(&editor);
    }
    /** Text, caret and selection set directly, then the keyboard focus. */
    void start(const String& text, int caret, Range<int> selected = {})
    {
        // Taking the focus can itself change the caret and the selection, as selectAllOnFocus
        // does. Coming first, it cannot disturb the values set below.
        editor.grabKeyboardFocus();
        editor.setText(text);
        editor.moveCaretTo(caret, false);
        // With a selection the given caret is overridden: {1, 4} ends with the caret at 4 whatever
        // was passed. An empty range leaves the caret where it was put.
        if (!selected.isEmpty())
        {
            editor.moveCaretTo(selected.getStart(), false);
            editor.moveCaretTo(selected.getEnd(), true);
            // Extending the selection marks which end is being moved. Clearing the mark makes the
            // next key start as if no end had been moved yet.
            editor.dragType = 0;
        }
    }
    String shownText() const
    {
        // Reads the line the painter holds and not editor.text, so a placeholder is seen here
        // although the text is empty. No line yet counts as an empty string.
        const auto line = editor.painter->paragraph.load();
        return line != nullptr && line->paragraph != nullptr ? String::fromUTF8(line->paragraph->text().c_str())
                                                             : String();
    }
    /** The caret's x from the line's left edge, as the engine measures it. */
    float caretX() const
    {
        const int caret = editor.caretPosition;
        // At 0 there is no character before the caret to measure, and caret - 1 would wrap round
        // as a size_t.
        if (caret == 0)
            return 0.0f;
        // The caret stands at the right edge of the character before it: for caret 3 that is the
        // box of the range 2 to 3.
        const auto boxes = editor.paragraph->paragraph->getRectsForRange(
            std::size_t(caret - 1), std::size_t(caret), gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
        return boxes.empty() ? 0.0f : boxes.front().rect.right;
    }

    Rig& rig;
    KivTextEditor editor;
    // Declared after the editor and so destroyed before it, as members go in reverse order; the
    // destructor's body has taken the editor out of the window by then.
    clipboard::MemoryBackend clip;
};

KeyPress keyOf(int code, int mods = 0, juce_wchar character = 0)
{
    // A character of 0 means that the key carries no text, as with the arrows. Keys meant to type
    // must pass their character as well.
    return KeyPress(code, ModifierKeys(mods), character);
}
constexpr int shift = ModifierKeys::shiftModifier;
// JUCE maps this to the Command key on macOS and to Ctrl elsewhere, so the rows called "ctrl"
// follow the platform.
constexpr int command = ModifierKeys::commandModifier;
constexpr int alt = ModifierKeys::altModifier;
} // namespace

TEST(KivTextEditorTest, ThePlaceholderShowsUntilTheFocusComesAndTheLineStartsAt7)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.editor.setPlaceholder("Preset Name", Colour(0x80FFFFFFu));
    EXPECT_EQ(f.shownText(), "Preset Name");
    rig.click(f.editor, {40.0f, 12.0f});
    ASSERT_TRUE(f.editor.hasKeyboardFocus(false));
    // The focus alone removes the placeholder, before anything is typed. It comes back below
    // because the text is still empty when the focus goes.
    EXPECT_EQ(f.shownText(), "");
    EXPECT_EQ(f.editor.textOffset, Point<float>(7.0f, 3.0f));
    Component::unfocusAllComponents();
    EXPECT_EQ(f.shownText(), "Preset Name");
}

TEST(KivTextEditorTest, TheLineScrollsToKeepTheCaretInsideAndSlidesBack)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    // The furthest x the caret may reach: 120 - 4 - 7 = 109. Once the line is too long, offset and
    // caret together give this value: a caret 200 into the line needs an offset of -91.
    const float avail = 120.0f - 2.0f * 2.0f - 7.0f;
    f.start({}, 0);
    rig.type("Warm tape with a gentle tube drive");
    ASSERT_GT(f.caretX(), avail);
    EXPECT_FLOAT_EQ(f.editor.textOffset.x, avail - f.caretX());
    EXPECT_TRUE(rig.key(KeyPress::homeKey));
    // At the start the offset is the resting 7 and not a value worked out from the caret, so the
    // line never starts further right than that.
    EXPECT_FLOAT_EQ(f.editor.textOffset.x, 7.0f);
    EXPECT_TRUE(rig.key(KeyPress::endKey));
    EXPECT_FLOAT_EQ(f.editor.textOffset.x, avail - f.caretX());
    // Deleting from the end lets the text slide right until it starts at 7 again.
    float previous = f.editor.textOffset.x;
    while (f.editor.text.isNotEmpty())
    {
        EXPECT_TRUE(rig.key(KeyPress::backspaceKey));
        // Each backspace lowers the caret's x and so raises avail - caretX. The offset may stay or
        // grow until it stops at 7, but a fall would make the text jump left.
        EXPECT_GE(f.editor.textOffset.x, previous);
        previous = f.editor.textOffset.x;
    }
    EXPECT_FLOAT_EQ(f.editor.textOffset.x, 7.0f);
}

TEST(KivTextEditorTest, ANameOfTenThousandCharactersStaysOneLine)
{
    // Far wider than the layout's usual width: wrapped, its second line would show at the field's
    // bottom edge. The caret at either end sits on that one line.
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    String name;
    // The piece has ten characters, so the loop stops at exactly 10000.
    while (name.length() < 10000)
        name << "Warm tape ";
    f.start(name.substring(0, 10000), 10000);
    const auto& line = *f.editor.paragraph->paragraph;
    EXPECT_EQ(line.lineNumber(), 1u);
    // Makes sure that the line really is that wide, so the single line counted above cannot come
    // from a short text.
    EXPECT_GT(line.getLongestLine(), 10000.0f);
    const float avail = 120.0f - 2.0f * 2.0f - 7.0f;
    EXPECT_FLOAT_EQ(f.editor.textOffset.x, avail - f.caretX());
    EXPECT_TRUE(rig.key(KeyPress::homeKey));
    EXPECT_FLOAT_EQ(f.editor.textOffset.x, 7.0f);
    // The field is 24 high, so a caret on a second line would reach below this.
    EXPECT_LT(f.editor.getCursorRectangle().bottom, 24.0f);
}

TEST(KivTextEditorTest, KeysMoveTheCaretSelectAndEditAsTheTableSays)
{
    CONTROL_RIG(rig, 300, 100);
    const struct
    {
        const char* what;
        const char* text;
        int caret;
        // When not empty, this also sets the starting caret to its end, and the caret column above
        // has no effect: the rows with {1, 4} begin at 4, not at 0.
        Range<int> selected;
        std::vector<KeyPress> keys;
        bool consumed; // of the last key
        const char* textAfter;
        int caretAfter;
        // Range compares both ends, so an empty selection is written with the caret's index twice:
        // {5, 5} and not {}.
        Range<int> selectionAfter;
        // 2 when the selection's end moves, 1 when its start moves, 0 when neither does. From
        // caret 2, two shift-rights give {2, 4} with 2; three shift-lefts then pass {2, 3} and the
        // empty {2, 2} and arrive at {1, 2} with 1, as the caret has crossed the point where it
        // began.
        int dragType;
    } cases[] = {
        {"shift-right twice", "hello world", 2, {}, {keyOf(KeyPress::rightKey, shift), keyOf(KeyPress::rightKey, shift)},
         true, "hello world", 4, {2, 4}, 2},
        {"then shift-left three times", "hello world", 2, {},
         {keyOf(KeyPress::rightKey, shift), keyOf(KeyPress::rightKey, shift), keyOf(KeyPress::leftKey, shift),
          keyOf(KeyPress::leftKey, shift), keyOf(KeyPress::leftKey, shift)},
         true, "hello world", 1, {1, 2}, 1},
        {"left collapses to the start", "hello world", 0, {1, 4}, {keyOf(KeyPress::leftKey)}, true, "hello world", 1,
         {1, 1}, 0},
        {"right collapses to the end", "hello world", 0, {1, 4}, {keyOf(KeyPress::rightKey)}, true, "hello world", 4,
         {4, 4}, 0},
        {"left at 0 stays", "abc", 0, {}, {keyOf(KeyPress::leftKey)}, true, "abc", 0, {0, 0}, 0},
        {"ctrl-left to the word start", "hello world", 8, {}, {keyOf(KeyPress::leftKey, command)}, true, "hello world",
         6, {6, 6}, 0},
        {"alt-right to the word end", "hello world", 1, {}, {keyOf(KeyPress::rightKey, alt)}, true, "hello world", 5,
         {5, 5}, 0},
        {"shift-ctrl-right extends by a word", "hello world", 0, {}, {keyOf(KeyPress::rightKey, command | shift)},
         true, "hello world", 5, {0, 5}, 2},
        {"ctrl-alt-left is not a step", "hello world", 4, {}, {keyOf(KeyPress::leftKey, command | alt)}, false,
         "hello world", 4, {4, 4}, 0},
        {"home and shift-end", "hello", 3, {}, {keyOf(KeyPress::homeKey), keyOf(KeyPress::endKey, shift)}, true,
         "hello", 5, {0, 5}, 2},
        {"up and page down", "hello", 3, {}, {keyOf(KeyPress::upKey), keyOf(KeyPress::pageDownKey)}, true, "hello", 5,
         {5, 5}, 0},
        {"ctrl-up is not a step", "hello", 3, {}, {keyOf(KeyPress::upKey, command)}, false, "hello", 3, {3, 3}, 0},
        {"backspace at 0 removes nothing", "abc", 0, {}, {keyOf(KeyPress::backspaceKey)}, true, "abc", 0, {0, 0}, 0},
        {"backspace", "abc", 2, {}, {keyOf(KeyPress::backspaceKey)}, true, "ac", 1, {1, 1}, 0},
        {"alt-backspace removes one character", "ab cd", 5, {}, {keyOf(KeyPress::backspaceKey, alt)}, true, "ab c", 4,
         {4, 4}, 0},
        {"backspace removes the selection", "abcdef", 0, {1, 4}, {keyOf(KeyPress::backspaceKey)}, true, "aef", 1,
         {1, 1}, 0},
        {"delete", "abc", 1, {}, {keyOf(KeyPress::deleteKey)}, true, "ac", 1, {1, 1}, 0},
        {"delete at the end", "abc", 3, {}, {keyOf(KeyPress::deleteKey)}, true, "abc", 3, {3, 3}, 0},
        {"ctrl-a", "abc", 1, {}, {keyOf('a', command, 'a')}, true, "abc", 0, {0, 3}, 1},
        {"ctrl-A in capitals", "abc", 1, {}, {keyOf('A', command, 'A')}, true, "abc", 0, {0, 3}, 1},
        {"typing replaces the selection", "abcdef", 0, {1, 4}, {keyOf('x', 0, 'x')}, true, "axef", 2, {2, 2}, 0},
        {"a shifted letter", "ab", 1, {}, {keyOf('Q', shift, 'Q')}, true, "aQb", 2, {2, 2}, 0},
        {"ctrl-z inserts nothing", "ab", 1, {}, {keyOf('z', command, 'z')}, false, "ab", 1, {1, 1}, 0},
        {"ctrl-y inserts nothing", "ab", 1, {}, {keyOf('y', command, 'y')}, false, "ab", 1, {1, 1}, 0},
        {"ctrl-shift-z inserts nothing", "ab", 1, {}, {keyOf('Z', command | shift, 'Z')}, false, "ab", 1, {1, 1}, 0},
        {"tab is passed on", "ab", 1, {}, {keyOf(KeyPress::tabKey, 0, '\t')}, false, "ab", 1, {1, 1}, 0},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        // A new field for each row, so no text, selection or dragType is carried over from the row
        // before.
        Field f(rig);
        f.start(row.text, row.caret, row.selected);
        bool consumed = false;
        // Overwritten by each key, so only the last key's answer is compared. The keys go straight
        // to the field and not through the peer, so a refused key ends here.
        for (const auto& key : row.keys)
            consumed = f.editor.keyPressed(key);
        EXPECT_EQ(consumed, row.consumed);
        EXPECT_EQ(f.editor.text, row.textAfter);
        EXPECT_EQ(f.editor.caretPosition, row.caretAfter);
        EXPECT_EQ(f.editor.selection, row.selectionAfter);
        EXPECT_EQ(f.editor.dragType, row.dragType);
    }
}

TEST(KivTextEditorTest, KeysThroughThePeerReachTheFocusedField)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    rig.click(f.editor, {20.0f, 12.0f});
    ASSERT_TRUE(f.editor.hasKeyboardFocus(false));
    rig.type("tape");
    // The caret is at 4 after the typing, so one step back selects only the last letter.
    EXPECT_TRUE(rig.key(KeyPress::leftKey, ModifierKeys::shiftModifier));
    EXPECT_EQ(f.editor.selection, Range<int>(3, 4));
    // Backspace at 0 changes nothing but still runs cut, which restarts the caret blink.
    f.editor.moveCaretTo(0, false);
    // Cleared by hand, because the typing and the caret move may have set it already. Only the
    // backspace can set it for the last check.
    f.editor.painter->restartBlink = false;
    EXPECT_TRUE(rig.key(KeyPress::backspaceKey));
    EXPECT_EQ(f.editor.text, "tape");
    EXPECT_EQ(f.editor.caretPosition, 0);
    EXPECT_TRUE(f.editor.painter->restartBlink.load());
}

TEST(KivTextEditorTest, DoubleClickSelectsTheWordAndTripleClickEverything)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig, 200);
    f.start("warm tape drive", 0);
    // A point inside "tape": the middle of its boxes, in component coordinates.
    const auto boxes = f.editor.getTextBounds({6, 7});
    ASSERT_FALSE(boxes.isEmpty());
    const auto inside = boxes.getBounds().getCentre().toFloat();
    rig.clicks(f.editor, inside, 2);
    EXPECT_EQ(f.editor.selection, Range<int>(5, 9));
    // After a double or triple click the caret is at the selection's start, unlike after an
    // extension to the right, where it is at the end.
    EXPECT_EQ(f.editor.caretPosition, 5);
    rig.clicks(f.editor, inside, 3);
    EXPECT_EQ(f.editor.selection, Range<int>(0, 15));
    EXPECT_EQ(f.editor.caretPosition, 0);
    // A single click puts the caret by the hit test.
    rig.click(f.editor, inside);
    EXPECT_TRUE(f.editor.selection.isEmpty());
    // The expected index comes from the field's own hit test, since the middle of a letter may
    // fall to either side and font widths should not matter here.
    EXPECT_EQ(f.editor.caretPosition, f.editor.getCharIndexForPoint(inside.toInt()));
}

TEST(KivTextEditorTest, ClipboardKeysCopyCutAndPasteTrimmedText)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.start("one", 3);
    f.clip.text = "  two words \n";
    EXPECT_TRUE(f.editor.keyPressed(keyOf('v', command, 'v')));
    // Only the ends are trimmed and the inner space stays: nine characters are inserted at 3,
    // which puts the caret at 12.
    EXPECT_EQ(f.editor.text, "onetwo words");
    EXPECT_EQ(f.editor.caretPosition, 12);

    // Copy with nothing selected leaves the clipboard alone.
    const int writes = f.clip.writes;
    EXPECT_TRUE(f.editor.keyPressed(keyOf('c', command, 'c')));
    EXPECT_EQ(f.clip.writes, writes);
    EXPECT_EQ(f.clip.text, "  two words \n");

    f.editor.moveCaretTo(3, false);
    f.editor.moveCaretTo(6, true);
    // The older key set works beside the letters: Ctrl-Insert copies, Shift-Insert pastes and
    // Shift-Delete cuts.
    EXPECT_TRUE(f.editor.keyPressed(keyOf(KeyPress::insertKey, ModifierKeys::ctrlModifier)));
    EXPECT_EQ(f.clip.text, "two");
    EXPECT_TRUE(f.editor.keyPressed(keyOf('x', command, 'x')));
    EXPECT_EQ(f.editor.text, "one words");
    // The cut left the caret at 3, so pasting there restores the text from before the cut.
    EXPECT_TRUE(f.editor.keyPressed(keyOf(KeyPress::insertKey, shift)));
    EXPECT_EQ(f.editor.text, "onetwo words");
    f.editor.moveCaretTo(0, false);
    f.editor.moveCaretTo(3, true);
    EXPECT_TRUE(f.editor.keyPressed(keyOf(KeyPress::deleteKey, shift)));
    EXPECT_EQ(f.clip.text, "one");
    EXPECT_EQ(f.editor.text, "two words");

    // White space alone pastes nothing.
    f.clip.text = " \n\t";
    // The key is still consumed although nothing is inserted, so it does not travel on to the
    // parent.
    EXPECT_TRUE(f.editor.keyPressed(keyOf('v', command, 'v')));
    EXPECT_EQ(f.editor.text, "two words");
}

TEST(KivTextEditorTest, AReadOnlyFieldOnlyCopiesAndSelectsAll)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.start("stored note", 0);
    // Set after start, when the text and the caret are already in place.
    f.editor.readOnly = true;
    f.clip.text = "pasted";
    // Every one of these has to be passed on, even those that would change no text, such as the
    // left arrow and Ctrl-Insert.
    for (const auto& key : {keyOf('x', 0, 'x'), keyOf(KeyPress::backspaceKey), keyOf(KeyPress::deleteKey),
                            keyOf('v', command, 'v'), keyOf('x', command, 'x'), keyOf(KeyPress::leftKey),
                            keyOf(KeyPress::returnKey), keyOf(KeyPress::insertKey, ModifierKeys::ctrlModifier)})
        EXPECT_FALSE(f.editor.keyPressed(key)) << key.getTextDescription();
    EXPECT_EQ(f.editor.text, "stored note");
    EXPECT_TRUE(f.editor.keyPressed(keyOf('a', command, 'a')));
    EXPECT_EQ(f.editor.selection, Range<int>(0, 11));
    EXPECT_TRUE(f.editor.keyPressed(keyOf('c', command, 'c')));
    EXPECT_EQ(f.clip.text, "stored note");
    f.editor.cut();
    f.editor.paste();
    EXPECT_EQ(f.editor.text, "stored note");
    // The framework asks this to decide whether the component takes text input, and a read-only
    // field says no.
    EXPECT_FALSE(f.editor.isTextInputActive());
}

TEST(KivTextEditorTest, EscapeAndReturnAreConsumedOnlyWhileTheFlagSaysSo)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    rig.click(f.editor, {20.0f, 12.0f});
    ASSERT_TRUE(f.editor.hasKeyboardFocus(false));
    EXPECT_TRUE(rig.key(KeyPress::returnKey));
    // Escape counts with a modifier held as well; Return does not, as the last check shows.
    EXPECT_TRUE(rig.key(KeyPress::escapeKey, ModifierKeys::shiftModifier));
    // The window's editor records the keys that its child did not consume, so an empty list means
    // that the field kept both.
    EXPECT_TRUE(rig.editor->keysReceived.empty());
    f.editor.consumeEscAndReturnKeys = false;
    EXPECT_FALSE(rig.key(KeyPress::returnKey));
    EXPECT_FALSE(rig.key(KeyPress::escapeKey));
    // Stops the test here when a key is missing, as the next lines index the list.
    ASSERT_EQ(rig.editor->keysReceived.size(), 2u);
    EXPECT_EQ(rig.editor->keysReceived[0].getKeyCode(), KeyPress::returnKey);
    EXPECT_EQ(rig.editor->keysReceived[1].getKeyCode(), KeyPress::escapeKey);
    // Return with a modifier is no Return: with no text character it is passed on too.
    EXPECT_FALSE(f.editor.keyPressed(keyOf(KeyPress::returnKey, shift)));
}

TEST(KivTextEditorTest, ThePopupMenuOffersFiveItemsAndItsResultsAct)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    const struct
    {
        bool readOnly;
        bool selected;
        // The ids follow the names checked below: 0x1003 is Cut, 0x1004 Copy, 0x1005 Paste, 0x1002
        // Delete and 0x1006 Select All. Only Copy depends on the selection; a read-only field
        // turns off Cut, Paste and Delete.
        std::vector<std::pair<int, bool>> items; // id, enabled, in order
    } cases[] = {
        {false, false, {{0x1003, true}, {0x1004, false}, {0x1005, true}, {0x1002, true}, {0x1006, true}}},
        {false, true, {{0x1003, true}, {0x1004, true}, {0x1005, true}, {0x1002, true}, {0x1006, true}}},
        {true, true, {{0x1003, false}, {0x1004, true}, {0x1005, false}, {0x1002, false}, {0x1006, true}}},
        {true, false, {{0x1003, false}, {0x1004, false}, {0x1005, false}, {0x1002, false}, {0x1006, true}}},
    };
    for (const auto& row : cases)
    {
        f.start("menu text", 0, row.selected ? Range<int>(0, 4) : Range<int>());
        f.editor.readOnly = row.readOnly;
        std::vector<std::pair<int, bool>> items;
        std::vector<String> names;
        int separators = 0;
        const auto menu = f.editor.createPopupMenu();
        for (PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                ++separators;
            else
            {
                items.push_back({item.itemID, item.isEnabled});
                names.push_back(item.text);
            }
        }
        EXPECT_EQ(items, row.items) << row.readOnly << row.selected;
        EXPECT_EQ(names, (std::vector<String>{"Cut", "Copy", "Paste", "Delete", "Select All"}));
        EXPECT_EQ(separators, 1);
        // The rows share one field, so it is made editable again before the next start sets its
        // text.
        f.editor.readOnly = false;
    }

    const struct
    {
        // 0 is what a menu gives when it is dismissed. Like -1 and the unused 0x1007, it must
        // leave the text, the clipboard and the selection alone.
        int result;
        const char* text;
        const char* clip;
        // After a paste over "menu" the three characters of "old" stand in its place, so the empty
        // selection is at 3. Delete and Cut leave it at 0.
        Range<int> selection;
    } results[] = {
        {0x1002, " text", "old", {0, 0}},   {0x1003, " text", "menu", {0, 0}},     {0x1004, "menu text", "menu", {0, 4}},
        {0x1005, "old text", "old", {3, 3}}, {0x1006, "menu text", "old", {0, 9}}, {0, "menu text", "old", {0, 4}},
        {-1, "menu text", "old", {0, 4}},    {0x1007, "menu text", "old", {0, 4}},
    };
    for (const auto& row : results)
    {
        f.start("menu text", 0, {0, 4});
        // Set to a known value for each row, so Cut and Copy show by changing it and Delete by
        // leaving it.
        f.clip.text = "old";
        performPopupMenuAction(row.result, &f.editor);
        EXPECT_EQ(f.editor.text, row.text) << row.result;
        EXPECT_EQ(f.clip.text, row.clip) << row.result;
        EXPECT_EQ(f.editor.selection, row.selection) << row.result;
    }
    performPopupMenuAction(0x1006, nullptr); // the editor is gone: nothing
}

TEST(KivTextEditorTest, ARightClickOpensTheRealMenu)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.start("menu text", 2);
    rig.click(f.editor, {30.0f, 12.0f}, {}, ModifierKeys::rightButtonModifier);
    EXPECT_EQ(f.editor.caretPosition, 2) << "a right click does not move the caret";
    // The call also closes the menu, so it does not stay open after the field it belongs to is
    // gone.
    EXPECT_TRUE(PopupMenu::dismissAllActiveMenus()) << "a menu was open";
}

TEST(KivTextEditorTest, TheHostQuirkIgnoresAPasteTheHostAlreadyTyped)
{
    CONTROL_RIG(rig, 300, 100);
    EXPECT_FALSE(KivTextEditor::hostTypesPastes()) << "no host on Linux types pastes";
    // The function is shared by all editors, so it is kept here and put back at the end; otherwise
    // later tests would run with the quirk on.
    const auto original = KivTextEditor::hostTypesPastes;
    KivTextEditor::hostTypesPastes = [] { return true; };
    {
        Field f(rig);
        f.clip.text = "Tape";
        f.start("Warm Tape", 9);
        // The text before the caret already ends with the clipboard's "Tape", which is taken as
        // typed by the host. Nothing is inserted and the key is passed on, so the word does not
        // appear twice.
        EXPECT_FALSE(f.editor.keyPressed(keyOf('v', command, 'v')));
        EXPECT_EQ(f.editor.text, "Warm Tape");
        // "Warm" does not end with the clipboard text, so the same key pastes as usual even with
        // the quirk on.
        f.start("Warm", 4);
        EXPECT_TRUE(f.editor.keyPressed(keyOf('v', command, 'v')));
        EXPECT_EQ(f.editor.text, "WarmTape");
    }
    KivTextEditor::hostTypesPastes = original;
}

TEST(KivTextEditorTest, SelectAllOnFocusIgnoresTheMouseAndSelectsEverything)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.editor.selectAllOnFocus = true;
    f.editor.setText("Factory");
    rig.click(f.editor, {30.0f, 12.0f});
    ASSERT_TRUE(f.editor.hasKeyboardFocus(false));
    EXPECT_EQ(f.editor.selection, Range<int>(0, 7));
    // The caret is at the end of the seven letters and not where the click was. The drag below
    // must not move it either.
    EXPECT_EQ(f.editor.caretPosition, 7);
    rig.press(f.editor, {12.0f, 12.0f});
    rig.dragTo(f.editor, {60.0f, 12.0f});
    rig.release(f.editor, {60.0f, 12.0f});
    EXPECT_EQ(f.editor.selection, Range<int>(0, 7));
    EXPECT_EQ(f.editor.caretPosition, 7);
    // Losing the focus puts the caret back at 0.
    Component::unfocusAllComponents();
    EXPECT_EQ(f.editor.caretPosition, 0);
    EXPECT_TRUE(f.editor.selection.isEmpty());
}

TEST(KivTextEditorTest, AMouseDragSelectsFromThePressAndAShiftClickExtends)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig, 200);
    f.start("abcdefgh", 0);
    const auto centreOf = [&](int index)
    { return f.editor.getTextBounds({index, index + 1}).getBounds().toFloat().getCentre(); };
    const auto from = centreOf(1), to = centreOf(5);
    // The letters' middles may resolve to the index on either side, so the expected ends are asked
    // from the field instead of being fixed as 1 and 5.
    const int fromIndex = f.editor.getCharIndexForPoint(from.toInt());
    const int toIndex = f.editor.getCharIndexForPoint(to.toInt());
    // The drag has to run to the right, as the selection checked below starts at the press.
    ASSERT_LT(fromIndex, toIndex);
    rig.press(f.editor, from);
    rig.clock.advanceMs(16.0);
    rig.dragTo(f.editor, to);
    rig.release(f.editor, to);
    EXPECT_EQ(f.editor.selection, Range<int>(fromIndex, toIndex));
    EXPECT_EQ(f.editor.caretPosition, toIndex);

    rig.click(f.editor, centreOf(0));
    // Taken from the field after the click, as this is the point from which the shift-click
    // extends.
    const int zero = f.editor.caretPosition;
    rig.click(f.editor, to, ModifierKeys::shiftModifier);
    EXPECT_EQ(f.editor.selection, Range<int>(zero, toIndex));
}

TEST(KivTextEditorTest, InputMethodOperationsCountCodePointsAndClamp)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig, 200);
    // "é" and a character outside the Basic Multilingual Plane count one each.
    f.start(String::fromUTF8("caf\xC3\xA9 \xF0\x9F\x8E\xB8 ok"), 0);
    // Four characters for "café", a space, one for the character outside the plane, a space and
    // "ok": 4 + 1 + 1 + 1 + 2 = 9, although UTF-8 needs more bytes and UTF-16 one more unit.
    EXPECT_EQ(f.editor.getTotalNumChars(), 9);
    // Points outside the line give its nearest end and not an error or -1.
    EXPECT_EQ(f.editor.getCharIndexForPoint({-50, 5}), 0);
    EXPECT_EQ(f.editor.getCharIndexForPoint({5000, 5}), 9);
    f.editor.setHighlightedRegion({5, 6});
    EXPECT_EQ(f.editor.getHighlightedRegion(), Range<int>(5, 6));
    EXPECT_EQ(f.editor.getCaretPosition(), 6);
    EXPECT_EQ(f.editor.getTextInRange({5, 6}), String::fromUTF8("\xF0\x9F\x8E\xB8"));
    // A range past the end is cut to the text: from 6 only the last three characters are left.
    EXPECT_EQ(f.editor.getTextInRange({6, 100}), " ok");
    // Replaces the highlighted character, and the line break is kept in the text. Three characters
    // inserted at 5 leave the caret at 8.
    f.editor.insertTextAtCaret("a\nb");
    EXPECT_EQ(f.editor.text, String::fromUTF8("caf\xC3\xA9 a\nb ok"));
    EXPECT_EQ(f.editor.caretPosition, 8);

    f.editor.moveCaretTo(100, false);
    EXPECT_EQ(f.editor.caretPosition, f.editor.text.length());
    f.editor.moveCaretTo(-5, false);
    EXPECT_EQ(f.editor.caretPosition, 0);
    // Both ends are limited on their own, so a range too wide on either side selects the whole
    // text.
    f.editor.setHighlightedRegion({-3, 400});
    EXPECT_EQ(f.editor.selection, Range<int>(0, f.editor.text.length()));

    Array<Range<int>> marks;
    marks.add({0, 3});
    f.editor.setTemporaryUnderlining(marks);
    EXPECT_EQ(f.editor.underlinedRanges.size(), 1);
    EXPECT_FALSE(f.editor.painter->data.getStaged().underlines.isEmpty());
    Component::unfocusAllComponents();
    // The marks belong to a composition in progress, so they go with the focus.
    EXPECT_EQ(f.editor.underlinedRanges.size(), 0);

    // The caret rectangle at any index, rounded; the framework's own query agrees at the caret.
    f.editor.grabKeyboardFocus();
    // Losing the focus above can move the caret, so both are set again before the rectangles are
    // compared.
    f.editor.moveCaretTo(3, false);
    const auto caret = f.editor.getCursorRectangle();
    const auto rounded = f.editor.getCaretRectangleForCharIndex(3);
    // The position and the height are rounded separately, the height from the unrounded
    // difference, and the width is a fixed 2.
    EXPECT_EQ(rounded, Rectangle<int>(roundToInt(caret.left), roundToInt(caret.top), 2,
                                      roundToInt(caret.bottom - caret.top)));
    // A negative index is taken as 0, whose caret is at the resting offset of 7.
    EXPECT_EQ(f.editor.getCaretRectangleForCharIndex(-4).getX(), roundToInt(7.0f));
    EXPECT_EQ(f.editor.getCaretRectangle(), rounded);
}

TEST(KivTextEditorTest, TheSystemClipboardCarriesPlainText)
{
    CONTROL_RIG(rig, 300, 100);
    // No Field is made here, so there is no MemoryBackend in this test. The curly quotes take
    // three bytes each in UTF-8 and show that more than ASCII survives the round trip.
    clipboard::setText(String::fromUTF8("Vantrelle \xE2\x80\x9Cwarm\xE2\x80\x9D"));
    EXPECT_EQ(clipboard::getText(), String::fromUTF8("Vantrelle \xE2\x80\x9Cwarm\xE2\x80\x9D"));
}
