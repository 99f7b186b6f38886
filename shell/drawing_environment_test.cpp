#include "shell/drawing_environment.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tavelune::shell {
namespace {

TEST(DrawingEnvironmentTest, PaintsOnTheProcessorOnlyWithoutAGraphicsDeviceAndAChoiceOfTheUser) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env given;
        bool renderNode;
        std::vector<EnvironmentSetting> expected;
    };
    const std::vector<Case> cases = {
        {{}, false, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}},
        {{}, true, {}},
        {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, false, {}},
        {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", ""}}, false, {}},
    };
    for (const auto& c : cases) {
        const auto read = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.given.find(name);
            if (found == c.given.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(drawingSettings(read, c.renderNode), c.expected) << c.given.size() << c.renderNode;
    }
}

}  // namespace
}  // namespace tavelune::shell
