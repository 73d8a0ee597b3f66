// The base of every processing engine: block size and rates, change-tracked parameter entries, the
// resetter of its smoothed objects, its metering channel, the host transport, latency, values reported
// to the host, and child engines that follow every transport setting, tick, tock and reset.
#pragma once

#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/engine/ZYLParameterValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct KivDSPParameter;
class KivMetaParameter;
template <typename T> class ZYLAudioBuffer;

/** Engine base. Driven once per block on the audio thread, in this order: transport setters and
    parameter writes, tick(), process(), postProcess(), tock(). */
class ZYLAbstractDSP
{
public:
    /** Numbers chosen by the processor; engines only store, copy and forward them. */
    enum KivChannelType : int32_t
    {
    };
    enum KivFrameRate : int32_t
    {
    };
    enum KivWrapperType : int32_t
    {
    };

    using ValueFunction = std::function<float(unsigned int, float)>;

    /** @param oversampling factor of this engine's rate over the host rate; 0 at the host rate.
        @param rows         numParams parameter definition rows; each entry starts at its row's default.
        @param numMeterIds  meter ids of the engine's own metering channel. */
    ZYLAbstractDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs, unsigned int numOutputs,
                   unsigned int numSidechains, unsigned int oversampling, const KivDSPParameter* rows,
                   unsigned int numParams, unsigned int numHostMeterValues, unsigned int numMeterIds,
                   ValueFunction snapFunction, ValueFunction normaliseFunction);
    virtual ~ZYLAbstractDSP();
    ZYLAbstractDSP(const ZYLAbstractDSP&) = delete;
    ZYLAbstractDSP& operator=(const ZYLAbstractDSP&) = delete;

    virtual void process(ZYLAudioBuffer<double>* input, ZYLAudioBuffer<double>* output,
                         ZYLAudioBuffer<double>* sidechain, unsigned int numFrames, bool flag) noexcept;
    virtual void process(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                         ZYLAudioBuffer<float>* sidechain, unsigned int numFrames, bool flag) noexcept = 0;
    virtual void postProcess(ZYLAudioBuffer<float>* output, unsigned int numFrames) noexcept;

    /** Offers the next process() to hold the single-precision output it writes within +-limit as it
        writes it (limit > 0; 0 offers nothing): each sample as min(max(y, -limit), limit) gives it,
        max and min taking the second operand for equal values and NaN. The engine host offers it
        for blocks in which nothing it applies after the engine changes the output. */
    void offerOutputLimit(float limit) noexcept
    {
        mOutputLimit = limit;
        mOutputHeld = false;
    }
    /** Whether the last process() held every frame and channel it wrote within the offered limit
        (postProcess() leaving them as they are). */
    bool outputHeld() const noexcept { return mOutputHeld; }
    virtual void addAudioBuffer(unsigned int index, ZYLAudioBuffer<float>* buffer);
    /** Lands every smoothed object on its next destination, restarts playback state, resets children. */
    virtual void reset();
    virtual void handleMetaParameterChange(KivMetaParameter* parameter, const KivMetaParameter* source);
    virtual void getInternalState(float* state);
    virtual unsigned int getInternalStateSize();
    /** Start of block: metering-connected record, playback-start detection, children. Never inlined,
        nor are the children's calls inlined into it: the short body runs in every block, and copies
        of it unrolled into each caller would take far more instruction cache than they save. */
    [[gnu::noinline]] virtual void tick();
    /** End of block: clears the change flags of every entry and transport record, then children.
        Never inlined (see tick()). */
    [[gnu::noinline]] virtual void tock();
    virtual void resetOnPlayback();
    /** Works out ahead, on the thread that builds or resets the engine and before its next block,
        what a first block whose entries take these count raw values (by parameter id) would work
        out, as far as the engine keeps such work for a block that asks for it again; a block at
        other values does the work itself. Allocates. The base does nothing. */
    virtual void prepareForValues(const float* values, unsigned int count);
    virtual unsigned int parameterCount() = 0;

    // Transport: each stores its value and forwards it to every child in list order.
    void setBeatAndTempo(double beat, double tempo);
    void setIsPlaying(bool playing);
    void setTime(double seconds);
    void setChannelTypes(const std::vector<KivChannelType>& types);
    void setFrameRate(KivFrameRate rate);
    void setWrapperType(KivWrapperType type);
    /** Non-realtime processing (a host's export): random choices that would otherwise follow the
        system's random device repeat from fixed seeds. Stores the flag and forwards it to every child.
        Audio thread. */
    void setNonRealtime(bool nonRealtime) noexcept;
    bool isNonRealtime() const noexcept { return mNonRealtime; }

    /** Own latency plus the children's, in samples at this engine's rate. */
    unsigned int getLatencyInSamps() const;

    /** Writes entry id (ignored past the last entry). Inline: the processor writes every entry in
        every block. */
    void setParameter(unsigned int id, float value) noexcept
    {
        if (id >= mParams.size())
            return;
        auto& entry = mParams[id];
        entry.set(value);
        mAnyParameterChanged = mAnyParameterChanged || entry.changed;
    }
    /** Whether any entry's changed flag may be raised: a block in which none is has nothing to take
        up, and tock() has no flags to clear. */
    bool anyParameterChanged() const noexcept { return mAnyParameterChanged; }
    /** Takes every entry's value, previous value and flags from another engine of the same table. */
    void copyParametersFrom(const ZYLAbstractDSP& other) noexcept;
    /** Raises changed on every entry, so that the next block takes every value up again. */
    void markAllParametersChanged() noexcept;
    /** Takes frame rate, beat, tempo, tempo-changed, playing record, time, channel types, wrapper kind
        and the metering-connected record from another engine. Allocates (channel types). */
    void copyTransportFrom(const ZYLAbstractDSP& other);

    void addChild(std::shared_ptr<ZYLAbstractDSP> child);

    unsigned int getBlockSize() const noexcept { return mBlockSize; }
    double getSampleRate() const noexcept { return mSampleRate; }
    unsigned int getNumInputs() const noexcept { return mNumInputs; }
    unsigned int getNumOutputs() const noexcept { return mNumOutputs; }
    unsigned int getNumSidechains() const noexcept { return mNumSidechains; }
    unsigned int getOversampling() const noexcept { return mOversampling; }
    unsigned int getBaseBlockSize() const noexcept { return mBaseBlockSize; }
    double getBaseSampleRate() const noexcept { return mBaseSampleRate; }
    bool isOversampled() const noexcept { return mIsOversampled; }
    unsigned int getNumParams() const noexcept { return mNumParams; }
    const std::vector<ZYLParameterValue<float>>& getParams() const noexcept { return mParams; }
    const ZYLParameterValue<bool>& getIsPlaying() const noexcept { return mIsPlaying; }
    const ZYLParameterValue<bool>& getMeteringConnected() const noexcept { return mMeteringConnected; }
    double getBeat() const noexcept { return mBeat; }
    double getTempo() const noexcept { return mTempo; }
    bool getTempoChanged() const noexcept { return mTempoChanged; }
    double getTime() const noexcept { return mTime; }
    KivFrameRate getFrameRate() const noexcept { return mFrameRate; }
    KivWrapperType getWrapperType() const noexcept { return mWrapperType; }
    const std::vector<KivChannelType>& getChannelTypes() const noexcept { return mChannelTypes; }
    const std::vector<float>& getHostMeterValues() const noexcept { return mHostMeterValues; }
    const std::shared_ptr<MeterMessaging>& getMeterMessaging() const noexcept { return mMeterMessaging; }
    ZYLResetter& getResetter() noexcept { return mResetter; }
    const std::vector<std::shared_ptr<ZYLAbstractDSP>>& getChildren() const noexcept { return mChildren; }

protected:
    /** The first call stores the engine's own latency; later calls are ignored. */
    void setLatency(unsigned int samples) noexcept;
    /** Clears every entry's flags and lowers mAnyParameterChanged (tock() after a block with changes). */
    [[gnu::noinline]] void clearParameterFlags() noexcept;

    unsigned int mBlockSize;
    double mSampleRate;
    unsigned int mNumInputs;
    unsigned int mNumOutputs;
    unsigned int mNumSidechains;
    unsigned int mOversampling;
    unsigned int mBaseBlockSize;
    double mBaseSampleRate;
    unsigned int mNumParams;
    ValueFunction mSnapFunction;
    ValueFunction mNormaliseFunction;
    std::vector<ZYLParameterValue<float>> mParams;
    /** Raised with every entry's changed flag (construction, a write that changes a value, copies and
        markAllParametersChanged()), lowered by tock() once every flag is cleared. Entries change only
        through those, so while it is low every entry's flags are clear. */
    bool mAnyParameterChanged = true;
    ZYLResetter mResetter;
    std::vector<float> mHostMeterValues;
    std::shared_ptr<MeterMessaging> mMeterMessaging;
    bool mIsOversampled;
    unsigned int mLatency = 0;
    bool mLatencySet = false;
    double mBeat = 0.0;
    double mTempo = 0.0;
    bool mTempoChanged = true;
    ZYLParameterValue<bool> mIsPlaying{false};
    double mTime = 0.0;
    KivFrameRate mFrameRate{};
    std::vector<KivChannelType> mChannelTypes;
    KivWrapperType mWrapperType{};
    ZYLParameterValue<bool> mMeteringConnected{false};
    std::vector<std::shared_ptr<ZYLAbstractDSP>> mChildren;
    bool mNonRealtime = false;
    /** The limit offered by offerOutputLimit(), 0 for none; process() sets mOutputHeld when it held
        its output within it. */
    float mOutputLimit = 0.0f;
    bool mOutputHeld = false;
};
