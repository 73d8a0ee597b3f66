// The system clipboard behind a seam: the editor copies and pastes plain text through here, and
// tests capture what would be copied instead of touching the desktop's clipboard.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace clipboard
{

/** Puts plain text on the clipboard (the framework's SystemClipboard unless a capture is active).
    Message thread only. */
void copyText(const juce::String& text);

/** The clipboard's plain text (the framework's SystemClipboard unless a capture is active). */
juce::String getText();

/** While it lives, copies go to this object instead of the system clipboard, and reads return the
    last text copied to it. With `passThrough` the copies also reach the system clipboard, for tests
    that read them back through the framework. Captures nest; the innermost one receives. */
class ScopedCapture
{
public:
    explicit ScopedCapture(bool passThrough = false);
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    /** Every text copied while the capture was active, in order. */
    const juce::StringArray& copies() const noexcept { return mCopies; }

private:
    friend void copyText(const juce::String&);
    friend juce::String getText();

    juce::StringArray mCopies;
    bool mPassThrough;
    ScopedCapture* mOuter;
};

} // namespace clipboard
