/*
 * Checks isOfOrigin with plain strings, without a web engine: the addresses it must accept, then
 * those it must refuse.
 */
#include "shell/platform/page_process/answer_message.hpp"

#include <gtest/gtest.h>

namespace tavelune::page_process {
namespace {

TEST(PageOrigin, OnlyTheOriginsOwnDocumentsAreOfIt) {
    const char* origin = "tavelune://app";
    for (const char* own : {"tavelune://app", "tavelune://app/", "tavelune://app/index.html", "tavelune://app?x=1", "tavelune://app#top"}) {
        EXPECT_TRUE(isOfOrigin(own, origin)) << own;
    }
    // The first starts with the origin but goes on with "s" instead of "/", "?" or "#", so a
    // matching prefix is not enough. The last differs only in case.
    for (const char* other : {"tavelune://apps/index.html", "tavelune://app.other/", "tavelune://other/", "about:blank", "",
                              "https://tavelune://app/", "tavelune:app/", "TAVELUNE://APP/"}) {
        EXPECT_FALSE(isOfOrigin(other, origin)) << other;
    }
    EXPECT_FALSE(isOfOrigin(nullptr, origin));
    EXPECT_FALSE(isOfOrigin("tavelune://app/", ""));
    EXPECT_FALSE(isOfOrigin("tavelune://app/", nullptr));
}

}  // namespace
}  // namespace tavelune::page_process
