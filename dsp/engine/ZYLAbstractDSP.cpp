// Engine base: construction from the parameter rows, transport forwarding, tick, tock and reset.
#include "dsp/engine/ZYLAbstractDSP.h"

#include "core/parameters/KivDSPParameter.h"

#include <algorithm>

// The base values divide the engine's own by the factor: 2048 frames at 192000 Hz with a factor of
// 4 give 512 frames at 48000 Hz. The block size is an integer division, so a remainder is dropped.
// A factor of 0 skips the division and leaves both values equal to the engine's; a factor of 1
// leaves them equal as well, yet still counts as oversampled.
ZYLAbstractDSP::ZYLAbstractDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs,
                               unsigned int numOutputs, unsigned int numSidechains, unsigned int oversampling,
                               const KivDSPParameter* rows, unsigned int numParams, unsigned int numHostMeterValues,
                               unsigned int numMeterIds, ValueFunction snapFunction, ValueFunction normaliseFunction)
    : mBlockSize(blockSize), mSampleRate(sampleRate), mNumInputs(numInputs), mNumOutputs(numOutputs),
      mNumSidechains(numSidechains), mOversampling(oversampling),
      mBaseBlockSize(oversampling != 0 ? blockSize / oversampling : blockSize),
      mBaseSampleRate(oversampling != 0 ? sampleRate / oversampling : sampleRate), mNumParams(numParams),
      mSnapFunction(std::move(snapFunction)), mNormaliseFunction(std::move(normaliseFunction)),
      mHostMeterValues(numHostMeterValues, 0.0f), mMeterMessaging(std::make_shared<MeterMessaging>(numMeterIds)),
      mIsOversampled(oversampling != 0)
{
    mParams.reserve(numParams);
    // Without a table, each entry starts at 0. With one, rows must hold at least numParams
    // entries, as nothing else bounds the read.
    for (unsigned int i = 0; i < numParams; ++i)
        mParams.emplace_back(rows != nullptr ? rows[i].defaultValue : 0.0f, true);
}

ZYLAbstractDSP::~ZYLAbstractDSP() = default;

void ZYLAbstractDSP::process(ZYLAudioBuffer<double>*, ZYLAudioBuffer<double>*, ZYLAudioBuffer<double>*, unsigned int,
                             bool) noexcept
{
}

void ZYLAbstractDSP::postProcess(ZYLAudioBuffer<float>*, unsigned int) noexcept {}
void ZYLAbstractDSP::addAudioBuffer(unsigned int, ZYLAudioBuffer<float>*) {}
void ZYLAbstractDSP::handleMetaParameterChange(KivMetaParameter*, const KivMetaParameter*) {}
void ZYLAbstractDSP::getInternalState(float*) {}
unsigned int ZYLAbstractDSP::getInternalStateSize() { return 0; }
void ZYLAbstractDSP::resetOnPlayback() {}

// The engine's own smoothed objects and playback state are reset before the children's. Parameter
// entries, transport values and latency stay as they are.
void ZYLAbstractDSP::reset()
{
    mResetter.reset();
    resetOnPlayback();
    for (const auto& child : mChildren)
        child->reset();
}

void ZYLAbstractDSP::tick()
{
    const bool connected = mMeterMessaging != nullptr && mMeterMessaging->isConnected();
    mMeteringConnected.set(connected);
    // Both tests are needed: changed alone would also fire on a stop, and value alone would
    // restart in every block while playing. It relies on tock() clearing the flag at the end of
    // the block.
    if (mIsPlaying.changed && mIsPlaying.value)
        resetOnPlayback();
    for (const auto& child : mChildren)
        child->tick();
}

void ZYLAbstractDSP::clearParameterFlags() noexcept
{
    for (auto& entry : mParams)
        entry.clearFlags();
    mAnyParameterChanged = false;
}

// The entry loop is skipped when no write raised a flag, while the two transport records are
// cleared every time. mTempoChanged is not touched here, since setBeatAndTempo() works it out
// afresh on each call.
void ZYLAbstractDSP::tock()
{
    if (mAnyParameterChanged)
        clearParameterFlags();
    mIsPlaying.clearFlags();
    mMeteringConnected.clearFlags();
    for (const auto& child : mChildren)
        child->tock();
}

void ZYLAbstractDSP::setBeatAndTempo(double beat, double tempo)
{
    // Must run before mTempo is overwritten, or it would compare the tempo with itself. The
    // comparison is exact: 120 after 120 gives false, 120.01 after 120 gives true.
    mTempoChanged = tempo != mTempo;
    mBeat = beat;
    mTempo = tempo;
    for (const auto& child : mChildren)
        child->setBeatAndTempo(beat, tempo);
}

void ZYLAbstractDSP::setIsPlaying(bool playing)
{
    mIsPlaying.set(playing);
    for (const auto& child : mChildren)
        child->setIsPlaying(playing);
}

void ZYLAbstractDSP::setTime(double seconds)
{
    mTime = seconds;
    for (const auto& child : mChildren)
        child->setTime(seconds);
}

void ZYLAbstractDSP::setChannelTypes(const std::vector<KivChannelType>& types)
{
    mChannelTypes = types;
    for (const auto& child : mChildren)
        child->setChannelTypes(types);
}

void ZYLAbstractDSP::setFrameRate(KivFrameRate rate)
{
    mFrameRate = rate;
    for (const auto& child : mChildren)
        child->setFrameRate(rate);
}

void ZYLAbstractDSP::setWrapperType(KivWrapperType type)
{
    mWrapperType = type;
    for (const auto& child : mChildren)
        child->setWrapperType(type);
}

void ZYLAbstractDSP::setNonRealtime(bool nonRealtime) noexcept
{
    mNonRealtime = nonRealtime;
    for (const auto& child : mChildren)
        child->setNonRealtime(nonRealtime);
}

// Recurses through the whole tree: an own latency of 32 with children reporting 10 and 5 gives 47.
// Counts are added without conversion, so a child's must already be in samples at this engine's
// rate.
unsigned int ZYLAbstractDSP::getLatencyInSamps() const
{
    unsigned int total = mLatency;
    for (const auto& child : mChildren)
        total += child->getLatencyInSamps();
    return total;
}

void ZYLAbstractDSP::setLatency(unsigned int samples) noexcept
{
    // A separate flag marks the first call, so a latency of 0 also counts as set and blocks later
    // values.
    if (mLatencySet)
        return;
    mLatency = samples;
    mLatencySet = true;
}

void ZYLAbstractDSP::prepareForValues(const float*, unsigned int) {}

void ZYLAbstractDSP::copyParametersFrom(const ZYLAbstractDSP& other) noexcept
{
    // Tables of different sizes copy only their common leading entries; any further entries here
    // keep their values.
    const size_t n = std::min(mParams.size(), other.mParams.size());
    std::copy_n(other.mParams.begin(), n, mParams.begin());
    // Raised without looking at the copied flags, because any of them may be set and tock() clears
    // entries only while this is true.
    mAnyParameterChanged = true;
}

// Values stay as they are; only the flags are raised, and tock() lowers them again at the end of
// the next block.
void ZYLAbstractDSP::markAllParametersChanged() noexcept
{
    for (auto& entry : mParams)
        entry.changed = true;
    mAnyParameterChanged = true;
}

// Assigns the records directly instead of calling the setters, so the changed flags arrive as the
// other engine holds them and nothing is forwarded to children.
void ZYLAbstractDSP::copyTransportFrom(const ZYLAbstractDSP& other)
{
    mFrameRate = other.mFrameRate;
    mBeat = other.mBeat;
    mTempo = other.mTempo;
    mTempoChanged = other.mTempoChanged;
    mIsPlaying = other.mIsPlaying;
    mTime = other.mTime;
    mChannelTypes = other.mChannelTypes;
    mWrapperType = other.mWrapperType;
    mMeteringConnected = other.mMeteringConnected;
}

// Null is dropped here so that the loops over mChildren can call through each pointer untested. A
// new child receives no transport values until the next setter call, and the order of adding is
// the order in which children are called.
void ZYLAbstractDSP::addChild(std::shared_ptr<ZYLAbstractDSP> child)
{
    if (child != nullptr)
        mChildren.push_back(std::move(child));
}
