// The tooltip rule every control and button follows: the framework's tooltip text holds the kept
// text only while the pointer is over the active area and not pressing.
#include "ui/graphics/KivComponent.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
struct Client : KivTooltipClient
{
    Client() { tooltipText = "Drive"; }
    String shown() { return getTooltip(); }
};
} // namespace

TEST(KivTooltipClientTest, TheTextShowsOnlyOverTheActiveAreaAndNotDuringAPress)
{
    Client client;
    EXPECT_EQ(client.shown(), "");
    client.tooltipPointerEntered(false); // entered outside the active area
    EXPECT_TRUE(client.mouseOver);
    EXPECT_EQ(client.shown(), "");
    client.tooltipPointerMoved(true, true);
    EXPECT_EQ(client.shown(), "Drive");
    EXPECT_TRUE(client.tooltipShown);
    client.tooltipPointerMoved(false, true); // left the active area
    EXPECT_EQ(client.shown(), "");
    EXPECT_FALSE(client.tooltipShown);
    client.tooltipPointerMoved(true, false); // tooltips switched off
    EXPECT_EQ(client.shown(), "");
    client.tooltipPointerMoved(true, true);
    client.tooltipPressed();
    EXPECT_EQ(client.shown(), "");
    EXPECT_FALSE(client.tooltipShown);
    EXPECT_TRUE(client.mouseOver);
    client.tooltipPointerMoved(true, true);
    client.tooltipPointerLeft();
    EXPECT_EQ(client.shown(), "");
    EXPECT_FALSE(client.tooltipShown || client.mouseOver);
    // Not over the component any more: a move inside the area shows nothing until it enters again.
    client.tooltipPointerMoved(true, true);
    EXPECT_EQ(client.shown(), "");
    client.tooltipPointerEntered(true);
    EXPECT_EQ(client.shown(), "Drive");
}

TEST(KivTooltipClientTest, AnOpenTooltipFollowsANewText)
{
    Client client;
    client.replaceTooltipText("Drive 3.0");
    EXPECT_EQ(client.shown(), "");
    client.tooltipPointerEntered(true);
    client.replaceTooltipText("Drive 4.0");
    EXPECT_EQ(client.shown(), "Drive 4.0");
    client.tooltipPointerLeft();
    client.replaceTooltipText("Drive 5.0");
    EXPECT_EQ(client.shown(), "");
    EXPECT_EQ(client.tooltipText, "Drive 5.0");
}
