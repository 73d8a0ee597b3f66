// KivTextEditor's keys: caret steps, word steps, clipboard keys, removal, select all, Escape and
// Return, and typed characters. Command is the Ctrl key here, so Ctrl with the arrows steps by
// words and Home and End reach the ends.
#include "ui/controls/KivTextEditor.h"

#include "platform/system/Clipboard.h"

namespace juce
{
namespace
{
/** The held modifiers among Shift, Ctrl, Alt and Command, without the mouse buttons. */
ModifierKeys heldOf(const KeyPress& key)
{
    return key.getModifiers().withoutMouseButtons();
}

bool exactly(const KeyPress& key, int keyCode, int modifierFlags)
{
    return key.getKeyCode() == keyCode && heldOf(key) == ModifierKeys(modifierFlags);
}

/** A letter with exactly these modifiers, in either case. */
bool letter(const KeyPress& key, char lower, int modifierFlags)
{
    return (key.getKeyCode() == lower || key.getKeyCode() == CharacterFunctions::toUpperCase(juce_wchar(lower))) &&
           heldOf(key) == ModifierKeys(modifierFlags);
}

/** Control, Alt and Command held (Command and Ctrl are one key here, counted once). */
int countNonShift(const ModifierKeys& mods)
{
    int n = (mods.isCtrlDown() ? 1 : 0) + (mods.isAltDown() ? 1 : 0);
    if (mods.isCommandDown() && ModifierKeys::commandModifier != ModifierKeys::ctrlModifier)
        ++n;
    return n;
}
} // namespace

bool KivTextEditor::keyPressed(const KeyPress& key)
{
    return handleKey(key);
}

bool KivTextEditor::handleKey(const KeyPress& key)
{
    const auto mods = heldOf(key);
    const bool shift = mods.isShiftDown();
    const int code = key.getKeyCode();
    const bool copyKey = letter(key, 'c', ModifierKeys::commandModifier);
    const bool selectAllKey = letter(key, 'a', ModifierKeys::commandModifier);
    const bool pasteKey = letter(key, 'v', ModifierKeys::commandModifier);

    // A host that has already typed the pasted text sends Command-V afterwards: it is ignored.
    if (pasteKey && hostTypesPastes())
    {
        const auto pasted = clipboard::getText();
        if (text.endsWith(pasted))
            return false;
    }
    if (readOnly && !copyKey && !selectAllKey)
        return false;

    if (mods.isCommandDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        if (code == KeyPress::upKey || code == KeyPress::leftKey)
        {
            moveCaretTo(0, shift);
            return true;
        }
        if (code == KeyPress::downKey || code == KeyPress::rightKey)
        {
            moveCaretTo(text.length(), shift);
            return true;
        }
    }

    const int n = countNonShift(mods);
    const bool wordStep = mods.isCtrlDown() || mods.isAltDown();
    if (n <= 1)
    {
        if (code == KeyPress::leftKey)
        {
            int target;
            if (wordStep)
                target = caretPosition > 0 && paragraph != nullptr && paragraph->paragraph != nullptr
                             ? int(paragraph->paragraph->getWordBoundary(std::size_t(caretPosition - 1)).start)
                             : 0;
            else if (shift)
                target = caretPosition - 1;
            else if (!selection.isEmpty())
                target = selection.getStart();
            else
                target = caretPosition - 1;
            moveCaretTo(target, shift);
            return true;
        }
        if (code == KeyPress::rightKey)
        {
            int target;
            if (wordStep)
                target = paragraph != nullptr && paragraph->paragraph != nullptr && caretPosition < text.length()
                             ? int(paragraph->paragraph->getWordBoundary(std::size_t(caretPosition)).end)
                             : text.length();
            else if (shift)
                target = caretPosition + 1;
            else if (!selection.isEmpty())
                target = selection.getEnd();
            else
                target = caretPosition + 1;
            moveCaretTo(target, shift);
            return true;
        }
        if (code == KeyPress::homeKey || code == KeyPress::endKey)
        {
            moveCaretTo(code == KeyPress::homeKey ? 0 : text.length(), shift);
            return true;
        }
    }
    if (n == 0)
    {
        if (code == KeyPress::upKey || code == KeyPress::pageUpKey)
        {
            moveCaretTo(0, shift);
            return true;
        }
        if (code == KeyPress::downKey || code == KeyPress::pageDownKey)
        {
            moveCaretTo(text.length(), shift);
            return true;
        }
    }

    if (copyKey || exactly(key, KeyPress::insertKey, ModifierKeys::ctrlModifier))
    {
        copySelection();
        return true;
    }
    if (letter(key, 'x', ModifierKeys::commandModifier) ||
        exactly(key, KeyPress::deleteKey, ModifierKeys::shiftModifier))
    {
        copySelection();
        cut();
        return true;
    }
    if (pasteKey || exactly(key, KeyPress::insertKey, ModifierKeys::shiftModifier))
    {
        paste();
        return true;
    }
    if (n <= 1 && (code == KeyPress::backspaceKey || code == KeyPress::deleteKey))
    {
        // One character at most, also with Alt or Ctrl; cut runs even when nothing is removed.
        const int start = selection.getStart();
        if (selection.isEmpty())
        {
            if (code == KeyPress::backspaceKey && start > 0)
                selection = {start - 1, start};
            else if (code == KeyPress::deleteKey && start < text.length())
                selection = {start, start + 1};
        }
        cut();
        return true;
    }
    if (selectAllKey)
    {
        selectAll();
        return true;
    }
    if (code == KeyPress::escapeKey || (code == KeyPress::returnKey && mods == ModifierKeys()))
    {
        syncPainter();
        skiaRepaint();
        return consumeEscAndReturnKeys;
    }
    // The editor keeps no undo history: its keys neither insert a letter nor count as handled.
    if (letter(key, 'z', ModifierKeys::commandModifier) || letter(key, 'y', ModifierKeys::commandModifier) ||
        letter(key, 'z', ModifierKeys::commandModifier | ModifierKeys::shiftModifier))
        return false;
    if (key.getTextCharacter() >= 0x20)
    {
        insertTextAtCaret(String::charToString(key.getTextCharacter()));
        return true;
    }
    return false;
}

} // namespace juce
