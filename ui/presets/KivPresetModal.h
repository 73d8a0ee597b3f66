// The preset dialogs' common base: the dialog types and the request that opens each of them.
#pragma once

#include "ui/editor/KivModalViewer.h"

#include <cstdint>

namespace juce
{

/** The preset dialogs (save, update, edit, delete, replace). For now it names the dialog types and
    makes the request for each. */
class KivPresetModal
{
  public:
    enum class ModalType : std::int32_t
    {
        Save = 0,
        Update = 1,
        Edit = 2,
        Delete = 3,
        Replace = 4,
    };

    /** The request for one dialog: closable, with the single entry Type = type as an integer.
        Senders add the entries their dialog needs (UUID, and for Replace Name, Note, MakeDefault). */
    static KivModalViewer::ModalSettings getModalSettingsForType(ModalType type)
    {
        KivModalViewer::ModalSettings settings;
        settings.closable = true;
        settings.entries[KivModalViewer::ModalSettings::Key::Type] = var(int(type));
        return settings;
    }
};

} // namespace juce
