// KivMetaParameter: the link side of a host parameter, by which one parameter drives others
// (a value source, a switch, or a change handed to the active engine).
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>

class ZYLPublicDSP;

/** A parameter that can drive, or be driven by, other parameters. The links are built once, before
    the host is given the parameters, and are read-only afterwards. */
class KivMetaParameter
{
  public:
    /** How this parameter drives its targets. */
    enum LinkKind : int
    {
        LinkNone = 0,
        LinkValueSource = 1,
        LinkSwitch = 2,
        LinkEngineHandled = 3
    };

    /** The normalised value of a change and the raw value it replaced, kept together. */
    struct LastChange
    {
        float normalisedValue = 0.0f;
        float replacedRawValue = 0.0f;
    };

    /** Hands a change of a parameter of the engine-handled kind to the active engine of an engine
        host. Installed by the engine host's module; while none is installed such changes are
        dropped. */
    using EngineMetaChangeHandler = void (*)(ZYLPublicDSP& engineHost, KivMetaParameter& target,
                                             KivMetaParameter& source);
    static inline std::atomic<EngineMetaChangeHandler> engineMetaChangeHandler{nullptr};

    KivMetaParameter(std::uint32_t metaId, float normalisedDefault) noexcept : mMetaId(metaId)
    {
        storeLastChange({normalisedDefault, normalisedDefault});
    }
    virtual ~KivMetaParameter() = default;

    /** Sets the normalised value 0..1, telling the host when notifyHost is true. */
    virtual void setMetaValue(float normalisedValue, bool notifyHost) = 0;
    /** Reacts to a change of the linked source with the given meta id. */
    virtual void handleMetaChange(std::uint32_t sourceMetaId) = 0;

    /** Enters this parameter into the sources of each of its targets under its meta id. */
    void syncMetaParams()
    {
        for (auto& [id, target] : mTargets)
            target->mSources[mMetaId] = this;
    }

    std::uint32_t getMetaId() const noexcept { return mMetaId; }
    int getLinkKind() const noexcept { return mLinkKind; }
    void setLinkKind(int kind) noexcept { mLinkKind = kind; }
    void addMetaTarget(KivMetaParameter& target) { mTargets[target.mMetaId] = &target; }
    const std::map<std::uint32_t, KivMetaParameter*>& getMetaTargets() const noexcept { return mTargets; }
    const std::map<std::uint32_t, KivMetaParameter*>& getMetaSources() const noexcept { return mSources; }

    /** False while a switch has withdrawn this parameter from the host. */
    bool hasHostControl() const noexcept { return mHostControl.load(); }

    LastChange getLastChange() const noexcept { return std::bit_cast<LastChange>(mLastChange.load()); }

    /** The engine host whose active engine receives engine-handled changes; replaced whenever the
        processor builds a new engine host. */
    void setEngineHost(std::weak_ptr<ZYLPublicDSP> engineHost) noexcept
    {
        mEngineHost = std::move(engineHost);
    }

  protected:
    void storeLastChange(LastChange change) noexcept
    {
        mLastChange.store(std::bit_cast<std::uint64_t>(change));
    }

    std::uint32_t mMetaId = 0;
    int mLinkKind = LinkNone;
    std::map<std::uint32_t, KivMetaParameter*> mTargets;
    std::map<std::uint32_t, KivMetaParameter*> mSources;
    std::atomic<bool> mHostControl{true};
    // Both halves of the last change in one word, so that a reader never sees halves of two changes.
    std::atomic<std::uint64_t> mLastChange{0};
    std::weak_ptr<ZYLPublicDSP> mEngineHost;
};
