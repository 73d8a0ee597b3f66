// The processor's life cycle around the engine host: preparing (keep or rebuild), reset, latency and the
// parameter rules that depend on the channel layout.
#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivEditorMessages.h"
#include "core/processor/KivFrameworkTypes.h"
#include "dsp/engine/ZYLPublicDSP.h"
#include "dsp/vector/vZYLControl.h"
#include "platform/NeverDestroyed.h"

#include <exception>
#include <unordered_set>

namespace juce
{

String KivAudioProcessor::getStartupError()
{
    // The vector library picks its kernel set at load without throwing; a processor it cannot serve
    // (no SSE4.1) is reported here once, and the plug-in then leaves audio untouched instead of
    // ending the host.
    const auto initialise = []
    {
        try
        {
            vZYL_vInit();
            return String();
        }
        catch (const std::exception& e)
        {
            return String(e.what());
        }
    };
    // Never destroyed: the host may still prepare the plug-in while the exit handlers run.
    static const NeverDestroyed<String> error{initialise()};
    return error.get();
}

void KivAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (getStartupError().isNotEmpty())
        return;
    // The engine host may be reset or replaced: the next block sends every value.
    mSent.valid = false;

    // A host that announces no block size still gets an engine host that can take one frame at a time;
    // longer blocks are then sliced.
    const auto blockSize = unsigned(jmax(1, maximumExpectedSamplesPerBlock));
    const auto numIn = unsigned(jmax(0, getMainBusNumInputChannels()));
    const auto numOut = unsigned(jmax(0, getMainBusNumOutputChannels()));

    if (mEngineHost != nullptr && mEngineHost->getBlockSize() >= blockSize &&
        mEngineHost->getSampleRate() == sampleRate && mEngineHost->getNumInputs() == numIn &&
        mEngineHost->getNumOutputs() == numOut)
    {
        mEngineHost->reset();
        return;
    }

    // A rate the engines do not serve, or memory running out: like a processor without its kernel
    // set, the plug-in then leaves audio untouched, with no latency, instead of ending the host.
    const auto leaveAudioUntouched = [this]
    {
        mEngineHost.reset();
        mInputBuffer.reset();
        mOutputBuffer.reset();
        for (auto* parameter : mParameters)
            parameter->setEngineHost({});
        setLatencySamples(0);
    };
    // Checked before anything is built: what the engines allocate grows with the rate, and a host
    // may name any (2^31 Hz would take more memory than the machine has).
    if (!ZYLPublicDSP::servesRate(sampleRate))
    {
        leaveAudioUntouched();
        return;
    }
    const bool hq = getKivParameter(ZYLPublicDSP::hqModeId).getValue() == 1.0f;
    try
    {
        mEngineHost = std::make_shared<ZYLPublicDSP>(blockSize, sampleRate, numIn, numOut, 0u, hq);
    }
    catch (const std::exception&)
    {
        leaveAudioUntouched();
        return;
    }
    for (auto* parameter : mParameters)
        parameter->setEngineHost(mEngineHost);
    if (const auto seed = KivThreadStalls::seedFromEnvironment())
        mEngineHost->setWorkDelay(KivThreadStalls::makeWorkThreadDelay(*seed));

    updateAudioSettings(false);
    mEngineHost->mEngineSignal.connectWithArgs(&KivAudioProcessor::updateAudioSettings, this, false);
    latencyChanged();
    mEngineHost->mLatencySignal.connectWithArgs(&KivAudioProcessor::latencyChanged, this);
    mEngineHost->mLatencySignal.connectWithArgs(&KivAudioProcessor::updateAudioSettings, this, false);

    std::vector<ZYLAbstractDSP::KivChannelType> channelTypes;
    if (const auto* input = getBus(true, 0))
        for (const auto type : input->getCurrentLayout().getChannelTypes())
            channelTypes.push_back(KivFrameworkTypes::channelTypeFor(type));
    mEngineHost->setChannelTypes(channelTypes);
    mEngineHost->getActive()->setWrapperType(KivFrameworkTypes::wrapperTypeFor(wrapperType));

    mInputBuffer = std::make_unique<ZYLAudioBuffer<float>>(numIn, blockSize);
    mOutputBuffer = std::make_unique<ZYLAudioBuffer<float>>(numOut, blockSize);

    applyChannelLayoutRules(numIn, numOut);

    mEditorFifo.post([this](KivAudioProcessorEditor*) { mEngineCreated(); });
    mProcessorFifo.processAll(this);
    mProcessorFifo2.processAll(this);
}

void KivAudioProcessor::applyChannelLayoutRules(unsigned int numIn, unsigned int numOut)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& record = Ki_Parameters[id];
        auto& parameter = *mParameters[id];
        if (const auto outer = record.valueByChannelLayout.find(numIn);
            outer != record.valueByChannelLayout.end())
        {
            if (const auto inner = outer->second.find(numOut); inner != outer->second.end())
            {
                parameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(id, inner->second));
                parameter.setSettable(false);
            }
        }

        std::unordered_set<float> disallowed;
        for (const auto& [value, layouts] : record.valueMapsByChannelLayout)
        {
            bool listed = false;
            for (const auto& [in, out] : layouts)
                listed = listed || (in == numIn && out == numOut);
            if (!listed)
                disallowed.insert(float(value));
        }
        parameter.setDisallowedValues(std::move(disallowed));
    }
}

void KivAudioProcessor::reset()
{
    if (mEngineHost != nullptr)
    {
        takeSnapshot();
        // The host's reset never switches the plug-in on or off.
        mCurrentValues[ZYLPublicDSP::masterOnOffId].reset();
        mPreviousValues[ZYLPublicDSP::masterOnOffId].reset();
        mEngineHost->setNonRealtime(isNonRealtime());
        sendSnapshot();
        mSent.valid = false;
        mEngineHost->reset();
    }

    if (mEditorGLFifo.isReceiverAttached())
        mEditorGLFifo.post(
            [](KivAudioProcessorEditor* editor)
            {
                if (const auto handler = KivEditorMessages::reset.load();
                    handler != nullptr && editor != nullptr)
                    handler(*editor);
            });
}

void KivAudioProcessor::latencyChanged()
{
    if (mEngineHost == nullptr)
        return;
    // The framework tells its listeners (and through them the host) only when the figure changed.
    setLatencySamples(int(mEngineHost->getEffectiveLatency()));
}

} // namespace juce
