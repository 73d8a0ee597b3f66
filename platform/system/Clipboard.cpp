// The clipboard seam: the installed backend, else the framework's system clipboard.
#include "platform/system/Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace clipboard
{
namespace
{
std::atomic<Backend*> installed{nullptr};
} // namespace

void setText(const juce::String& text)
{
    if (auto* backend = installed.load())
        backend->setText(text);
    else
        juce::SystemClipboard::copyTextToClipboard(text);
}

juce::String getText()
{
    if (auto* backend = installed.load())
        return backend->getText();
    return juce::SystemClipboard::getTextFromClipboard();
}

void setBackend(Backend* backend) noexcept
{
    installed = backend;
}

} // namespace clipboard
