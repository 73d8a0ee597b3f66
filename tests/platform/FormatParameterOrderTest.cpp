// The order in which hosts list the parameters: through the framework's own VST3 and LV2 hosting the
// built bundles report the 57 parameters in the order of the parameter table, then the one parameter
// the format adds; an LV2 state saved before the LV2 IDs were padded still restores every value.
#include "core/parameters/KiParameters.h"
#include "support/HostedFormats.h"
#include "platform/fixtures/Lv2StateUnpaddedIds.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using quandrel::test::Kind;

class FormatParameterOrder : public testing::TestWithParam<Kind>
{
};

TEST_P(FormatParameterOrder, ParametersComeInTableOrderThenTheFormatsOwn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto hosted = quandrel::test::loadBundle(GetParam());
    ASSERT_NE(hosted.instance, nullptr);
    // The format's own parameter (VST3's bypass, LV2's "enabled" port) may come anywhere in the
    // framework's list; the plug-in's own parameters must come in the table's order.
    juce::StringArray own;
    int formatsOwn = 0;
    for (auto* p : hosted.instance->getParameters())
    {
        const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*>(p)->getParameterID();
        if ((GetParam() == Kind::lv2 && id.startsWith("sym:")) || (GetParam() == Kind::vst3 && p->getName(1024) == "Bypass"))
            ++formatsOwn;
        else
            own.add(p->getName(1024));
    }
    EXPECT_EQ(formatsOwn, 1);
    ASSERT_EQ(own.size(), int(Ki_Parameters.size()));
    for (size_t id = 0; id < Ki_Parameters.size(); ++id)
        EXPECT_EQ(own[int(id)], juce::String::fromUTF8(Ki_Parameters[id].name)) << "position " << id;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatParameterOrder, testing::Values(Kind::vst3, Kind::lv2),
                         [](const testing::TestParamInfo<Kind>& param) {
                             return param.param == Kind::vst3 ? std::string("VST3") : std::string("LV2");
                         });

TEST(Lv2State, SavedBeforeTheIdsWerePaddedRestoresEveryValue)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto hosted = quandrel::test::loadBundle(Kind::lv2);
    ASSERT_NE(hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    plugin.setStateInformation(lv2StateWithUnpaddedIds, int(std::strlen(lv2StateWithUnpaddedIds)));
    quandrel::test::settle(plugin);

    for (int id = 0; id < int(Ki_Parameters.size()); ++id)
    {
        auto* parameter = quandrel::test::parameterAt(Kind::lv2, plugin, id);
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_NEAR(parameter->getValue(), lv2StateWithUnpaddedIdsValues[size_t(id)], 1e-6f) << "parameter " << id;
    }
}
} // namespace
