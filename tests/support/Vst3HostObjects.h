// Objects the tests' VST3 hosts own and lend to the plug-in: the interface base without reference
// counting, and a block's parameter changes in fixed storage, which the audio thread uses without
// allocating.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <cstddef>

namespace quandrel::test
{

/** An object the host owns for as long as the plug-in may use it: it answers for its own interface
    alone, and counts no references. */
template <typename Interface> class HostOwned : public Interface
{
  public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid))
        {
            *object = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** One parameter's changes within a block, in fixed storage. */
class ValueQueue final : public HostOwned<Steinberg::Vst::IParamValueQueue>
{
  public:
    void start(Steinberg::Vst::ParamID id) noexcept
    {
        mId = id;
        mCount = 0;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return mCount; }

    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= mCount)
            return Steinberg::kResultFalse;
        offset = mPoints[std::size_t(index)].offset;
        value = mPoints[std::size_t(index)].value;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override
    {
        if (mCount == Steinberg::int32(mPoints.size()))
            return Steinberg::kResultFalse;
        index = mCount++;
        mPoints[std::size_t(index)] = {offset, value};
        return Steinberg::kResultTrue;
    }

  private:
    struct Point
    {
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0.0;
    };
    Steinberg::Vst::ParamID mId = 0;
    Steinberg::int32 mCount = 0;
    std::array<Point, 16> mPoints;
};

/** The changes of a block for every parameter (the plug-in's 57 and the wrapper's own), in fixed
    storage. */
class ValueChanges final : public HostOwned<Steinberg::Vst::IParameterChanges>
{
  public:
    void clear() noexcept { mCount = 0; }

    /** The parameter's one value for the block, at its first frame, in place of any it had. */
    void set(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) noexcept
    {
        Steinberg::int32 index = 0, point = 0;
        if (addParameterData(id, index) != nullptr)
        {
            mQueues[std::size_t(index)].start(id);
            mQueues[std::size_t(index)].addPoint(0, value, point);
        }
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return mCount; }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < mCount ? &mQueues[std::size_t(index)] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        for (index = 0; index < mCount; ++index)
            if (mQueues[std::size_t(index)].getParameterId() == id)
                return &mQueues[std::size_t(index)];
        if (mCount == Steinberg::int32(mQueues.size()))
            return nullptr;
        index = mCount++;
        mQueues[std::size_t(index)].start(id);
        return &mQueues[std::size_t(index)];
    }

  private:
    Steinberg::int32 mCount = 0;
    std::array<ValueQueue, 57 + 8> mQueues;
};

} // namespace quandrel::test
