/*
 * Checks readPageMessage and nestsAtMost by building requests as text and comparing what is read
 * with the fields sent, or expecting a refusal. The depth and size limits are tried on both sides,
 * at the last accepted value and one beyond.
 */
#include "shell/page_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavelune::shell {
namespace {

// nested(2) gives [[1]]; `inner` adds no level unless it has brackets of its own.
std::string nested(int levels, const std::string& inner = "1") {
    return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

// The message itself is the first level, its arguments the second.
std::string messageWithArgs(const std::string& args) { return R"({"name":"demo.echo","args":)" + args + "}"; }

TEST(PageMessage, ReadsTheNameAndTheArguments) {
    const auto message = readPageMessage(messageWithArgs(R"({"text":"Élève","count":3})"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, "demo.echo");
    EXPECT_EQ(message->args, (nlohmann::json{{"text", "Élève"}, {"count", 3}}));

    const auto withoutArgs = readPageMessage(R"({"name":"app.start"})");
    ASSERT_TRUE(withoutArgs);
    EXPECT_EQ(withoutArgs->args, nlohmann::json::object());
}

TEST(PageMessage, RefusesWhatIsNotARequest) {
    // The last text is cut off inside its arguments: its depth passes, so it is the parse that
    // refuses it.
    for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"name":5})", R"({"name":"a","args":{)"}) {
        EXPECT_FALSE(readPageMessage(text)) << text;
    }
}

TEST(PageMessage, DepthLimitIsSixtyFourLevels) {
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {messageWithArgs(nested(63)), true},   // 1 + 63 levels
        {messageWithArgs(nested(64)), false},  // 65 levels
        {messageWithArgs(nested(100000)), false},
        {messageWithArgs("{\"a\":" + std::string(200, '{')), false},  // too deep before it is even malformed
        // Brackets inside texts are not nesting, escaped quotes included.
        {messageWithArgs(R"({"text":")" + std::string(500, '[') + R"(\" {{{ \\"})"), true},
    };
    for (const auto& c : cases) {
        // The failure text is cut to 80 bytes because one case is over 200,000 long.
        EXPECT_EQ(readPageMessage(c.text).has_value(), c.accepted) << c.text.substr(0, 80);
    }
    EXPECT_TRUE(nestsAtMost(nested(64), 64));
    EXPECT_FALSE(nestsAtMost(nested(65), 64));
}

TEST(PageMessage, SizeLimitIsSixteenMebibytes) {
    const std::string frame = messageWithArgs(R"({"logo":""})");
    // The frame with an empty logo takes 39 bytes, which leaves 16777216 - 39 = 16777177 for the
    // payload; each 'A' needs no escape and adds one byte.
    const std::size_t room = kMaxPageMessageBytes - frame.size();
    const auto sized = [&](std::size_t payload) {
        return messageWithArgs(R"({"logo":")" + std::string(payload, 'A') + R"("})");
    };
    ASSERT_EQ(sized(room).size(), kMaxPageMessageBytes);
    EXPECT_TRUE(readPageMessage(sized(room)));
    EXPECT_FALSE(readPageMessage(sized(room + 1)));
}

}  // namespace
}  // namespace tavelune::shell
