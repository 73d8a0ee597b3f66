// A chain engine for tests, driven as the engine host drives it: entries written, then tick(), the
// block and tock(); with meter sinks that keep the last record of every id.
#pragma once

#include "EngineHostRig.h"

#include "dsp/blocks/meters/MeterData.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"
#include "dsp/engine/wow/ZYL0391DSP.h"

#include <map>
#include <memory>
#include <vector>

namespace ChainEngineRig
{
namespace Id = EngineHostRig::Id;

/** An engine with float input and output buffers of its block size. */
struct Rig
{
    Rig(double rate = 48000.0, unsigned int block = 512, unsigned int inputs = 2, unsigned int outputs = 2,
        unsigned int oversampling = 0)
        : engine(std::make_unique<ZYL0717DSP>(block, rate, inputs, outputs, 0, oversampling)), in(inputs, block),
          out(outputs, block), block(block)
    {
    }

    void set(Id::Id id, float value) { engine->setParameter(id, value); }

    /** One block of n frames (the block size when 0) of in into out. */
    void run(unsigned int n = 0)
    {
        engine->tick();
        engine->process(&in, &out, nullptr, n == 0 ? block : n, false);
        engine->tock();
    }

    ZYL0717DSP::TubeTapeWrapper& stages() { return *engine->mTubeTapeWrapper; }
    ZYL0717AnalogTube& tube() { return stages().mTube; }
    ZYL0717AnalogTape& tape() { return stages().mTape; }
    ZYL0717Opto& opto() { return stages().mOpto; }
    float wowEntry(unsigned int id) const { return engine->mWow->getParams()[id].value; }

    std::unique_ptr<ZYL0717DSP> engine;
    ZYLAudioBuffer<float> in;
    ZYLAudioBuffer<float> out;
    unsigned int block;
};

/** Sinks on every meter id the chain writes, keeping copies of the records that arrive. */
struct MeterSinks
{
    using BlockRecord = SharedMeterTypes::ZYLAudioBufferMeter<float>;
    using ValuesRecord = SharedMeterTypes::DataArray<float>;

    MeterSinks(MeterMessaging& channel, unsigned int channels, unsigned int frames) : channel(channel)
    {
        for (int id : {0, 1, 2, 4, 6})
            channel.AddMeterSink<BlockRecord>(
                id, 0,
                [this, id](const MeterData& data)
                {
                    const auto& record = static_cast<const BlockRecord&>(data);
                    std::vector<std::vector<float>> copy(record.getNumChannels());
                    for (unsigned int c = 0; c < record.getNumChannels(); ++c)
                        copy[c].assign(record.getChannel(c), record.getChannel(c) + record.getNumFrames());
                    blocks[id].push_back(std::move(copy));
                },
                channels, frames);
        for (int id : {8, 13})
            channel.AddMeterSink<ValuesRecord>(
                id, 0,
                [this, id](const MeterData& data)
                {
                    const auto& record = static_cast<const ValuesRecord&>(data);
                    values[id].push_back(std::vector<float>(record.data(), record.data() + record.count()));
                },
                id == 8 ? 2u : 60u);
    }

    /** Delivers what is waiting, as the render thread does once per frame. */
    void drain()
    {
        channel.DrainToSinks();
    }

    void clear()
    {
        blocks.clear();
        values.clear();
    }

    MeterMessaging& channel;
    std::map<int, std::vector<std::vector<std::vector<float>>>> blocks;
    std::map<int, std::vector<std::vector<float>>> values;
};
} // namespace ChainEngineRig
