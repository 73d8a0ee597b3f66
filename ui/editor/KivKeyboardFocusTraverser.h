// KivAudioProcessorEditor::KivKeyboardFocusTraverser: Tab and Shift-Tab between the parameter
// controls in the product's tab order (Ki_TabIndexToPid), skipping controls that cannot take the
// focus now, instead of the framework's geometric order.
#pragma once

#include "ui/editor/KivAudioProcessorEditor.h"

#include <memory>
#include <vector>

namespace juce
{

/** Made by the editor for each focus move. Its pane-open flag is a copy taken then: a traverser made
    before the advanced pane opens keeps skipping the pane's controls. */
class KivAudioProcessorEditor::KivKeyboardFocusTraverser : public KeyboardFocusTraverser
{
  public:
    KivKeyboardFocusTraverser(KivAudioProcessorEditor* editor,
                              const std::vector<std::shared_ptr<KivControl>>* controls, bool paneOpen);

    /** The dialog on show (the modal viewer when parent is that dialog or lies in it); else the
        editor, when it wants the keyboard focus and is enabled; else none. */
    Component* getDefaultComponent(Component* parent) override;
    /** The first control after current's tab index (wrapping) that wants the focus; from anything
        that is not a control the search starts at tab index 0. None when no control wants it. */
    Component* getNextComponent(Component* current) override;
    /** The same backwards: the first control before current's tab index. */
    Component* getPreviousComponent(Component* current) override;

    /** Whether the control at a tab index (0..56) may take the focus now: not in the closed
        advanced pane, enabled with all its parents, showing, wanting the focus and not covered by
        a dialog. */
    bool wantsFocus(unsigned tabIndex) const;

    /** The tab index of a parameter (its position in Ki_TabIndexToPid); 57 for none. */
    static unsigned tabIndexOf(std::uint32_t parameter) noexcept;

  private:
    KivControl* controlAt(unsigned tabIndex) const;
    Component* walk(Component* current, bool forwards) const;

    KivAudioProcessorEditor* editor;
    const std::vector<std::shared_ptr<KivControl>>* controls;
    bool paneOpen;
};

} // namespace juce
