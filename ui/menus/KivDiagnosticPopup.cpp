// The diagnostics panel and the menu that holds it.
#include "ui/menus/KivDiagnosticPopup.h"

#include "ui/graphics/KivSkiaComponent.h"
#include "ui/graphics/KivTextCache.h"
#include "ui/menus/KivMenuCommands.h"

namespace juce
{
namespace
{
KivTextStyle style(KivTypeface typeface, float size, Colour colour, KivAlign align)
{
    KivTextStyle s;
    s.typeface = typeface;
    s.size = size;
    s.color = colour.getARGB();
    s.align = align;
    return s;
}
} // namespace

// The panel holds the load record only weakly, so an open menu does not keep it alive. The lines
// are made here once, which gives later calls something to fall back on if the record goes.
TextCaches::TextCaches(KivDiagnostic::InfoMap info, std::weak_ptr<KivCPUUsage> usage, std::function<void()> onClick)
    : mInfo(std::move(info)), mCPUUsage(std::move(usage)), mOnClick(std::move(onClick))
{
    mLines = KivDiagnostic::getInfo(mInfo, mCPUUsage.lock(), true);
}

bool TextCaches::refreshLines()
{
    const auto usage = mCPUUsage.lock();
    if (usage == nullptr)
        return false;
    mLines = KivDiagnostic::getInfo(mInfo, usage, true);
    return true;
}

void TextCaches::getGrafForDiag(KivParagraph& paragraph, String& lastLine, Colour colour) const
{
    // Clearing first lets the same paragraph be filled again. The default for lastLine covers an
    // empty report, where the loop never runs.
    paragraph.reset(true);
    lastLine = mLines.isEmpty() ? String() : mLines[0];
    const auto key = style(KivTypeface::TextRegular, 14.0f, colour, KivAlign::Left);
    const auto value = style(KivTypeface::TextBold, 14.0f, colour, KivAlign::Left);
    bool first = true;
    for (const auto& line : mLines)
    {
        // Taken before the colon test, so a closing line without a key still reaches the footer.
        lastLine = line;
        // The first colon splits the line: in "Load: 12%" it is at 4, so the key is "Load" and the
        // value starts at 6, past the colon and the space. Later colons stay in the value.
        const int colon = line.indexOfChar(':');
        if (colon <= 0)
            continue;
        if (!first)
            paragraph.append("\n", key);
        // Cleared only once a line has been accepted, so skipped lines at the top leave no blank
        // row.
        first = false;
        paragraph.append((line.substring(0, colon) + ": ").toStdString(), key);
        paragraph.append(line.substring(colon + 2).toStdString(), value);
    }
}

void TextCaches::measure()
{
    KivParagraph paragraph;
    String lastLine;
    // Only the metrics matter here, so the colour can be transparent.
    getGrafForDiag(paragraph, lastLine, Colours::transparentBlack);
    float longest = 0.0f, height = 0.0f;
    if (!paragraph.empty)
    {
        paragraph.layout(measuringWidth);
        longest = paragraph.paragraph->getLongestLine();
        height = paragraph.paragraph->getHeight();
    }
    // With a longest line of 180.5 and a text height of 68, the layout width is 200.5 and the
    // panel is 204 by 124. The 56 covers both 22-high bands and leaves 6 between each band and the
    // centred text.
    mLayoutWidth = longest + 20.0f;
    mTextInset = 4;
    setSize(int(mLayoutWidth) + 4, int(height) + 56);
}

void TextCaches::mouseDown(const MouseEvent& e)
{
    if (mOnClick)
        mOnClick();
    mCopied = true;
    repaint();
    // The content covers the item and receives the click itself, so it hands the event on in the
    // parent's coordinates. Without this the item's mouseDown would not run and the menus would
    // not start their delayed close.
    if (auto* parent = getParentComponent())
        parent->mouseDown(e.getEventRelativeTo(parent));
}

void TextCaches::paint(Graphics& g)
{
    refreshLines();
    KivSkiaComponent::simpleSkiaPaintOnce(g, getLocalBounds().toFloat(),
                                          [this](gfx::Canvas* canvas) { skiaPaintOnce(canvas); });
}

void TextCaches::skiaPaintOnce(gfx::Canvas* canvas)
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    const auto text = findColour(PopupMenu::textColourId, false);
    if (mCopied)
    {
        // The cast picks the byte overload of withAlpha, where 0xE6 is 230 of 255, about 90%
        // opaque.
        const auto background = findColour(PopupMenu::backgroundColourId, false).withAlpha(std::uint8_t(0xE6));
        canvas->drawRect(gfx::Rect::makeWH(w, h), gfx::Paint(background.getARGB()));
        KivParagraph notice;
        notice.reset(false);
        notice.append("Diagnostics copied to clipboard", style(KivTypeface::TextItalic, 18.0f, text, KivAlign::Centre));
        notice.layout(w - 20.0f);
        notice.paragraph->paint(canvas, w / 2.0f - (w - 20.0f) / 2.0f, h / 2.0f - notice.paragraph->getHeight() / 2.0f);
        return;
    }

    KivParagraph paragraph;
    String lastLine;
    getGrafForDiag(paragraph, lastLine, text);
    if (!paragraph.empty)
    {
        // Uses the width from measure(), not a new one: lines refreshed since then may wrap, but
        // the panel keeps its size.
        paragraph.layout(mLayoutWidth);
        canvas->save();
        canvas->translate(float(mTextInset), 0.0f);
        paragraph.paragraph->paint(canvas, w / 2.0f - mLayoutWidth / 2.0f, h / 2.0f - paragraph.paragraph->getHeight() / 2.0f);
        canvas->restore();
    }
    const auto faint = style(KivTypeface::TextItalic, 13.0f, text.withAlpha(std::uint8_t(0xBF)), KivAlign::Centre);
    const auto title = mLines.isEmpty() ? String() : mLines[0].substring(2);
    const auto band = float(bandHeight);
    KivDrawSimpleString(canvas, gfx::Rect::makeLTRB(0.0f, 0.0f, w, band), title.toRawUTF8(), faint, KivAlign::Centre);
    KivDrawSimpleString(canvas, gfx::Rect::makeLTRB(0.0f, h - band, w, h), lastLine.toRawUTF8(), faint,
                        KivAlign::Centre);
    gfx::Paint line(text.withAlpha(std::uint8_t(0x26)).getARGB());
    line.style = gfx::Paint::Style::stroke;
    line.strokeWidth = 1.0f;
    const auto inset = float(mTextInset);
    canvas->drawLine(inset, band, w - inset, band, line);
    canvas->drawLine(inset, h - band, w - inset, h - band, line);
}

PopupMenu KivDiagnostic::getPopupMenu(InfoMap info, std::shared_ptr<KivCPUUsage> usage, std::function<void()> onClick)
{
    auto content = std::make_unique<TextCaches>(std::move(info), usage, std::move(onClick));
    if (usage != nullptr)
    {
        // The measuring flag first, then the restart mark the audio thread reads with it.
        usage->mEnabled.store(true);
        usage->mPublishedMean.store(-1.0f);
    }
    // The lines are made again after the record has been switched on, and measured before the item
    // is built, because the item's constructor reads the content's size as its ideal size.
    content->refreshLines();
    content->measure();
    auto item = std::make_unique<KivPopupMenu::CustomComponent>(std::move(content), dismissDelayMs);
    PopupMenu menu;
    menu.addCustomItem(KivMenuItemIds::idFor(MenuCommand::DiagnosticsItem, 0), std::move(item), nullptr, String());
    return menu;
}

} // namespace juce
