/*
 * Checks the drawing decisions against made-up environments, so neither the real variables nor the
 * machine's devices affect the result. Each table row goes through drawingSettings, whose answer
 * is compared whole, order included: the painting switch first, then its companions.
 */
#include "shell/drawing_environment.hpp"

#include <gtest/gtest.h>

#include "shell/environment_test_support.hpp"

namespace tavelune::shell {
namespace {

using Env = testing::Environment;
using testing::readerOf;

const EnvironmentSetting kPainting{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"};
const EnvironmentSetting kAllocator{"Malloc", "1"};
const EnvironmentSetting kTunables{"GLIBC_TUNABLES",
                                   "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864"};
const EnvironmentSetting kScrollbars{"GTK_OVERLAY_SCROLLING", "0"};

TEST(DrawingEnvironmentTest, PaintsOnTheProcessorOnlyWithoutAGraphicsDeviceAndKeepsTheUsersChoices) {
    struct Case {
        Env given;
        bool renderNode;
        std::vector<EnvironmentSetting> expected;
    };
    // A painting variable set to an empty string still counts as the user's choice, because
    // presence is tested and not content. Setting GLIBC_TUNABLES drops only that companion and
    // leaves three settings.
    const std::vector<Case> cases = {
        {{}, false, {kPainting, kAllocator, kTunables, kScrollbars}},
        {{}, true, {}},
        // The user chose how the engine paints: nothing else is changed either.
        {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, false, {}},
        {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", ""}}, false, {}},
        // A companion the user set stays as it is, the others are set.
        {{{"GLIBC_TUNABLES", "glibc.malloc.arena_max=2"}}, false, {kPainting, kAllocator, kScrollbars}},
        {{{"Malloc", "0"}, {"GTK_OVERLAY_SCROLLING", "1"}}, false, {kPainting, kTunables}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drawingSettings(readerOf(c.given), c.renderNode), c.expected) << c.given.size() << c.renderNode;
    }
}

TEST(DrawingEnvironmentTest, ComposesOnlyWhatChangedWhenThePagePaintsOnTheProcessor) {
    // The reader only refers to the table, which is a temporary here; it lives until the call has
    // returned.
    EXPECT_TRUE(paintsOnProcessor(readerOf({{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}})));
    EXPECT_FALSE(paintsOnProcessor(readerOf({{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}})));
    EXPECT_FALSE(paintsOnProcessor(readerOf({})));
}

}  // namespace
}  // namespace tavelune::shell
