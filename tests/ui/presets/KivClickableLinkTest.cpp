// The clickable link in a window: presses of any button open the address through the browser seam
// (recorded, never launched), no address no action, the pointing hand on moves, and the painting:
// the text centred and raised by 2 over an underline 2 wide, 3 below it, spanning the text.
#include "platform/system/Browser.h"
#include "ui/controls/ControlRig.h"
#include "ui/presets/KivClickableLink.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;
using controlrig::Rig;

namespace
{
struct ShownLink
{
    explicit ShownLink(Rig& rigIn, int width = 30, int height = 24) : rig(rigIn)
    {
        link.setBounds(20, 20, width, height);
        rig.editor->addAndMakeVisible(link);
    }
    ~ShownLink() { rig.editor->removeChildComponent(&link); }

    Rig& rig;
    KivClickableLink link;
    browser::RecordingBackend browser;
};

std::uint8_t alphaAt(const gfx::Surface& s, int x, int y)
{
    return std::uint8_t(s.pixelAt(x, y) >> 24);
}
} // namespace

TEST(KivClickableLinkTest, AnyPressOpensTheAddressAndNoAddressOpensNothing)
{
    CONTROL_RIG(rig, 200, 100);
    ShownLink shown(rig);
    const auto centre = Rig::centreOf(shown.link);

    rig.click(shown.link, centre);
    EXPECT_TRUE(shown.browser.opened.empty()); // never set

    shown.link.setTextAndLink("?", "https://example.invalid/faq#copypaste");
    rig.click(shown.link, centre);
    rig.click(shown.link, centre, {}, ModifierKeys::rightButtonModifier);
    rig.click(shown.link, centre, ModifierKeys::shiftModifier);
    ASSERT_EQ(shown.browser.opened.size(), 3u);
    for (const auto& address : shown.browser.opened)
        EXPECT_EQ(address, "https://example.invalid/faq#copypaste");

    shown.link.setTextAndLink("?", "");
    rig.click(shown.link, centre);
    EXPECT_EQ(shown.browser.opened.size(), 3u);

    rig.moveTo(shown.link, centre);
    EXPECT_EQ(shown.link.getMouseCursor(), MouseCursor(MouseCursor::PointingHandCursor));
}

TEST(KivClickableLinkTest, TheTextIsCentredOverAnUnderlineThatSpansIt)
{
    CONTROL_RIG(rig, 200, 100);
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        // A text wider than the link stays centred on its middle, its ends outside.
        ShownLink shown(rig, 120, 40);
        shown.link.setTextAndLink("Help wider", "https://example.invalid/");
        auto surface = Rig::paint(shown.link, scale);
        const auto& shaped = shown.link.mPainter->mShapedText;
        ASSERT_EQ(shaped.text, "Help wider");
        EXPECT_EQ(shaped.style.typeface, KivTypeface::TextBold);
        EXPECT_EQ(shaped.style.size, 20.0f);
        EXPECT_EQ(shaped.style.color, 0xFFFFFFFFu);

        const auto& b = shaped.bounds;
        const float x = 60.0f - b.left - (b.right - b.left) * 0.5f;
        const float y = 20.0f - b.top - (b.bottom - b.top) * 0.5f - 2.0f;
        const float lineY = y + b.bottom + 3.0f;
        const int row = int(std::floor(lineY * scale));
        // On the underline's row: covered from the text's left to its right edge, clear outside.
        EXPECT_GT(alphaAt(*surface, int((x + b.left) * scale) + 2, row), 0);
        EXPECT_GT(alphaAt(*surface, int((x + b.right) * scale) - 2, row), 0);
        EXPECT_NEAR(alphaAt(*surface, int(60 * scale), row), 0x55, 0x10);
        EXPECT_EQ(alphaAt(*surface, int((x + b.left) * scale) - 3, row), 0);
        EXPECT_EQ(alphaAt(*surface, int((x + b.right) * scale) + 3, row), 0);
        // 2 wide: clear 2 below it.
        EXPECT_EQ(alphaAt(*surface, int(60 * scale), int(std::ceil((lineY + 2.0f) * scale)) + 1), 0);
    }
}

TEST(KivClickableLinkTest, ANewTextAndAddressApplyFromTheNextPaint)
{
    CONTROL_RIG(rig, 200, 100);
    ShownLink shown(rig, 30, 24);
    shown.link.setTextAndLink("?", "https://example.invalid/a");
    Rig::paint(shown.link, 1.0f);
    shown.link.setTextAndLink("!!", "https://example.invalid/b");
    // The address at once, the text at the next paint.
    EXPECT_EQ(shown.link.mPainter->mShapedText.text, "?");
    rig.click(shown.link, Rig::centreOf(shown.link));
    ASSERT_EQ(shown.browser.opened.size(), 1u);
    EXPECT_EQ(shown.browser.opened[0], "https://example.invalid/b");
    Rig::paint(shown.link, 1.0f);
    EXPECT_EQ(shown.link.mPainter->mShapedText.text, "!!");
}
