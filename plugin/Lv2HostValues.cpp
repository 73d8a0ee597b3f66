/*
 * Compares, per parameter, the value the host is believed to hold with the one the parameter
 * really has, and sends the difference as patch:Set events. Each block takes two steps around the
 * framework's run: readHostMessages() records what the host set or asked for, then appendReports()
 * first takes in what the framework already wrote and adds what is still due. Both reach the
 * shared entries through a URID lookup. An entry's known value and asked flag change only when a
 * message has been read or a report has been written, so anything unsent stays due.
 */
#include "plugin/Lv2HostValues.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quandrel::plugin
{

namespace
{
// A value read back from a parameter can differ from the one the host set by the rounding of the
// value laws (raw to normalised and back), a few float steps. Reporting such a difference would answer
// every host change with a copy of it; real differences (a snapped step, a refused value, a preset) are
// far larger.
constexpr float roundingTolerance = 1.0e-6f;
} // namespace

Lv2HostValues::Lv2HostValues(const LV2_URID_Map& map, const char* pluginUri,
                             std::vector<std::pair<juce::AudioProcessorParameter*, LV2_URID>> parameters)
{
    const auto urid = [&map](const char* uri) { return map.map(map.handle, uri); };
    lv2_atom_forge_init(&mForge, const_cast<LV2_URID_Map*>(&map));
    mPluginUrid = urid(pluginUri);
    mAtomObject = urid(LV2_ATOM__Object);
    mAtomBlank = urid(LV2_ATOM__Blank);
    mAtomUrid = urid(LV2_ATOM__URID);
    mAtomSequence = urid(LV2_ATOM__Sequence);
    mAtomBool = urid(LV2_ATOM__Bool);
    mAtomInt = urid(LV2_ATOM__Int);
    mAtomLong = urid(LV2_ATOM__Long);
    mAtomFloat = urid(LV2_ATOM__Float);
    mAtomDouble = urid(LV2_ATOM__Double);
    mPatchGet = urid(LV2_PATCH__Get);
    mPatchSet = urid(LV2_PATCH__Set);
    mPatchSubject = urid(LV2_PATCH__subject);
    mPatchProperty = urid(LV2_PATCH__property);
    mPatchValue = urid(LV2_PATCH__value);

    mEntries.reserve(parameters.size());
    for (const auto& [parameter, parameterUrid] : parameters)
    {
        mByUrid.emplace_back(parameterUrid, mEntries.size());
        // Starting from the current value means nothing is reported until a value changes or the
        // host asks.
        mEntries.push_back({parameter, parameterUrid, parameter->getValue(), false});
    }
    // entryFor() searches by halving, so the pairs must stay sorted, and mEntries must keep its
    // order because the pairs hold indices into it.
    std::sort(mByUrid.begin(), mByUrid.end());
}

Lv2HostValues::Entry* Lv2HostValues::entryFor(const LV2_Atom* property) noexcept
{
    if (property == nullptr || property->type != mAtomUrid)
        return nullptr;
    const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    // Index 0 is the smallest possible second member, so the search lands on the first pair with
    // this URID, including the one for entry 0.
    const auto it = std::lower_bound(mByUrid.begin(), mByUrid.end(), std::make_pair(urid, std::size_t(0)));
    if (it == mByUrid.end() || it->first != urid)
        return nullptr;
    return &mEntries[it->second];
}

bool Lv2HostValues::isForPlugin(const LV2_Atom* subject) const noexcept
{
    return subject == nullptr ||
           (subject->type == mAtomUrid && reinterpret_cast<const LV2_Atom_URID*>(subject)->body == mPluginUrid);
}

bool Lv2HostValues::readNumber(const LV2_Atom* atom, float& value) const noexcept
{
    if (atom == nullptr)
        return false;
    const void* body = atom + 1;
    const auto read = [&](auto kind) {
        using T = decltype(kind);
        // The size must match the type exactly, so a malformed atom is refused before its body is
        // read, and value is left as it was.
        if (atom->size != sizeof(T))
            return false;
        T v;
        std::memcpy(&v, body, sizeof(T));
        value = float(v);
        return true;
    };
    if (atom->type == mAtomFloat)
        return read(float());
    if (atom->type == mAtomDouble)
        return read(double());
    // An atom Bool has a 32-bit integer body, like Int.
    if (atom->type == mAtomInt || atom->type == mAtomBool)
        return read(std::int32_t());
    if (atom->type == mAtomLong)
        return read(std::int64_t());
    return false;
}

void Lv2HostValues::readHostMessages(const LV2_Atom_Sequence& in) noexcept
{
    if (in.atom.type != mAtomSequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(&in, event)
    {
        // Blank is the older type for objects and has the same layout, so both are read alike.
        if (event->body.type != mAtomObject && event->body.type != mAtomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        const LV2_Atom* subject = nullptr;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The query leaves the pointer of an absent key null; the tests below rely on that to tell
        // a missing property from an unknown one.
        LV2_Atom_Object_Query query[] = {{mPatchSubject, &subject},
                                         {mPatchProperty, &property},
                                         {mPatchValue, &value},
                                         LV2_ATOM_OBJECT_QUERY_END};
        lv2_atom_object_query(object, query);
        if (!isForPlugin(subject))
            continue;

        if (object->body.otype == mPatchGet)
        {
            // Only a Get without a property asks for everything; one that names an unknown
            // parameter is ignored.
            if (property == nullptr)
            {
                for (auto& entry : mEntries)
                    entry.asked = true;
            }
            else if (auto* entry = entryFor(property))
            {
                entry->asked = true;
            }
        }
        else if (object->body.otype == mPatchSet)
        {
            float number = 0.0f;
            // This stores what the host sent, not what the parameter will accept. If the host sets
            // 0.52 and the parameter snaps to 0.5, appendReports() finds a difference of 0.02 and
            // reports 0.5. A pending Get stays pending.
            if (auto* entry = entryFor(property); entry != nullptr && readNumber(value, number))
                entry->known = number;
        }
    }
}

bool Lv2HostValues::appendSet(LV2_Atom_Sequence& out, std::uint32_t bodyCapacity, std::int64_t frame,
                              LV2_URID urid, float value) noexcept
{
    // One event (frame time, then the object): 72 bytes; built here, then copied to the end of out.
    alignas(LV2_Atom_Event) std::uint8_t event[128];
    reinterpret_cast<LV2_Atom_Event*>(event)->time.frames = frame;
    // The forge writes only the atom, so its buffer starts after the 8-byte frame time set above.
    lv2_atom_forge_set_buffer(&mForge, event + sizeof(std::int64_t), sizeof(event) - sizeof(std::int64_t));
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&mForge, &object, 0, mPatchSet);
    lv2_atom_forge_key(&mForge, mPatchProperty);
    lv2_atom_forge_urid(&mForge, urid);
    lv2_atom_forge_key(&mForge, mPatchValue);
    lv2_atom_forge_float(&mForge, value);
    lv2_atom_forge_pop(&mForge, &object);

    const auto* built = reinterpret_cast<const LV2_Atom_Event*>(event);
    const auto padded = lv2_atom_pad_size(std::uint32_t(sizeof(LV2_Atom_Event)) + built->body.size);
    // Sizes here are those of the sequence body. The first test keeps the unsigned subtraction
    // from wrapping. With a capacity of 200 and 136 used, 64 bytes remain, too few for the 72 of
    // an event.
    if (out.atom.size > bodyCapacity || bodyCapacity - out.atom.size < padded)
        return false;
    return lv2_atom_sequence_append_event(&out, bodyCapacity, built) != nullptr;
}

void Lv2HostValues::appendReports(LV2_Atom_Sequence& out, std::uint32_t capacityBytes) noexcept
{
    // A capacity smaller than the header would wrap in the subtraction further down.
    if (out.atom.type != mAtomSequence || capacityBytes < sizeof(LV2_Atom))
        return;

    // The framework's own reports this block: the host now knows those values. New events go after
    // the last one in time.
    std::int64_t lastFrame = 0;
    LV2_ATOM_SEQUENCE_FOREACH(&out, event)
    {
        // Taken before the type tests, since events of every kind count for the time order.
        lastFrame = std::max(lastFrame, event->time.frames);
        if (event->body.type != mAtomObject)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != mPatchSet)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        LV2_Atom_Object_Query query[] = {
            {mPatchProperty, &property}, {mPatchValue, &value}, LV2_ATOM_OBJECT_QUERY_END};
        lv2_atom_object_query(object, query);
        float number = 0.0f;
        if (auto* entry = entryFor(property); entry != nullptr && readNumber(value, number))
        {
            entry->known = number;
            // The framework's report already answers a pending Get, so no second one is sent.
            entry->asked = false;
        }
    }

    // The host's capacity includes the atom header, whereas atom.size counts only what follows it.
    const auto bodyCapacity = capacityBytes - std::uint32_t(sizeof(LV2_Atom));
    for (auto& entry : mEntries)
    {
        // Read once, so the value compared, sent and remembered is the same; a change made
        // meanwhile shows up in the next block.
        const float value = entry.parameter->getValue();
        if (!entry.asked && std::abs(value - entry.known) <= roundingTolerance)
            continue;
        // All these events have the same size, so when one does not fit no later one would. This
        // entry and the rest keep their state and are tried again next block.
        if (!appendSet(out, bodyCapacity, lastFrame, entry.urid, value))
            return;
        entry.known = value;
        entry.asked = false;
    }
}

} // namespace quandrel::plugin
