// The built VST3 and LV2 bundles after the exit handlers of a host that calls exit() while the plug-in
// still works: the host's audio thread and GUI may still process blocks and read parameter names and
// texts, so nothing they reach may have been destroyed. A host program of the tests' own
// (exit/StaticsAtExitHost.cpp) does so from an exit handler that runs after the bundle's static
// destructors, with freed memory overwritten, and tells by its exit status.
#include "support/HostProgram.h"

#include <gtest/gtest.h>

TEST(StaticsAtExit, BlocksAndTextsAfterTheStaticDestructorsAreTheSameAsBefore)
{
    for (const char* format : {"vst3", "lv2"})
    {
        SCOPED_TRACE(format);
        // Freed blocks filled with 0xa5 as they are freed, the thread cache that would keep some of
        // them as they were switched off: a read of a destroyed string, vector or map then reads
        // garbage whenever it runs, instead of the old contents.
        const auto outcome = quandrel::test::runHostProgram(
            "quandrel_statics_at_exit_host", {format},
            {"MALLOC_PERTURB_=165", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"}, std::chrono::seconds(120));
        ASSERT_TRUE(outcome.ended) << outcome.errors;
        EXPECT_TRUE(outcome.clean()) << outcome.how() << "\n" << outcome.errors;
    }
}
