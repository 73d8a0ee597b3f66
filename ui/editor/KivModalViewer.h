// The editor's modal viewer and the request record that asks it for a modal screen.
#pragma once

#include "core/parameters/ZYLChecked.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>

namespace juce
{

/** Shows one preset dialog above the editor's controls. For now it holds the request record that the
    preset browser, the dialogs and the editor pass around. */
class KivModalViewer
{
  public:
    /** A request for a modal screen: whether the viewer may close it (its close button and Escape),
        and which dialog to show on which preset. A plain copyable value; message thread only. */
    struct ModalSettings
    {
        enum class Key : std::int32_t
        {
            Type = 0,        ///< integer: the dialog type (KivPresetModal::ModalType)
            Name = 1,        ///< text: a preset name as typed in the Save dialog
            Note = 2,        ///< text: a preset note as typed in the Save dialog
            UUID = 3,        ///< text: the uuid of the preset the dialog works on
            MakeDefault = 4, ///< boolean: the Save dialog's "Make Default" toggle
        };

        bool closable = false;
        std::map<Key, var> entries;

        /** Stores text (read as UTF-8) under key, replacing any earlier value of any type. */
        void insertStringForKey(Key key, const std::string& text)
        {
            entries[key] = var(String::fromUTF8(text.data(), int(text.size())));
        }

        /** The value under key as UTF-8 text (an integer in decimal, a boolean as "1" or "0");
            not valid when the key is absent. */
        ZYLChecked<std::string> getStringForKey(Key key) const
        {
            const auto found = entries.find(key);
            if (found == entries.end())
                return {};
            const auto& value = found->second;
            if (value.isBool())
                return std::string(bool(value) ? "1" : "0");
            return value.toString().toStdString();
        }

        /** Equal when the flags are equal and both maps hold equal values under the same keys. */
        bool operator==(const ModalSettings& other) const
        {
            if (closable != other.closable || entries.size() != other.entries.size())
                return false;
            for (auto a = entries.begin(), b = other.entries.begin(); a != entries.end(); ++a, ++b)
                if (a->first != b->first || !(a->second == b->second))
                    return false;
            return true;
        }
        bool operator!=(const ModalSettings& other) const { return !(*this == other); }
    };
};

} // namespace juce
