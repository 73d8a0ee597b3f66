// The "PluginState" element that the processor keeps for its whole life: current preset, advanced pane,
// creating version and the lock states of the parameters.
#pragma once

#include "core/parameters/KivDSPParameter.h"
#include "core/signals/KivSignals.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <mutex>

namespace juce
{

/** Owns the "PluginState" element. Message-thread code (editor, menus, preset controller) and the
    host's state calls, which may arrive on another thread, reach the element only through these
    operations, each of which holds the element's lock; nobody gets a reference to the element itself. */
class KivPluginState : public KivSignals::Trackable
{
public:
    using LockStates = std::array<bool, ZYL0717ParameterCount>;

    static const char* const tagName;
    static const char* const currentVersion;
    /** The version assumed for states saved before the version was written. */
    static const char* const versionWhenMissing;
    /** The longest lock-state text read, in bytes (57 entries take under 1 KB); longer text reads as
        no locks, and a state carrying it is refused. */
    static constexpr int maximumLockStateBytes = 16384;

    struct Attributes
    {
        static const Identifier& lastPresetRecorded;
        static const Identifier& advancedPaneIsOpen;
        static const Identifier& instantiationVersion;
        static const Identifier& parameterLockStates;
    };

    /** A new instance's element: no preset, pane closed, the current version, nothing locked. */
    KivPluginState();
    ~KivPluginState() override;

    /** Slot for the preset controller's announcement of the preset it made current. */
    void setLastPresetRecorded(const String& uuid);
    String getLastPresetRecorded() const;

    void setAdvancedPaneOpen(bool open);
    /** A missing attribute reads as closed. */
    bool isAdvancedPaneOpen() const;

    String getInstantiationVersion() const;

    void setParameterLockStates(LockStates locks);
    /** Reads the lock states; a broken text gives no lock, or the locks read before the first bad entry. */
    LockStates getParameterLockStates() const;

    /** Any attribute, for code that keeps its own entries in the element. */
    void setAttribute(const Identifier& name, const String& value);
    String getAttribute(const Identifier& name, const String& defaultValue = {}) const;

    /** A deep copy of the element, taken under the lock. */
    std::unique_ptr<XmlElement> createCopy() const;
    /** Makes the element an exact copy of another (tag, attributes, children). */
    void replaceWith(const XmlElement& source);

private:
    mutable std::mutex mLock;
    XmlElement mElement;
};

} // namespace juce
