// The nesting check: a walk over the text that follows the framework's XML reader step by step, with a
// depth counter in place of its recursion.
#include "core/state/KivXmlNestingGuard.h"

namespace juce
{

namespace
{

/** The characters the reader takes as part of a tag or attribute name. */
bool isNameChar(juce_wchar c) noexcept
{
    if (c < 128)
        return CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
    return CharacterFunctions::isLetterOrDigit(c);
}

class Walker
{
  public:
    explicit Walker(const String& text) : mText(text), mPos(text.getCharPointer()) {}

    KivXmlNestingGuard::Result run()
    {
        if (mText.containsIgnoreCase("<!DOCTYPE"))
            return fail();
        skipWhitespace();
        if (CharacterFunctions::compareUpTo(mPos, CharPointer_ASCII("<?xml"), 5) == 0)
        {
            const auto end = CharacterFunctions::find(mPos, CharPointer_ASCII("?>"));
            if (end.isEmpty())
                return mResult;
            mPos = end + 2;
        }

        // The root element, then the children of every open element until the text runs out or the
        // reader would stop. A start tag that opens children raises the depth; a close tag, or a tag
        // the reader cannot read, ends the innermost element.
        const auto root = readStartTag();
        if (root == Tag::empty)
            mResult.deepest = 1;
        if (root != Tag::open)
            return mResult;
        enter();
        while (mDepth > 0 && !mOutOfData && mResult.safe)
        {
            skipWhitespace();
            if (mOutOfData)
                break;
            // Character data right after a processing instruction: the parser steps back to before the
            // instruction to read the text, stops at the instruction, skips it again and never ends.
            if (mSkippedInstruction && *mPos != '<')
                return fail();
            if (*mPos == '<')
            {
                if (mPos[1] == '/')
                {
                    const auto close = mPos.indexOf((juce_wchar)'>');
                    if (close >= 0)
                        mPos += close + 1;
                    --mDepth;
                }
                else if (mPos[1] == '!' && CharacterFunctions::compareUpTo(mPos + 2, CharPointer_ASCII("[CDATA["), 7) == 0)
                {
                    mPos += 9;
                    const auto end = mPos.indexOf(CharPointer_ASCII("]]>"));
                    if (end < 0)
                        break;
                    mPos += end + 3;
                }
                else
                {
                    const auto tag = readStartTag();
                    if (tag == Tag::none)
                        --mDepth;
                    else if (tag == Tag::empty)
                        mResult.deepest = jmax(mResult.deepest, mDepth + 1);
                    else
                        enter();
                }
            }
            else
            {
                readCharacterData();
            }
        }
        return mResult;
    }

  private:
    enum class Tag
    {
        none,  // no element: the reader stops reading the children of the element it is in
        empty, // an element without children
        open   // an element whose children follow
    };

    void enter()
    {
        ++mDepth;
        mResult.deepest = jmax(mResult.deepest, mDepth);
    }

    KivXmlNestingGuard::Result fail()
    {
        mResult.safe = false;
        return mResult;
    }

    /** Whitespace, comments and processing instructions, as the reader skips them between tokens. */
    void skipWhitespace()
    {
        mSkippedInstruction = false;
        for (;;)
        {
            mPos.incrementToEndOfWhitespace();
            if (mPos.isEmpty())
            {
                mOutOfData = true;
                return;
            }
            if (*mPos != '<')
                return;
            if (mPos[1] == '!' && mPos[2] == '-' && mPos[3] == '-')
            {
                mPos += 4;
                const auto end = mPos.indexOf(CharPointer_ASCII("-->"));
                if (end < 0)
                {
                    mOutOfData = true;
                    return;
                }
                mPos += end + 3;
                continue;
            }
            if (mPos[1] == '?')
            {
                mPos += 2;
                const auto end = mPos.indexOf(CharPointer_ASCII("?>"));
                if (end < 0)
                {
                    mOutOfData = true;
                    return;
                }
                mPos += end + 2;
                mSkippedInstruction = true;
                continue;
            }
            return;
        }
    }

    void skipName()
    {
        while (isNameChar(*mPos))
            ++mPos;
    }

    /** A start tag with its attributes. */
    Tag readStartTag()
    {
        skipWhitespace();
        if (mOutOfData || *mPos != '<')
            return Tag::none;
        ++mPos;
        if (!isNameChar(*mPos))
        {
            // The reader allows a gap between '<' and the name.
            skipWhitespace();
            if (!isNameChar(*mPos))
                return Tag::none;
        }
        skipName();
        for (;;)
        {
            skipWhitespace();
            const auto c = *mPos;
            if (c == '/' && mPos[1] == '>')
            {
                mPos += 2;
                return Tag::empty;
            }
            if (c == '>')
            {
                ++mPos;
                return Tag::open;
            }
            if (!isNameChar(c))
                return Tag::empty; // an illegal character, or the end: the element gets no children
            skipName();
            skipWhitespace();
            if (mOutOfData)
                return Tag::empty;
            const auto equals = mPos.getAndAdvance();
            if (equals != '=')
                return Tag::empty;
            skipWhitespace();
            const auto quote = *mPos;
            if (quote != '"' && quote != '\'')
                return Tag::empty;
            ++mPos;
            if (!readUntil(quote))
                return Tag::empty;
        }
    }

    /** A quoted value up to and past its closing quote; false when the text ends first. */
    bool readUntil(juce_wchar quote)
    {
        for (;;)
        {
            const auto c = *mPos;
            if (c == 0)
            {
                mOutOfData = true;
                return false;
            }
            if (c == quote)
            {
                ++mPos;
                return true;
            }
            if (c == '&')
            {
                if (!readReference())
                    return false;
                continue;
            }
            ++mPos;
        }
    }

    /** Text between tags, with the comments inside it. */
    void readCharacterData()
    {
        for (;;)
        {
            const auto c = *mPos;
            if (c == '<')
            {
                if (mPos[1] == '!' && mPos[2] == '-' && mPos[3] == '-')
                {
                    mPos += 4;
                    const auto end = mPos.indexOf(CharPointer_ASCII("-->"));
                    if (end < 0)
                    {
                        mOutOfData = true;
                        return;
                    }
                    mPos += end + 3;
                    continue;
                }
                return;
            }
            if (c == 0)
            {
                mOutOfData = true;
                return;
            }
            if (c == '&')
            {
                if (!readReference())
                    return;
                continue;
            }
            ++mPos;
        }
    }

    /** A character reference as writers produce them: "&amp;", "&quot;", "&apos;", "&lt;", "&gt;",
        "&#" and up to 12 digits or "&#x" and up to 8 hexadecimal digits, then ';'. Anything else makes
        the text unsafe: the reader would search ahead for a ';' and read what lies between as an entity
        name, which it returns as text to be parsed again, or step past the end of the text. */
    bool readReference()
    {
        ++mPos;
        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const int length = int(std::strlen(name));
            if (mPos.compareIgnoreCaseUpTo(CharPointer_ASCII(name), length) == 0)
            {
                mPos += length;
                return true;
            }
        }
        if (*mPos == '#')
        {
            ++mPos;
            const bool hex = *mPos == 'x' || *mPos == 'X';
            if (hex)
                ++mPos;
            int digits = 0;
            while (hex ? CharacterFunctions::getHexDigitValue(*mPos) >= 0 : (*mPos >= '0' && *mPos <= '9'))
            {
                ++mPos;
                ++digits;
            }
            if (digits > 0 && digits <= (hex ? 8 : 12) && *mPos == ';')
            {
                ++mPos;
                return true;
            }
        }
        mResult.safe = false;
        return false;
    }

    const String& mText;
    String::CharPointerType mPos;
    int mDepth = 0;
    bool mOutOfData = false;
    bool mSkippedInstruction = false; // the last whitespace skip passed over a processing instruction
    KivXmlNestingGuard::Result mResult;
};

} // namespace

KivXmlNestingGuard::Result KivXmlNestingGuard::scan(const String& text)
{
    return Walker(text).run();
}

} // namespace juce
