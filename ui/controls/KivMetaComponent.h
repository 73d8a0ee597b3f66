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

/** A form: rows from top to bottom, replaced in one call, stacked in one column centred in the form
    and placed at the golden section of the free height. Rows are moved only by their transforms
    (a translation); their bounds stay what their makers gave them, so a row's own x and y act as
    offsets within its slot. A row with the property "floating" set is placed at the column's
    current position but takes no room in it. Layout and focus live in ui/presets/KivGenericForm.cpp. */
class KivGenericForm : public KivMetaComponent
{
  public:
    /** Tab order over a copy of the form's rows (taken when made): the next or previous row that
        wants the keyboard focus and is enabled, wrapping at both ends; no default component. */
    class GenericFormFocusTraverser : public KeyboardFocusTraverser
    {
      public:
        explicit GenericFormFocusTraverser(std::vector<std::shared_ptr<Component>> rows);
        Component* getDefaultComponent(Component* parent) override;
        Component* getNextComponent(Component* current) override;
        Component* getPreviousComponent(Component* current) override;

      private:
        Component* step(Component* current, bool forwards) const;
        std::vector<std::shared_ptr<Component>> mRows;
    };

    /** An empty form, golden-section placement on; it takes no clicks itself, its rows do. */
    KivGenericForm();

    /** Lays the rows out for the form's size; a form narrower or lower than 1 pixel keeps them. */
    void resized() override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Makes rows the form's rows: the earlier framework children and owned children go, painted
        rows are owned and updated, plain framework rows only shown; empty entries are kept as
        rows but add nothing. Marks everything for painting. */
    void addComponents(std::vector<std::shared_ptr<Component>> rows);

    /** Whether a row has the property "floating" set (it takes no room in the column). */
    static bool isFloating(const Component& row);

    /** The rows, top to bottom; an entry may be empty. */
    std::vector<std::shared_ptr<Component>> mRows;
    /** Places the column at the golden section of the free height (else at its top). */
    bool mGoldenSection = true;
};

} // namespace juce
