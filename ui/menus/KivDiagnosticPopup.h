// The Diagnostics menu's one item: a live panel with the short form of the diagnostics report, its
// load line refreshed every second, which copies the full report on a click and then closes the menus.
#pragma once

#include "ui/graphics/KivParagraph.h"
#include "ui/menus/KivDiagnostic.h"
#include "ui/menus/KivPopupMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace gfx
{
class Canvas;
}

namespace juce
{

/** The panel's content: the short-form lines as key and value lines (values bold) between a title and
    the footer, or after a click the notice "Diagnostics copied to clipboard". */
class TextCaches : public Component
{
  public:
    TextCaches(KivDiagnostic::InfoMap info, std::weak_ptr<KivCPUUsage> usage, std::function<void()> onClick);
    ~TextCaches() override = default;

    void mouseDown(const MouseEvent& e) override;
    /** Re-makes the lines from the load record (kept when the record is gone), then paints. */
    void paint(Graphics& g) override;

    /** Fills the paragraph with one line per report line that has a key (a colon after its first
        character): the key and ": " regular, the value bold, in the colour. lastLine becomes the
        last report line. */
    void getGrafForDiag(KivParagraph& paragraph, String& lastLine, Colour colour) const;
    void skiaPaintOnce(gfx::Canvas* canvas);

    /** Measures the lines and sizes the component: longest line + 20 + 4 wide, height + 56 high. */
    void measure();
    /** Re-makes the lines from the info and the record; false (lines kept) when the record is gone. */
    bool refreshLines();

    static constexpr int bandHeight = 22;
    static constexpr float measuringWidth = 1000.0f;

    KivDiagnostic::InfoMap mInfo;
    bool mCopied = false;
    int mTextInset = 4;
    float mLayoutWidth = 0.0f;
    StringArray mLines;
    std::weak_ptr<KivCPUUsage> mCPUUsage;
    std::function<void()> mOnClick;
};

} // namespace juce
