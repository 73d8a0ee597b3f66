/*
 * Tests juce::KivPluginState, an XML element with typed getters and setters over its attributes.
 * Setters are checked through the attribute text they leave, and getters through raw text put in
 * with setAttribute, as a restored state could hold it. createCopy gives an element to inspect and
 * replaceWith swaps the content as a whole. The last test does both on one thread while another
 * one edits.
 */
#include "core/state/KivPluginState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using juce::KivPluginState;

TEST(KivPluginState, NewInstanceElement)
{
    KivPluginState state;
    const auto element = state.createCopy();
    EXPECT_EQ(element->getTagName(), "PluginState");
    ASSERT_EQ(element->getNumAttributes(), 4);
    EXPECT_EQ(element->getAttributeName(0), "LastPresetRecorded");
    EXPECT_EQ(element->getAttributeName(1), "AdvancedPaneIsOpen");
    EXPECT_EQ(element->getAttributeName(2), "InstantiationVersion");
    EXPECT_EQ(element->getAttributeName(3), "ParameterLockStates");
    EXPECT_EQ(element->getAttributeValue(0), "");
    EXPECT_EQ(element->getAttributeValue(1), "0");
    EXPECT_EQ(element->getAttributeValue(2), "3.9.4");

    const auto locks = element->getAttributeValue(3);
    // The keys stand in text order, not in number order: "10" and "11" follow "1", and "9" comes
    // last, after "56", "6", "7" and "8".
    EXPECT_TRUE(locks.startsWith(R"({"0":false,"1":false,"10":false,"11":false,)")) << locks;
    EXPECT_TRUE(locks.endsWith(R"("56":false,"6":false,"7":false,"8":false,"9":false})")) << locks;
    EXPECT_FALSE(locks.containsChar(' '));
    for (bool locked : state.getParameterLockStates())
        EXPECT_FALSE(locked);
}

TEST(KivPluginState, LockStatesRoundTrip)
{
    KivPluginState state;
    KivPluginState::LockStates locks{};
    // Takes the first id, the last one and a two-digit id whose place in the text differs from its
    // number.
    locks[0] = locks[10] = locks[56] = true;
    state.setParameterLockStates(locks);
    EXPECT_EQ(state.getParameterLockStates(), locks);
    EXPECT_TRUE(state.getAttribute("ParameterLockStates").contains(R"("10":true)"));
}

TEST(KivPluginState, BrokenLockStatesReadUpToTheFirstBadEntry)
{
    struct Case
    {
        const char* text;
        std::vector<int> lockedIds;
    };
    // Ids are looked up from 0 upwards until one is missing or is not a true or false; locks read
    // up to there stay. With "0", "1" and "3" given, the gap at 2 ends the reading and 3 stays
    // unlocked. Text that does not parse as an object, such as the one without its closing brace,
    // locks nothing at all.
    const Case cases[] = {
        {R"({"0":true,"1":5,"2":true})", {0}},
        {R"({"0":true,"1":true,"3":true})", {0, 1}},
        {R"({"1":true})", {}},
        {R"([true,true,true])", {}},
        {"not json", {}},
        {"", {}},
        {R"({"0":true,"1":false,"2":true)", {}},
        {R"({"0":"true"})", {}},
    };
    for (const auto& c : cases)
    {
        KivPluginState state;
        state.setAttribute("ParameterLockStates", c.text);
        KivPluginState::LockStates expected{};
        for (int id : c.lockedIds)
            expected[size_t(id)] = true;
        EXPECT_EQ(state.getParameterLockStates(), expected) << c.text;
    }
}

TEST(KivPluginState, SettersWriteTheirAttributes)
{
    KivPluginState state;
    state.setLastPresetRecorded("8F2C-uuid");
    state.setAdvancedPaneOpen(true);
    EXPECT_EQ(state.getLastPresetRecorded(), "8F2C-uuid");
    EXPECT_EQ(state.getAttribute("AdvancedPaneIsOpen"), "1");
    EXPECT_TRUE(state.isAdvancedPaneOpen());
    state.setAdvancedPaneOpen(false);
    EXPECT_FALSE(state.isAdvancedPaneOpen());

    // A missing attribute reads as closed.
    juce::XmlElement bare("PluginState");
    // The bare element has no attributes, so the version reads as empty instead of the "3.9.4" a
    // new state starts with.
    state.replaceWith(bare);
    EXPECT_FALSE(state.isAdvancedPaneOpen());
    EXPECT_EQ(state.getInstantiationVersion(), "");
}

TEST(KivPluginState, AdvancedPaneReadsAnyNumberButZeroAsOpen)
{
    // A restored state may hold any text; "-2147483648" once took the framework's integer reader
    // through a negation that overflows.
    struct Case
    {
        const char* text;
        bool open;
    };
    // "-2147483648" has a magnitude one above the largest int, and "4294967297" needs more than 32
    // bits. " 2" shows that leading white space is skipped, "000" and "-0" that zeros in any
    // spelling mean closed, and "x1" that a digit after other text does not count.
    const Case cases[] = {{"1", true},  {" 2", true},           {"-2147483648", true}, {"4294967297", true},
                          {"0", false}, {"-0", false},          {"000", false},        {"x1", false},
                          {"", false},  {"1e3", true}};
    KivPluginState state;
    for (const auto& c : cases)
    {
        state.setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, c.text);
        EXPECT_EQ(state.isAdvancedPaneOpen(), c.open) << c.text;
    }
}

TEST(KivPluginState, ConcurrentReplaceAndEditKeepTheElementWhole)
{
    KivPluginState state;
    juce::XmlElement other("PluginState");
    other.setAttribute("LastPresetRecorded", "other");
    other.setAttribute("InstantiationVersion", "3.6.4");
    other.createNewChildElement("Extra")->setAttribute("a", 1);

    std::atomic<bool> stop{false};
    // A failed ASSERT inside the lambda returns from the lambda alone: the host thread ends early
    // and the loop below still runs to its end.
    std::thread host([&] {
        while (!stop.load())
        {
            state.replaceWith(other);
            auto copy = state.createCopy();
            ASSERT_TRUE(copy->hasTagName("PluginState"));
        }
    });
    for (int i = 0; i < 20000; ++i)
    {
        state.setLastPresetRecorded("uuid-" + juce::String(i));
        state.setAdvancedPaneOpen((i & 1) != 0);
        (void)state.getParameterLockStates();
    }
    // Has to come before join(), which would otherwise wait for a thread that never leaves its
    // loop.
    stop = true;
    host.join();
    // Either thread may have written last, so both outcomes are right. After join() nothing
    // changes between the two reads.
    EXPECT_TRUE(state.getLastPresetRecorded().startsWith("uuid-") || state.getLastPresetRecorded() == "other");
}
