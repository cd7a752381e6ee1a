/*
 * Tests the wire form of requests and replies in two ways: values are encoded, decoded and
 * compared, and the decoders are fed input they must refuse. A request is a JSON object on one
 * line.
 */
#include "privileged-protocol/Wire.hpp"

#include <gtest/gtest.h>

using namespace quillfen::privileged;

TEST(Wire, RequestsRoundTripAndAnythingElseIsRefused) {
    for (auto method : {Method::selectXcode, Method::firstLaunch}) {
        std::string line = encodeRequest({.method = method, .app = "/Applications/X \"y\"\n.app"});
        ASSERT_EQ(line.back(), '\n');
        // decodeRequest gets the line without its end. The newline inside the app path has to come
        // out escaped, or a reader splitting at newlines would see two requests.
        line.pop_back();
        EXPECT_EQ(line.find('\n'), std::string::npos);
        auto back = decodeRequest(line);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->method, method);
        EXPECT_EQ(back->app, "/Applications/X \"y\"\n.app");
    }
    // The last entry is well formed, but its path alone has kMaxLine characters, so the whole line
    // is over the limit.
    const std::string refused[] = {
        "",
        "garbage",
        R"({"method":"selectXcodeWithApp:reply:")",
        R"({"method":"selectXcodeWithApp:reply:","app":1})",
        R"({"method":"removeEverything:","app":"/"})",
        R"({"method":"selectXcodeWithApp:reply:","app":"/a","extra":true})",
        R"(["selectXcodeWithApp:reply:","/a"])",
        R"({"method":"selectXcodeWithApp:reply:","app":")" + std::string(kMaxLine, 'a') + "\"}",
    };
    for (const auto& line : refused) EXPECT_FALSE(decodeRequest(line)) << line.substr(0, 80);
}

TEST(Wire, RepliesCarryNothingOrOneText) {
    // Two optionals are nested: the outer one is empty when decoding fails, the inner one when the
    // reply carries no text. An empty text therefore stays distinct from no text.
    auto ok = decodeReply(encodeReply(std::nullopt));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->has_value());
    auto empty = decodeReply(encodeReply(std::string()));
    ASSERT_TRUE(empty && empty->has_value());
    EXPECT_EQ(**empty, "");
    auto text = decodeReply(encodeReply(std::string("xcode-select failed (1)")));
    ASSERT_TRUE(text && text->has_value());
    EXPECT_EQ(**text, "xcode-select failed (1)");
    for (std::string_view bad : {"", "{}", R"({"reply":1})", R"({"reply":null,"x":1})", "null"}) {
        EXPECT_FALSE(decodeReply(bad)) << bad;
    }
}
