// The processor's construction, names, accepted layouts, state calls, preset controller and the
// favourite preset's defaults.
#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivBusLayouts.h"
#include "core/state/KivStateSerializer.h"
#include "core/tables/KiInterfaceTables.h"
#include "dsp/engine/ZYLPublicDSP.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/graphics/KiDrawingJSON.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetProcessorHost.h"

namespace juce
{

namespace
{
// Construction runs in a fixed order: preset host and controller first, then one parameter per id
// with its default, then the links between parameters, then the optional extras. Later traffic
// runs through two preset signals: one records the last preset in mPluginState, which the state
// calls save and load, and the other recomputes each parameter's default. Favourite values are
// read through mAttachedPresets, while mPresetController holds the controller made during
// construction, until another one is attached. Parameters are indexed by id throughout, so table
// rows, mParameters and preset values line up.
AudioProcessorParameter::Category meterCategory(std::int32_t meterKind)
{
    switch (meterKind)
    {
    case 0:
        return AudioProcessorParameter::inputMeter;
    case 1:
        return AudioProcessorParameter::outputMeter;
    case 2:
        return AudioProcessorParameter::compressorLimiterGainReductionMeter;
    case 3:
        return AudioProcessorParameter::expanderGateGainReductionMeter;
    case 4:
        return AudioProcessorParameter::analysisMeter;
    default:
        return AudioProcessorParameter::otherMeter;
    }
}
} // namespace

KivAudioProcessor::KivAudioProcessor() : KivAudioProcessor(KivPresetLocations::standard()) {}

KivAudioProcessor::KivAudioProcessor(const KivPresetLocations& presetLocations)
    : AudioProcessor(BusesProperties()
                         .withInput("Input", AudioChannelSet::stereo(), true)
                         .withOutput("Output", AudioChannelSet::stereo(), true))
{
    // The preset controller reads its files before any parameter exists, so its first dirty scan finds
    // none; the favourite it chose then gives the parameters their start values.
    mPresetHost = std::make_unique<KivPresetProcessorHost>(*this);
    mPresetController = KivPresetProcessorHost::createController(*this, *mPresetHost, presetLocations);

    // The host sees each parameter under its id in decimal, in id order, starting at the favourite
    // preset's value where it holds one.
    const auto favourite = favouritePresetValues();
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        // addParameter passes ownership to the AudioProcessor base, so the raw pointers kept in
        // the two arrays must not be deleted here.
        auto* parameter = new KivAudioParameter(id, favouriteDefault(id, favourite));
        mParameters[id] = parameter;
        mParameterUIs[id] = parameter;
        addParameter(parameter);
    }

    // Links between parameters, in three passes over the records.
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        // Targets may have higher ids than the record naming them, so linking starts only once all
        // parameters exist. A target id out of range makes at() throw.
        const auto& record = Ki_Parameters[id];
        auto& parameter = *mParameters[id];
        if (!record.metaTargetsByValue.empty())
        {
            parameter.setLinkKind(KivMetaParameter::LinkSwitch);
            for (const auto& [value, targets] : record.metaTargetsByValue)
                for (const auto target : targets)
                    parameter.addMetaTarget(*mParameters.at(target));
        }
        else if (record.metaPartner)
        {
            // The kind is set on this parameter but the targets go to its partner: if record 5
            // names partner 9 with target 6, parameter 5 becomes LinkValueSource and parameter 9
            // gains 6 as a target.
            parameter.setLinkKind(KivMetaParameter::LinkValueSource);
            auto& partner = *mParameters.at(record.metaPartner.get());
            for (const auto target : record.metaPartnerTargets)
                partner.addMetaTarget(*mParameters.at(target));
        }
    }
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& record = Ki_Parameters[id];
        if (record.metaTargets.empty())
            continue;
        // This pass runs second, so a record that also matched above ends with LinkEngineHandled
        // as the last kind set, and its targets are added to the earlier ones.
        mParameters[id]->setLinkKind(KivMetaParameter::LinkEngineHandled);
        for (const auto target : record.metaTargets)
            mParameters[id]->addMetaTarget(*mParameters.at(std::uint32_t(target)));
    }
    // A partner can gain targets from a record with a higher id, so syncing waits until both
    // passes are done.
    for (auto* parameter : mParameters)
        parameter->syncMetaParams();
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        mAnySendsPrevious = mAnySendsPrevious || Ki_Parameters[id].sendsPreviousValue == 1;

    if (const auto seed = KivThreadStalls::seedFromEnvironment())
        mThreadStalls = std::make_unique<KivThreadStalls>(*seed);

    // Only the AAX host shows meters as parameters; every other host sees exactly the 57.
    if (wrapperType == wrapperType_AAX)
    {
        // Meter ids continue after the parameter ids: with 57 parameters the first meter is "57"
        // and the next "58". Adding them last keeps each real parameter's host index equal to its
        // id.
        for (std::size_t i = 0; i < Ki_HostMeters.size(); ++i)
        {
            const auto& row = Ki_HostMeters[i];
            auto* meter = new AudioParameterFloat(
                ParameterID(String(ZYL0717ParameterCount + i)), String::fromUTF8(row.name),
                NormalisableRange<float>(0.0f, 1.0f), 0.0f,
                AudioParameterFloatAttributes().withCategory(meterCategory(row.meterKind)));
            mHostMeterParameters.push_back(meter);
            addParameter(meter);
        }
    }
}

KivAudioProcessor::~KivAudioProcessor()
{
    mCPUUsage.reset();
    // Both pointers may share one controller, so it can outlive the first reset. Releasing them in
    // the body lets them go while mPresetHost and the parameters still exist.
    mPresetController.reset();
    mAttachedPresets.reset();
}

AudioProcessorEditor* KivAudioProcessor::createEditor()
{
    return new KivAudioProcessorEditor(*this);
}

void KivAudioProcessor::initDrawingJSON()
{
    // The first caller creates the pointer and concurrent callers wait for it.
    // SharedResourcePointer gives all processors in the process one common KiDrawingJSON.
    std::call_once(mDrawingJSONOnce,
                   [this] { mDrawingJSON = std::make_unique<SharedResourcePointer<KiDrawingJSON>>(); });
}

const String KivAudioProcessor::getName() const
{
    return "Quandrel";
}

StringArray KivAudioProcessor::getAlternateDisplayNames() const
{
    StringArray names;
    for (const auto* name : Ki_PluginSortedNames)
        names.add(String::fromUTF8(name));
    return names;
}

bool KivAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Only the main input and output sets are passed on, and wrapperType lets the answer depend on
    // the plugin format.
    return KivBusLayouts::isSupported(layouts.getMainInputChannelSet(), layouts.getMainOutputChannelSet(),
                                      wrapperType);
}

// The base class requires this override; stopping playback frees nothing here.
void KivAudioProcessor::releaseResources() {}

void KivAudioProcessor::getStateInformation(MemoryBlock& destData)
{
    KivStateSerializer::save(*this, mPluginState, destData);
}

void KivAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    KivStateSerializer::load(data, sizeInBytes, *this, mPluginState);
}

void KivAudioProcessor::connectPresetController(KivPresetControllerBase& presets)
{
    // The placeholder forwards the signal's first argument to setLastPresetRecorded.
    presets.mLastPreset.connectWithArgs(&KivPluginState::setLastPresetRecorded, &mPluginState,
                                        ArgPlaceholder<1>{});
    presets.mFavoriteChanged.connectWithArgs(&KivAudioProcessor::favoritePresetChanged, this);
}

void KivAudioProcessor::attachPresetController(const std::shared_ptr<KivPresetControllerBase>& presets)
{
    // Attaching a different controller, or null, drops the one made at construction; attaching
    // that same one keeps it. With null no signals are connected and favouritePresetValues returns
    // nothing.
    if (presets != mPresetController)
        mPresetController.reset();
    mAttachedPresets = presets;
    mParameterManager.setPresetController(presets);
    if (presets != nullptr)
        connectPresetController(*presets);
}

std::optional<std::vector<ZYLChecked<float>>> KivAudioProcessor::favouritePresetValues() const
{
    // The cast also yields null for a null pointer, so one check covers both no controller and one
    // of another type.
    auto* controller = dynamic_cast<KivPresetController*>(mAttachedPresets.get());
    if (controller == nullptr)
        return std::nullopt;
    const auto preset = controller->GetPreset(controller->mFavoriteIndex);
    if (!preset)
        return std::nullopt;
    return preset.get().values;
}

// Falls back to the table default when there is no favourite, its list is too short or the entry
// is unset: with 50 stored values, ids from 50 up use the table. Stored values are percentages and
// are converted to raw before coercion, whereas table defaults are returned as they are.
float KivAudioProcessor::favouriteDefault(
    std::uint32_t id, const std::optional<std::vector<ZYLChecked<float>>>& favourite) const
{
    // A stored value becomes the default within the parameter's range and on its step, so that the
    // host never sees a default outside 0..1 and the default is a value the parameter can hold.
    if (favourite && id < favourite->size() && (*favourite)[id])
        return ZYL0717CoerceValue(id, ZYL0717PercentageToRawParameterFloatValue(id, (*favourite)[id].get()));
    return Ki_Parameters[id].defaultValue;
}

void KivAudioProcessor::favoritePresetChanged()
{
    // Read once before the loop, so all defaults come from the same preset; without a favourite
    // they return to the table's.
    const auto favourite = favouritePresetValues();
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        mParameters[id]->setDefaultRawValue(favouriteDefault(id, favourite));
}

} // namespace juce
