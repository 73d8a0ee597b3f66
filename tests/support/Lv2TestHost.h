// A minimal LV2 host of the tests' own, for what the framework's LV2 hosting cannot do: it loads the
// built bundle's library with dlopen, maps URIDs, gives the plug-in the features it requires, and lets
// a test activate and deactivate it, send patch messages on its control input, read the patch:Set
// messages on its control output, save and restore its state, and count what the plug-in's run
// allocates and frees.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quandrel::test
{

class Lv2TestHost
{
  public:
    /** A patch:Set from the plug-in: the property's URI and the value. */
    struct Report
    {
        std::string property;
        float value = 0.0f;
    };
    /** One property of a saved state. */
    struct StateValue
    {
        std::string type;
        std::vector<char> bytes;
        std::uint32_t flags = 0;
    };
    using State = std::map<std::string, StateValue>;
    /** Calls of the C allocation functions (operator new included) and frees of a block made on the
        calling thread inside the plug-in's run. */
    struct RunCounts
    {
        long allocations = 0;
        long frees = 0;
    };

    static constexpr std::uint32_t maxBlock = 512;

    /** Instantiates the plug-in of the built LV2 bundle at the rate and connects every port; ok()
        says whether that worked. The instance starts deactivated. */
    explicit Lv2TestHost(double sampleRate = 48000.0);
    ~Lv2TestHost();
    Lv2TestHost(const Lv2TestHost&) = delete;
    Lv2TestHost& operator=(const Lv2TestHost&) = delete;

    bool ok() const noexcept { return mInstance != nullptr; }
    const std::string& pluginUri() const noexcept { return mPluginUri; }
    /** The URI of parameter index as the bundle's Turtle names it. */
    std::string parameterUri(int index) const;

    void activate();
    void deactivate();
    /** The value of the designated free-wheeling port: offline processing when true. */
    void setFreeWheeling(bool offline) noexcept { mFreeWheeling = offline ? 1.0f : 0.0f; }

    /** Messages for the next run: patch:Get for every property (empty) or one, patch:Set of a value. */
    void sendGet(const std::string& property = {});
    void sendSet(const std::string& property, float value);

    /** Runs one block of at most maxBlock frames (stereo; the input is silence when left null) and
        returns the patch:Set messages the plug-in wrote. */
    std::vector<Report> run(std::uint32_t frames, const float* left = nullptr, const float* right = nullptr);
    /** What the plug-in's run calls allocated and freed since the host was made or the counts were
        cleared. Counted only in a binary whose C allocation functions count (not under a sanitizer). */
    const RunCounts& runCounts() const noexcept { return mRunCounts; }
    void clearRunCounts() noexcept { mRunCounts = {}; }
    /** The value of the plug-in's latency output port after the last run, in frames. */
    float latency() const noexcept { return mLatency; }
    const float* outputLeft() const noexcept { return mAudioOut[0].data(); }
    const float* outputRight() const noexcept { return mAudioOut[1].data(); }

    State saveState();
    bool restoreState(const State& state);

    LV2_URID map(const std::string& uri);
    std::string unmap(LV2_URID urid);

  private:
    struct Message
    {
        LV2_URID kind;
        std::string property;
        float value;
    };

    std::uint32_t portIndex(const std::string& dspTurtle, const std::string& symbol) const;

    std::mutex mMapLock;
    std::map<std::string, LV2_URID> mUrids;
    std::vector<std::string> mUris;
    LV2_URID_Map mMap{this, nullptr};
    LV2_URID_Unmap mUnmap{this, nullptr};
    std::int32_t mMaxBlock = maxBlock;
    std::int32_t mSequenceSize = 65536;
    std::vector<LV2_Options_Option> mOptions;
    std::vector<LV2_Feature> mFeatureList;
    std::vector<const LV2_Feature*> mFeatures;

    std::string mPluginUri;
    const LV2_Descriptor* mDescriptor = nullptr;
    LV2_Handle mInstance = nullptr;
    const LV2_State_Interface* mState = nullptr;
    bool mActive = false;

    std::vector<float> mAudioIn[2], mAudioOut[2];
    std::vector<std::uint64_t> mControlIn, mControlOut; // 8-byte aligned atom buffers
    float mLatency = 0.0f, mFreeWheeling = 0.0f, mEnabled = 1.0f;
    LV2_Atom_Forge mForge;
    std::vector<Message> mPending;
    RunCounts mRunCounts;
};

} // namespace quandrel::test
