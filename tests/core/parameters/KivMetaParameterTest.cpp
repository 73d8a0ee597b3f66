// Linked parameters: a switch that hands a target the value of a value source while it is on.
// The product's table defines no links; this fixture wires three parameters by hand.
#include "core/parameters/KivAudioParameter.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using juce::KivAudioParameter;

constexpr std::uint32_t sourceId = 50, switchId = 51, targetId = 52; // 0..100, 0/1, 0..100

struct LinkedParameters : ::testing::Test
{
    KivAudioParameter source{sourceId, Ki_Parameters[sourceId].defaultValue};
    KivAudioParameter switcher{switchId, Ki_Parameters[switchId].defaultValue};
    KivAudioParameter target{targetId, Ki_Parameters[targetId].defaultValue};

    void SetUp() override
    {
        source.setLinkKind(KivMetaParameter::LinkValueSource);
        source.addMetaTarget(target);
        switcher.setLinkKind(KivMetaParameter::LinkSwitch);
        switcher.addMetaTarget(target);
        for (KivMetaParameter* p :
             {static_cast<KivMetaParameter*>(&source), static_cast<KivMetaParameter*>(&switcher),
              static_cast<KivMetaParameter*>(&target)})
            p->syncMetaParams();
    }
};

TEST_F(LinkedParameters, SwitchHandsTheSourceValueToTheTarget)
{
    EXPECT_TRUE(source.isMetaParameter());
    EXPECT_FALSE(target.isMetaParameter());
    ASSERT_EQ(target.getMetaSources().size(), 2u);

    source.setValue(0.3f); // switch off: the target keeps its own value
    EXPECT_EQ(target.getRawValue(), 50.0f);

    switcher.setValue(1.0f); // on: the target follows the source and leaves the host's hands
    EXPECT_EQ(target.getRawValue(), 30.0f);
    EXPECT_FALSE(target.hasHostControl());
    EXPECT_FALSE(target.isAutomatable());
    target.setValue(0.9f);
    EXPECT_EQ(target.getRawValue(), 30.0f);

    source.setValue(0.7f);
    EXPECT_EQ(target.getRawValue(), 70.0f);
    EXPECT_EQ(target.getPreviousRawValue(), 30.0f);

    switcher.setValue(1.0f); // unchanged switch: nothing happens
    EXPECT_EQ(target.getRawValue(), 70.0f);

    switcher.setValue(0.0f); // off: control returns, the value stays that of the source
    EXPECT_TRUE(target.hasHostControl());
    EXPECT_EQ(target.getRawValue(), 70.0f);
    target.setValue(0.2f);
    EXPECT_EQ(target.getRawValue(), 20.0f);
    source.setValue(0.9f);
    EXPECT_EQ(target.getRawValue(), 20.0f);
}

TEST_F(LinkedParameters, LastChangeHoldsTheNewValueAndTheReplacedRawValue)
{
    source.setValue(0.25f);
    const auto change = source.getLastChange();
    EXPECT_EQ(change.normalisedValue, 0.25f);
    EXPECT_EQ(change.replacedRawValue, 50.0f);
}

TEST_F(LinkedParameters, UnknownSourceIsAnError)
{
    EXPECT_THROW(target.handleMetaChange(7), std::out_of_range);
}

TEST(KivMetaParameter, ProductParametersHaveNoLinks)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        KivAudioParameter p(id, Ki_Parameters[id].defaultValue);
        EXPECT_EQ(p.getLinkKind(), KivMetaParameter::LinkNone);
        EXPECT_EQ(p.getMetaId(), id);
        EXPECT_TRUE(p.hasHostControl());
        EXPECT_EQ(p.getLastChange().normalisedValue, p.getDefaultValue());
    }
}
} // namespace
