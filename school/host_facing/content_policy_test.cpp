/*
 * Pins the exact policy text and the boundary of the page's own origin, so that a change to either
 * has to be made here too.
 */
#include "school/host_facing/content_policy.hpp"

#include <gtest/gtest.h>

namespace tavelune::school {

TEST(ContentPolicy, FiveDirectivesInOrder) {
    EXPECT_EQ(contentSecurityPolicy(),
              "default-src 'self'; connect-src tavelune:; img-src 'self' tavelune: data: blob:; "
              "style-src 'self' 'unsafe-inline'; font-src 'self' data:");
}

TEST(ContentPolicy, OnlyTheHostsOwnPageIsAllowed) {
    struct Case {
        const char* uri;
        bool allowed;
    } cases[] = {
        {"tavelune://app/index.html", true}, {"tavelune://app/assets/index.js", true}, {"tavelune://app", true},
        {"tavelune://app.evil/index.html", false}, {"tavelune://other/index.html", false},
        {"https://www.cnaps.mg/", false}, {"file:///etc/passwd", false}, {"about:blank", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOwnPageUri(c.uri), c.allowed) << c.uri;
}

}  // namespace tavelune::school
