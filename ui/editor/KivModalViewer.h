// The editor's modal viewer and the request record that asks it for a modal screen.
#pragma once

#include "core/parameters/ZYLChecked.h"
#include "core/signals/KivSignals.h"
#include "ui/presets/KivMetaComponentWithBackground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace juce
{

class KivTextButton;

/** The overlay that shows one dialog at a time above the editor's controls: it covers the window,
    dims what lies below, holds the dialog as its child, offers a close button in its top-right corner
    and closes on Escape. It never decides what to show: the editor's modal states fill and empty it,
    and the viewer only reports the user's wish to close. Message thread, except showing and the
    painter's dim, which the render thread reads. */
class KivModalViewer : public KivMetaComponentWithBackground, public AsyncUpdater, public KivSignals::Trackable
{
  public:
    /** A request for a modal screen: whether the viewer may close it (its close button and Escape),
        and which dialog to show on which preset, or what a message dialog says. A plain copyable
        value; message thread only. */
    struct ModalSettings
    {
        enum class Key : std::int32_t
        {
            Type = 0,        ///< integer: the dialog type (KivPresetModal::ModalType)
            Name = 1,        ///< text: a preset name as typed in the Save dialog
            Note = 2,        ///< text: a preset note as typed in the Save dialog
            UUID = 3,        ///< text: the uuid of the preset the dialog works on
            MakeDefault = 4, ///< boolean: the Save dialog's "Make Default" toggle
            Title = 5,       ///< text: a message dialog's title
            Message = 6,     ///< text: what a message dialog tells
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

    /** Fills the whole viewer with the palette colour 0x3000002 at the opacity dim (0..1), replacing
        the pixels below, so the dialog's surroundings are dimmed evenly. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        void skPaint(gfx::Canvas* canvas) override;

        /** The opacity of the backdrop; 0.925 while a dialog shows. */
        std::atomic<float> dim{0.5f};
    };

    /** The palette colour of the backdrop and of the close button's glyph. */
    static constexpr int backdropColourId = 0x3000002;
    static constexpr int closeGlyphColourId = 0x3000003;

    KivModalViewer();
    ~KivModalViewer() override;

    /** Stores the request; the close button shows exactly when it is closable. Repaints. */
    void setModalSettings(ModalSettings s);
    /** Empties the viewer: children removed, request cleared, the dialog retired and released on a
        later turn of the message loop, so a dialog that asked to close from inside its own handler
        is still alive when that handler returns. */
    void removeModal();
    /** Shows dialog under the request s in a viewer of width x height at the window's top-left corner:
        the backdrop dimmed to 0.925, the dialog as the first child at the viewer's size and, for a
        closable request, the close button on top at (width - 32, 4, 28, 28) with its animations
        settled. Any earlier dialog is retired first. */
    void showDialog(std::shared_ptr<KivComponent> dialog, ModalSettings s, int width, int height);
    /** Hides the viewer and empties it (removeModal). */
    void hideModal();
    /** The close button was clicked: asks to close. */
    void xButtonPressed();
    /** Gives the dialog on show the keyboard focus (its first field or button; the viewer itself when
        the dialog takes none), so that the keys it answers reach it. */
    void focusDialog();

    /** A press on the viewer, or one a part of the dialog that takes no press passed on, stays with
        the dialog: it keeps the keyboard focus, or gets it. The context-menu click goes on to the
        editor. */
    void mouseDown(const MouseEvent& e) override;

    /** Escape (whatever the modifiers) asks to close a closable request; any other key, and every key
        of a request that is not closable, goes to the dialog. */
    bool keyPressed(const KeyPress& key) override;
    /** The dialog (the first child) takes the viewer's whole size; the close button keeps its own. */
    void resized() override;
    /** Releases the retired dialogs, newest first. */
    void handleAsyncUpdate() override;

    /** The user asks to close: the close button or Escape. */
    KivSignals::Signal<void()> closeRequested;
    /** The request of the dialog on show; not closable and empty while nothing shows. */
    ModalSettings settings;
    std::shared_ptr<KivTextButton> closeButton;
    /** The dialog on show; may be empty. */
    std::shared_ptr<KivComponent> currentModal;
    /** Dialogs taken out but not yet released. */
    std::vector<std::shared_ptr<KivComponent>> retiredModals;
    /** True between showing and hiding the viewer; the render thread reads it. */
    std::atomic<bool> showing{false};
    std::shared_ptr<Painter> painter;
};

} // namespace juce
