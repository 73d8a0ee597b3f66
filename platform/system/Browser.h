// Opening a web address in the user's default browser (xdg-open here), behind a seam that tests
// replace so that they never launch a browser.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace browser
{

/** Opens one address. The default starts xdg-open. Message thread. */
class Backend
{
  public:
    virtual ~Backend() = default;
    /** Whether the browser was asked to open the address. */
    virtual bool open(const juce::String& address) = 0;
};

/** Asks the browser to open the address. An empty address, or one that starts with "-" (which the
    launcher would read as an option), opens nothing. The default backend runs xdg-open with the
    address as its only argument, without a shell, and does not wait for the browser. Returns
    whether a browser was asked. */
bool open(const juce::String& address);

/** Routes open to backend from now on; null returns to xdg-open. The backend must outlive its
    installation. */
void setBackend(Backend* backend) noexcept;

/** Starts program (found on PATH when it has no "/") with the arguments, detached: it is not a
    child of this process once the call returns, so nothing is left to reap. false when it could
    not be started. */
bool launchDetached(const juce::String& program, const juce::StringArray& arguments);

/** Records the addresses instead of opening them, for tests: install it for its lifetime. */
class RecordingBackend : public Backend
{
  public:
    RecordingBackend() { setBackend(this); }
    ~RecordingBackend() override { setBackend(nullptr); }
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    bool open(const juce::String& address) override
    {
        opened.push_back(address);
        return true;
    }

    std::vector<juce::String> opened;
};

} // namespace browser
