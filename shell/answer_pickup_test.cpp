/*
 * Exercises the ticket store from both ends: answers are left, and then fetched by path or by bare
 * ticket. Between them the tests hold that a text is given once whichever way it is asked for,
 * that near-miss tickets neither find nor use up an answer, and that old answers go by number and
 * by age.
 */
#include "shell/answer_pickup.hpp"

#include <gtest/gtest.h>

namespace tavelune::shell {
namespace {

std::string pathOf(const std::string& reply) {
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and can't be
    // used in a function that returns a string.
    EXPECT_TRUE(reply.starts_with(AnswerPickup::kReplyPrefix)) << reply;
    return std::string(AnswerPickup::kPathPrefix) + reply.substr(AnswerPickup::kReplyPrefix.size());
}

TEST(AnswerPickup, GivesEachAnswerOnceToItsTicket) {
    AnswerPickup pickup;
    const std::string first = pickup.leave(std::make_shared<const std::string>("[1]"));
    const std::string second = pickup.leave(std::make_shared<const std::string>("[2]"));
    EXPECT_NE(first, second);
    EXPECT_EQ(pathOf(first).size(), AnswerPickup::kPathPrefix.size() + 32);
    ASSERT_NE(pickup.take(pathOf(second)), nullptr);
    EXPECT_EQ(pickup.take(pathOf(second)), nullptr);  // once only
    EXPECT_EQ(*pickup.take(pathOf(first)), "[1]");
}

TEST(AnswerPickup, AnswersNothingForAnyOtherPath) {
    AnswerPickup pickup;
    const std::string ticket = pathOf(pickup.leave(std::make_shared<const std::string>("[1]"))).substr(AnswerPickup::kPathPrefix.size());
    // The list holds an empty ticket, one digit too few, one character too many, and the right
    // ticket behind a wrong prefix.
    for (const std::string& path : std::vector<std::string>{"/answers/", "/answers/" + ticket.substr(1), "/answers/" + ticket + "x",
                                   "/index.html", "/answers/../answers/" + ticket, "answers/" + ticket, "/" + ticket}) {
        EXPECT_EQ(pickup.take(path), nullptr) << path;
    }
    // The real ticket must still work after the refused attempts.
    EXPECT_NE(pickup.take("/answers/" + ticket), nullptr);
}

TEST(AnswerPickup, GivesAnAnswerOnceWhetherAskedByTicketOrByPath) {
    AnswerPickup pickup;
    const std::string byTicket = pathOf(pickup.leave(std::make_shared<const std::string>("[1]"))).substr(AnswerPickup::kPathPrefix.size());
    const std::string byPath = pathOf(pickup.leave(std::make_shared<const std::string>("[2]")));
    // takeTicket wants the bare ticket, so even the full path of a waiting answer finds nothing.
    for (const std::string& other : std::vector<std::string>{"", byTicket.substr(1), byTicket + "x", "/answers/" + byTicket, byPath}) {
        EXPECT_EQ(pickup.takeTicket(other), nullptr) << other;
    }
    EXPECT_EQ(*pickup.takeTicket(byTicket), "[1]");
    EXPECT_EQ(pickup.takeTicket(byTicket), nullptr);
    EXPECT_EQ(pickup.take(std::string(AnswerPickup::kPathPrefix) + byTicket), nullptr);
    EXPECT_EQ(*pickup.takeTicket(byPath.substr(AnswerPickup::kPathPrefix.size())), "[2]");
    EXPECT_EQ(pickup.take(byPath), nullptr);
}

TEST(AnswerPickup, DropsTheOldestUnfetchedAnswersBeyondItsLimit) {
    AnswerPickup pickup;
    std::vector<std::string> paths;
    // Two more than the limit: leaving number 64 drops answer 0 and leaving number 65 drops answer
    // 1, so 2 to 65 remain.
    for (std::size_t i = 0; i < AnswerPickup::kMaxWaiting + 2; ++i) {
        paths.push_back(pathOf(pickup.leave(std::make_shared<const std::string>(std::to_string(i)))));
    }
    EXPECT_EQ(pickup.take(paths[0]), nullptr);
    EXPECT_EQ(pickup.take(paths[1]), nullptr);
    for (std::size_t i = 2; i < paths.size(); ++i) EXPECT_EQ(*pickup.take(paths[i]), std::to_string(i));
}

TEST(AnswerPickup, DropsAnswersLeftUnfetchedForAMinute) {
    auto now = std::chrono::steady_clock::now();
    // The clock captures now by reference, so moving the variable moves the time the store sees.
    AnswerPickup pickup([&] { return now; });
    const std::string old = pathOf(pickup.leave(std::make_shared<const std::string>("old")));
    now += std::chrono::seconds(30);
    const std::string recent = pathOf(pickup.leave(std::make_shared<const std::string>("recent")));
    now += std::chrono::seconds(31);
    // This third leave is what drops the old answer: it is then 61 seconds old, past the 60
    // allowed, while the recent one is 31. Fetching alone does not look at age.
    const std::string fresh = pathOf(pickup.leave(std::make_shared<const std::string>("fresh")));
    EXPECT_EQ(pickup.take(old), nullptr);
    EXPECT_EQ(*pickup.take(recent), "recent");
    EXPECT_EQ(*pickup.take(fresh), "fresh");
}

}  // namespace
}  // namespace tavelune::shell
