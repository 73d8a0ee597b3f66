// What an LV2 host knows of the parameter values, kept equal to what the plug-in holds: patch:Get is
// answered with a patch:Set per parameter, and every value that changed other than by the host's own
// patch:Set (a state restored, a preset, undo, the editor) is reported after the block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace quandrel::plugin
{

/** Keeps an LV2 host's view of the parameters true, beside the framework's wrapper, which passes the
    host's patch:Set messages on and reports the changes its parameter listener sees, but leaves
    patch:Get unanswered and never reports a value that differs from what the host last set.

    It holds, per parameter, the value the host was last told or last set itself, and after each
    block reports every parameter asked for or whose value differs from that. Built off the audio
    thread; readHostMessages() and appendReports() run on the audio thread around the framework's run,
    allocate nothing and take no lock. */
class Lv2HostValues
{
  public:
    /** parameters in index order with the URID that names each in patch messages (the framework's
        wrapper names parameter i by the plug-in URI, ":" and the parameter's ID); pluginUri is the
        subject the host may name in its messages. map is used here only. */
    Lv2HostValues(const LV2_URID_Map& map, const char* pluginUri,
                  std::vector<std::pair<juce::AudioProcessorParameter*, LV2_URID>> parameters);

    /** The host's messages of one block, read before the framework's run: a patch:Set records the
        value the host now believes; a patch:Get asks for the parameter its patch:property names, or
        for all when it names none. */
    void readHostMessages(const LV2_Atom_Sequence& in) noexcept;

    /** After the framework's run has written out, whose buffer holds capacityBytes (the atom header
        included, as the host gave it before the run): notes the values the framework reported, then
        appends a patch:Set for every parameter asked for or whose value the host does not know. What
        does not fit stays due and goes out with a later block. */
    void appendReports(LV2_Atom_Sequence& out, std::uint32_t capacityBytes) noexcept;

  private:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        LV2_URID urid = 0;
        float known = 0.0f; // the normalised value the host was last told or set itself
        bool asked = false; // a patch:Get for it waits for an answer
    };

    /** The entry named by a patch:property atom; null when it names no parameter. */
    Entry* entryFor(const LV2_Atom* property) noexcept;
    /** Whether a message's patch:subject (absent, or this plug-in's URID) addresses this plug-in. */
    bool isForPlugin(const LV2_Atom* subject) const noexcept;
    /** A numeric atom (bool, int, long, float or double) as a float, as the framework reads values. */
    bool readNumber(const LV2_Atom* atom, float& value) const noexcept;
    /** Writes one patch:Set event at the end of out; false when it does not fit. */
    bool appendSet(LV2_Atom_Sequence& out, std::uint32_t bodyCapacity, std::int64_t frame, LV2_URID urid,
                   float value) noexcept;

    std::vector<Entry> mEntries;
    /** Indices into mEntries sorted by URID, for finding a message's parameter without a map. */
    std::vector<std::pair<LV2_URID, std::size_t>> mByUrid;
    LV2_Atom_Forge mForge;
    LV2_URID mPluginUrid, mAtomObject, mAtomBlank, mAtomUrid, mAtomSequence, mAtomBool, mAtomInt, mAtomLong,
        mAtomFloat, mAtomDouble, mPatchGet, mPatchSet, mPatchSubject, mPatchProperty, mPatchValue;
};

} // namespace quandrel::plugin
