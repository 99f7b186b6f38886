/*
 * Sets the inspector variables in the test process itself and checks which ones survive each kind
 * of start.
 */
#include "shell/environment_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavelune::shell {
namespace {

TEST(InspectorEnvironment, ANormalStartClearsEveryInspectorVariableAndAutomationKeepsThem) {
    const char* names[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "GTK_DEBUG"};
    for (const char* name : names) ::setenv(name, "127.0.0.1:9222", 1);
    ::setenv("TAVELUNE_UNRELATED", "garde", 1);

    // The automation case goes first because it must leave everything in place; after the normal
    // start there would be nothing left to keep.
    clearInspectorEnvironment(true);
    for (const char* name : names) EXPECT_NE(std::getenv(name), nullptr) << name;

    clearInspectorEnvironment(false);
    for (const char* name : names) EXPECT_EQ(std::getenv(name), nullptr) << name;
    EXPECT_STREQ(std::getenv("TAVELUNE_UNRELATED"), "garde");
    ::unsetenv("TAVELUNE_UNRELATED");
}

}  // namespace
}  // namespace tavelune::shell
