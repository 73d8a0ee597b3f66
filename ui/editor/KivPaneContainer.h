// KivPaneContainer: a container of the editor window (root, panes, advanced pages) that owns its
// children by shared pointer, lets clicks through to them and ticks them while it shows.
#pragma once

#include "ui/graphics/KivComponent.h"

#include <memory>
#include <vector>

namespace juce
{

class KivPaneContainer : public KivComponent
{
  public:
    /** Ignores clicks on itself and lets them reach its children. Not opaque: where it has no child,
        what lies below shows (the framework's own painting relies on it). */
    KivPaneContainer();

    /** Appends child to the owned list, shows it when asked and adds it as a child component. */
    void addKivComponent(std::shared_ptr<KivComponent> child, bool show);

    /** Keeps ignoring clicks on itself; its children take them while it is enabled. */
    void enablementChanged() override;

    /** Ticks every owned child (and every other KivComponent child) while showing, or when forced. */
    bool update(bool force) override;

    std::vector<std::shared_ptr<KivComponent>> owned;
};

} // namespace juce
