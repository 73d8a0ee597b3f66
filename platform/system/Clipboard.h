// The system clipboard's plain text (the macOS general pasteboard's string type here is the X
// clipboard, through the framework), behind a seam that tests replace so that they never touch the
// desktop's clipboard.
#pragma once

#include <juce_core/juce_core.h>

namespace clipboard
{

/** Plain-text get and set. The default reaches juce::SystemClipboard. Message thread. */
class Backend
{
  public:
    virtual ~Backend() = default;
    virtual void setText(const juce::String& text) = 0;
    virtual juce::String getText() = 0;
};

/** Gives the clipboard text as its only content. */
void setText(const juce::String& text);
/** The clipboard's text; empty when it holds none. */
juce::String getText();

/** Routes both calls to backend from now on; null returns to the system clipboard. The backend must
    outlive its installation. */
void setBackend(Backend* backend) noexcept;

/** A clipboard held in memory, for tests: install it for its lifetime. */
class MemoryBackend : public Backend
{
  public:
    MemoryBackend() { setBackend(this); }
    ~MemoryBackend() override { setBackend(nullptr); }
    MemoryBackend(const MemoryBackend&) = delete;
    MemoryBackend& operator=(const MemoryBackend&) = delete;

    void setText(const juce::String& newText) override
    {
        text = newText;
        ++writes;
    }
    juce::String getText() override { return text; }

    juce::String text;
    int writes = 0;
};

} // namespace clipboard
