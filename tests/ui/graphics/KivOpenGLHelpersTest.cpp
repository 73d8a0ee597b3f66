// The saved binding state's bookkeeping: ascending order whatever the order given, the later of two
// readings of one query, and which query gives way once the fixed store is full.
#include "ui/graphics/KivOpenGLHelpers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace juce::gl;
using KivOpenGLHelpers::ScopedGLState;

namespace
{
std::vector<std::pair<GLenum, GLint>> keptOf(const ScopedGLState& state)
{
    std::vector<std::pair<GLenum, GLint>> out;
    for (std::size_t i = 0; i < state.count; ++i)
        out.emplace_back(state.saved[i].query, state.saved[i].value);
    return out;
}
} // namespace

TEST(KivOpenGLHelpersTest, KeepsQueriesInAscendingOrderAndTheLaterReading)
{
    ScopedGLState state;
    state.keep(GL_FRAMEBUFFER_BINDING, 7);
    state.keep(GL_TEXTURE_BINDING_2D, 3);
    state.keep(GL_VERTEX_ARRAY_BINDING, 5);
    state.keep(GL_TEXTURE_BINDING_2D, 4);
    EXPECT_EQ(keptOf(state), (std::vector<std::pair<GLenum, GLint>>{
                                 {GL_TEXTURE_BINDING_2D, 4}, {GL_VERTEX_ARRAY_BINDING, 5}, {GL_FRAMEBUFFER_BINDING, 7}}));
    EXPECT_FALSE(state.active) << "a default state restores nothing when it goes";
    state.clear();
    EXPECT_TRUE(keptOf(state).empty());
}

TEST(KivOpenGLHelpersTest, AFullStoreGivesWayOnlyToQueriesThatAreRestored)
{
    ScopedGLState state;
    // Eight queries that are not restored fill it (viewport and friends, any distinct enumerants).
    const GLenum others[] = {GL_VIEWPORT, GL_BLEND, GL_BLEND_SRC, GL_BLEND_DST, GL_DEPTH_TEST, GL_CULL_FACE,
                             GL_SCISSOR_BOX, GL_ACTIVE_TEXTURE};
    for (GLint i = 0; i < 8; ++i)
        state.keep(others[i], i);
    ASSERT_EQ(state.count, ScopedGLState::capacity);
    state.keep(GL_STENCIL_TEST, 99);
    EXPECT_EQ(state.count, ScopedGLState::capacity);
    for (const auto& [query, value] : keptOf(state))
        EXPECT_NE(query, GLenum(GL_STENCIL_TEST)) << "a ninth unrestored query is not kept";

    // Every restored kind finds room, each pushing out the highest unrestored query.
    const GLenum restored[] = {GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                               GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_FRAMEBUFFER_BINDING};
    for (GLint i = 0; i < 5; ++i)
        state.keep(restored[i], 100 + i);
    const auto kept = keptOf(state);
    ASSERT_EQ(kept.size(), ScopedGLState::capacity);
    for (std::size_t i = 1; i < kept.size(); ++i)
        EXPECT_LT(kept[i - 1].first, kept[i].first);
    int restoredKept = 0;
    for (const auto& [query, value] : kept)
        if (ScopedGLState::isRestored(query))
        {
            ++restoredKept;
            EXPECT_GE(value, 100);
        }
    EXPECT_EQ(restoredKept, 5);
}
