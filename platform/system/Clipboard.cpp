// The clipboard seam.
#include "platform/system/Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace clipboard
{
namespace
{
ScopedCapture* activeCapture = nullptr;
}

ScopedCapture::ScopedCapture(bool passThrough) : mPassThrough(passThrough), mOuter(activeCapture)
{
    activeCapture = this;
}

ScopedCapture::~ScopedCapture()
{
    activeCapture = mOuter;
}

void copyText(const juce::String& text)
{
    if (activeCapture != nullptr)
    {
        activeCapture->mCopies.add(text);
        if (!activeCapture->mPassThrough)
            return;
    }
    juce::SystemClipboard::copyTextToClipboard(text);
}

juce::String getText()
{
    if (activeCapture != nullptr && !activeCapture->mPassThrough)
        return activeCapture->mCopies.isEmpty() ? juce::String() : activeCapture->mCopies.strings.getLast();
    return juce::SystemClipboard::getTextFromClipboard();
}

} // namespace clipboard
