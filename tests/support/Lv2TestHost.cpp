/*
 * Hosts the built LV2 bundle through LV2's C interface alone. The constructor reads the bundle's
 * Turtle files for the plug-in's URI, binary and port numbers, loads the library, instantiates the
 * plug-in and connects its ports to buffers the host owns. Messages queued by sendGet() and
 * sendSet() go out with the next run(), which returns the parameter values the plug-in reports
 * back. Numbers for URIs come from one locked table, shared by the plug-in's callbacks and the
 * host's own code. Activate before running; the destructor deactivates if needed.
 */
#include "support/Lv2TestHost.h"

#include "support/BuildPaths.h"
#include "vector/fft/CAllocationCounter.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <regex>

namespace quandrel::test
{
namespace
{
std::filesystem::path bundlePath()
{
    return artefactsDir() / "LV2" / "Quandrel.lv2";
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string firstMatch(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// The plug-in calls this for each value it saves; the handle is the pair saveState() made. Key and
// type are kept as URIs, not numbers, because another host instance may number the same URIs
// differently. The bytes are copied, as the plug-in's pointer need only hold during the call.
LV2_State_Status storeValue(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                            std::uint32_t type, std::uint32_t flags)
{
    auto& [host, state] = *static_cast<std::pair<Lv2TestHost*, Lv2TestHost::State*>*>(handle);
    const auto* bytes = static_cast<const char*>(value);
    (*state)[host->unmap(key)] = {host->unmap(type), std::vector<char>(bytes, bytes + size), flags};
    return LV2_STATE_SUCCESS;
}

// The counterpart of storeValue(): it turns the stored type back into this host's number. The
// result points into the State given to restoreState(), so it is good only while that State lives
// unchanged. A key that was not saved gives null and leaves the outputs untouched.
const void* retrieveValue(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                          std::uint32_t* flags)
{
    auto& [host, state] = *static_cast<std::pair<Lv2TestHost*, const Lv2TestHost::State*>*>(handle);
    const auto it = state->find(host->unmap(key));
    if (it == state->end())
        return nullptr;
    *size = it->second.bytes.size();
    *type = host->map(it->second.type);
    *flags = it->second.flags;
    return it->second.bytes.data();
}
} // namespace

Lv2TestHost::Lv2TestHost(double sampleRate)
{
    mMap.map = [](LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<Lv2TestHost*>(handle)->map(uri);
    };
    // Unlike unmap(), this hands out a pointer to the stored text, not a copy, and null for an
    // unknown number.
    mUnmap.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) -> const char* {
        auto* host = static_cast<Lv2TestHost*>(handle);
        const std::lock_guard<std::mutex> lock(host->mMapLock);
        return urid >= 1 && urid <= host->mUris.size() ? host->mUris[urid - 1].c_str() : nullptr;
    };
    // The forge looks up its atom types through mMap at once, so the map callback has to be in
    // place by now.
    lv2_atom_forge_init(&mForge, &mMap);

    const auto int32 = map(LV2_ATOM__Int);
    // The options point at members, so the plug-in reads the limits from this object. The zeroed
    // last entry ends the list.
    mOptions = {{LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), int32, &mMaxBlock},
                {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), int32,
                 &mSequenceSize},
                {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    mFeatureList = {{LV2_URID__map, &mMap},
                    {LV2_URID__unmap, &mUnmap},
                    {LV2_OPTIONS__options, mOptions.data()},
                    {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    // LV2 takes a null-terminated array of pointers. These point into mFeatureList, which must not
    // change from here on.
    for (const auto& feature : mFeatureList)
        mFeatures.push_back(&feature);
    mFeatures.push_back(nullptr);

    const auto bundle = bundlePath();
    const auto manifest = readText(bundle / "manifest.ttl");
    const auto dsp = readText(bundle / "dsp.ttl");
    mPluginUri = firstMatch(manifest, R"(<([^>]+)>\s+a\s+lv2:Plugin\b)");
    const auto binary = firstMatch(manifest, R"(lv2:binary\s+<([^>]+)>)");
    // Leaving early, here or below, means no instance was made, and the destructor then has
    // nothing to clean up. activate(), deactivate() and run() do not check for one.
    if (mPluginUri.empty() || binary.empty())
        return;

    // The library stays loaded for the rest of the process, as hosts keep it while any instance lives.
    auto* library = dlopen((bundle / binary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return;
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    // Descriptors are numbered from 0 until the library answers null. A library without the entry
    // point skips the loop and leaves no descriptor.
    for (std::uint32_t i = 0; entry != nullptr && entry(i) != nullptr; ++i)
        if (mPluginUri == entry(i)->URI)
            mDescriptor = entry(i);
    if (mDescriptor == nullptr)
        return;

    // LV2 wants the trailing separator, so that a plug-in can append a file name directly.
    const auto bundleText = bundle.string() + "/";
    mInstance = mDescriptor->instantiate(mDescriptor, sampleRate, bundleText.c_str(), mFeatures.data());
    if (mInstance == nullptr)
        return;
    // Null when the plug-in offers no state extension; saveState() and restoreState() test for
    // that.
    mState = static_cast<const LV2_State_Interface*>(mDescriptor->extension_data(LV2_STATE__interface));

    for (auto& channel : mAudioIn)
        channel.assign(maxBlock, 0.0f);
    for (auto& channel : mAudioOut)
        channel.assign(maxBlock, 0.0f);
    // Kept as 64-bit words because LV2 atoms need 8-byte alignment: 4096 bytes would be 512 words.
    mControlIn.assign(std::size_t(mSequenceSize) / 8, 0);
    mControlOut.assign(std::size_t(mSequenceSize) / 8, 0);
    const std::pair<const char*, void*> ports[] = {
        {"audio_in_1", mAudioIn[0].data()},  {"audio_in_2", mAudioIn[1].data()},
        {"audio_out_1", mAudioOut[0].data()}, {"audio_out_2", mAudioOut[1].data()},
        {"in", mControlIn.data()},            {"out", mControlOut.data()},
        {"latency", &mLatency},               {"freeWheeling", &mFreeWheeling},
        {"enabled", &mEnabled}};
    // The plug-in gets these addresses only once, so the buffers must not be resized later; run()
    // reuses them in place. Looking ports up by symbol lets their order in the bundle change.
    for (const auto& [symbol, data] : ports)
        mDescriptor->connect_port(mInstance, portIndex(dsp, symbol), data);
}

Lv2TestHost::~Lv2TestHost()
{
    if (mInstance == nullptr)
        return;
    // LV2 requires an active instance to be deactivated before cleanup.
    if (mActive)
        deactivate();
    mDescriptor->cleanup(mInstance);
}

std::uint32_t Lv2TestHost::portIndex(const std::string& dspTurtle, const std::string& symbol) const
{
    // Each port is a bracketed block of the plug-in's description holding its index and symbol.
    static const std::regex block(R"(\[([^\[\]]*)\])");
    for (auto it = std::sregex_iterator(dspTurtle.begin(), dspTurtle.end(), block); it != std::sregex_iterator();
         ++it)
    {
        const auto text = (*it)[1].str();
        // A block without a symbol gives an empty match and is passed over, so other bracketed
        // blocks do no harm.
        if (firstMatch(text, R"(lv2:symbol\s+\"([^\"]+)\")") == symbol)
            return std::uint32_t(std::stoul(firstMatch(text, R"(lv2:index\s+([0-9]+))")));
    }
    return ~0u;
}

std::string Lv2TestHost::parameterUri(int index) const
{
    // Pads to two digits: 7 gives ":p07", 42 gives ":p42" and 123 stays ":p123".
    const auto digits = std::to_string(index);
    return mPluginUri + ":p" + std::string(digits.size() < 2 ? 1 : 0, '0') + digits;
}

LV2_URID Lv2TestHost::map(const std::string& uri)
{
    const std::lock_guard<std::mutex> lock(mMapLock);
    // Numbers start at 1, since LV2 reserves 0 for no URI: the first URI gets 1 and sits at
    // mUris[0]. A known URI keeps its number, as emplace() then adds nothing.
    const auto [it, added] = mUrids.emplace(uri, LV2_URID(mUris.size() + 1));
    if (added)
        mUris.push_back(uri);
    return it->second;
}

std::string Lv2TestHost::unmap(LV2_URID urid)
{
    const std::lock_guard<std::mutex> lock(mMapLock);
    return urid >= 1 && urid <= mUris.size() ? mUris[urid - 1] : std::string();
}

void Lv2TestHost::activate()
{
    mDescriptor->activate(mInstance);
    mActive = true;
}

void Lv2TestHost::deactivate()
{
    mDescriptor->deactivate(mInstance);
    mActive = false;
}

void Lv2TestHost::sendGet(const std::string& property)
{
    mPending.push_back({map(LV2_PATCH__Get), property, 0.0f});
}

void Lv2TestHost::sendSet(const std::string& property, float value)
{
    mPending.push_back({map(LV2_PATCH__Set), property, value});
}

std::vector<Lv2TestHost::Report> Lv2TestHost::run(std::uint32_t frames, const float* left, const float* right)
{
    // A longer block is cut to the size of the buffers, not split into several runs.
    frames = std::min(frames, maxBlock);
    const float* inputs[] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        if (inputs[c] != nullptr)
            std::copy(inputs[c], inputs[c] + frames, mAudioIn[c].begin());
        else
            std::fill(mAudioIn[c].begin(), mAudioIn[c].end(), 0.0f);
    }

    lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<std::uint8_t*>(mControlIn.data()),
                              mControlIn.size() * sizeof(std::uint64_t));
    LV2_Atom_Forge_Frame sequence;
    // Writes the head of an event sequence whose size grows as the forge appends. Each pop closes
    // what its frame opened, so the object is popped before the sequence.
    lv2_atom_forge_sequence_head(&mForge, &sequence, 0);
    for (const auto& message : mPending)
    {
        // Every message is stamped with frame 0, so they all fall at the block's start, in the
        // order they were queued.
        lv2_atom_forge_frame_time(&mForge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&mForge, &object, 0, message.kind);
        // An empty name leaves the property out, which makes a Get that is not limited to one
        // property.
        if (!message.property.empty())
        {
            lv2_atom_forge_key(&mForge, map(LV2_PATCH__property));
            lv2_atom_forge_urid(&mForge, map(message.property));
        }
        if (message.kind == map(LV2_PATCH__Set))
        {
            lv2_atom_forge_key(&mForge, map(LV2_PATCH__value));
            lv2_atom_forge_float(&mForge, message.value);
        }
        lv2_atom_forge_pop(&mForge, &object);
    }
    lv2_atom_forge_pop(&mForge, &sequence);
    mPending.clear();

    // As hosts do, the output's size is its capacity and its type a chunk until the plug-in writes.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(mControlOut.data());
    out->atom.type = map(LV2_ATOM__Chunk);
    // An atom's size leaves out its own 8-byte header: a buffer of 4096 bytes offers 4088.
    out->atom.size = std::uint32_t(mControlOut.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));

    // Only the plug-in's run() lies between the readings, so the host's own message building and
    // reports are not counted. The differences add up over successive runs.
    const long allocationsBefore = cAllocationCount();
    const long freesBefore = cFreeCount();
    mDescriptor->run(mInstance, frames);
    mRunCounts.allocations += cAllocationCount() - allocationsBefore;
    mRunCounts.frees += cFreeCount() - freesBefore;

    std::vector<Report> reports;
    // Still a chunk if the plug-in wrote no sequence, so there is nothing to read.
    if (out->atom.type != map(LV2_ATOM__Sequence))
        return reports;
    LV2_ATOM_SEQUENCE_FOREACH(out, event)
    {
        if (event->body.type != map(LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != map(LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The closing 0 ends the list of keys. A key the object lacks leaves its pointer null, and
        // only a URID property with a float value becomes a report.
        lv2_atom_object_get(object, map(LV2_PATCH__property), &property, map(LV2_PATCH__value), &value, 0);
        if (property != nullptr && property->type == map(LV2_ATOM__URID) && value != nullptr &&
            value->type == map(LV2_ATOM__Float))
            reports.push_back({unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body),
                               reinterpret_cast<const LV2_Atom_Float*>(value)->body});
    }
    return reports;
}

Lv2TestHost::State Lv2TestHost::saveState()
{
    State state;
    std::pair<Lv2TestHost*, State*> handle{this, &state};
    if (mState != nullptr)
        mState->save(mInstance, storeValue, &handle, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, mFeatures.data());
    return state;
}

bool Lv2TestHost::restoreState(const State& state)
{
    std::pair<Lv2TestHost*, const State*> handle{this, &state};
    // A plug-in without the state extension counts as a failed restore, whereas saveState() then
    // returns an empty state.
    return mState != nullptr &&
           mState->restore(mInstance, retrieveValue, &handle, 0, mFeatures.data()) == LV2_STATE_SUCCESS;
}

} // namespace quandrel::test
