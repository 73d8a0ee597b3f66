// KivAudioProcessorEditor::KivKeyboardFocusTraverser: the tab-order walk over the parameter controls.
#include "ui/editor/KivKeyboardFocusTraverser.h"

#include "core/tables/KiInterfaceTables.h"
#include "ui/controls/KivControlPainter.h"

#include <algorithm>

namespace juce
{

std::unique_ptr<ComponentTraverser> KivAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<KivKeyboardFocusTraverser>(this, &controls, advancedPaneOpen);
}

KivAudioProcessorEditor::KivKeyboardFocusTraverser::KivKeyboardFocusTraverser(
    KivAudioProcessorEditor* editorIn, const std::vector<std::shared_ptr<KivControl>>* controlsIn, bool paneOpenIn)
    : editor(editorIn), controls(controlsIn), paneOpen(paneOpenIn)
{
}

unsigned KivAudioProcessorEditor::KivKeyboardFocusTraverser::tabIndexOf(std::uint32_t parameter) noexcept
{
    const auto found = std::find(Ki_TabIndexToPid.begin(), Ki_TabIndexToPid.end(), parameter);
    return unsigned(found - Ki_TabIndexToPid.begin());
}

Component* KivAudioProcessorEditor::KivKeyboardFocusTraverser::getDefaultComponent(Component* parent)
{
    if (editor == nullptr)
        return nullptr;
    // The focus handed to the editor goes to a dialog on show, so that Return and Escape reach it. A
    // dialog that takes no focus itself asks this traverser in turn, as parent: the viewer holds the
    // keys for it then, instead of the dialog being named to itself without end.
    if (auto* dialog = editor->modalFocusTarget())
        return parent != nullptr && (parent == dialog || dialog->isParentOf(parent))
                   ? editor->modalViewer.get()
                   : dialog;
    return editor->getWantsKeyboardFocus() && editor->isEnabled() ? editor : nullptr;
}

Component* KivAudioProcessorEditor::KivKeyboardFocusTraverser::getNextComponent(Component* current)
{
    return walk(current, true);
}

Component* KivAudioProcessorEditor::KivKeyboardFocusTraverser::getPreviousComponent(Component* current)
{
    return walk(current, false);
}

KivControl* KivAudioProcessorEditor::KivKeyboardFocusTraverser::controlAt(unsigned tabIndex) const
{
    if (controls == nullptr || tabIndex >= Ki_TabIndexToPid.size())
        return nullptr;
    const auto pid = Ki_TabIndexToPid[tabIndex];
    // The list holds one control per parameter in parameter order; a table without some records
    // (tests build such editors) shifts it, so the control is found by its parameter.
    if (pid < controls->size() && (*controls)[pid] != nullptr && (*controls)[pid]->mParameterIndex == pid)
        return (*controls)[pid].get();
    for (const auto& control : *controls)
        if (control != nullptr && control->mParameterIndex == pid)
            return control.get();
    return nullptr;
}

bool KivAudioProcessorEditor::KivKeyboardFocusTraverser::wantsFocus(unsigned tabIndex) const
{
    auto* control = controlAt(tabIndex);
    if (control == nullptr)
        return false;
    const auto pane = control->mRecord.pane;
    if (!paneOpen && (pane == 2 || pane == 3))
        return false;
    // The framework's enablement includes every parent's.
    if (!control->isEnabled())
        return false;
    if (!control->isVisible() || !control->isShowing())
        return false;
    if (!control->getWantsKeyboardFocus())
        return false;
    return !control->mPainter->mDataMover.getStaged().covered;
}

Component* KivAudioProcessorEditor::KivKeyboardFocusTraverser::walk(Component* current, bool forwards) const
{
    constexpr unsigned rows = unsigned(ZYL0717ParameterCount);
    unsigned row = 0;
    if (auto* control = dynamic_cast<KivControl*>(current))
    {
        const unsigned tab = tabIndexOf(control->mParameterIndex);
        if (tab < rows)
            row = forwards ? (tab + 1) % rows : (tab + rows - 1) % rows;
    }
    // Each row once at most: when nothing wants the focus (a dialog covers every control, or no
    // parameter is in use yet) the answer is none, not an endless search.
    for (unsigned step = 0; step < rows; ++step)
    {
        if (wantsFocus(row))
            return controlAt(row);
        row = forwards ? (row + 1) % rows : (row + rows - 1) % rows;
    }
    return nullptr;
}

} // namespace juce
