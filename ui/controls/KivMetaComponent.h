// KivMetaComponent: the container of a composite widget made of painted children (preset dialogs,
// the preset browser's parts, a row of buttons), which owns them, draws nothing itself and passes
// the per-frame update and repaint requests down; KivGenericForm: such a container whose rows are
// replaced in one call.
#pragma once

#include "ui/graphics/KivComponent.h"

#include <memory>
#include <vector>

namespace juce
{

/** Message thread. */
class KivMetaComponent : public KivComponent
{
  public:
    ~KivMetaComponent() override;

    /** Lays out again: resized of every framework child, in child order. */
    void resized() override;
    /** Draws nothing: the children paint themselves. */
    void skiaPaint(gfx::Canvas*) override {}
    /** While showing (or when forced) updates every child without force, each time, and returns
        whether any reported a change; false while hidden and not forced. */
    bool update(bool force) override;

    /** Adds component as an owned child at the end of the framework's child list, made visible
        when visible is set. An empty pointer is ignored. */
    void addKivComponent(std::shared_ptr<KivComponent> component, bool visible);
    /** Marks every descendant and the container itself for painting again. */
    void skiaRepaintChildren();

    /** The children it owns and updates, in the order they were added. */
    std::vector<std::shared_ptr<KivComponent>> mChildren;
};

/** A form: rows from top to bottom, replaced in one call. Its layout and focus order belong to the
    dialogs built on it. */
class KivGenericForm : public KivMetaComponent
{
  public:
    /** Makes rows the form's rows: the earlier framework children and owned children go, painted
        rows are owned and updated, plain framework rows only shown; empty entries are kept as
        rows but add nothing. Marks everything for painting. */
    void addComponents(std::vector<std::shared_ptr<Component>> rows);

    /** The rows, top to bottom; an entry may be empty. */
    std::vector<std::shared_ptr<Component>> mRows;
};

} // namespace juce
