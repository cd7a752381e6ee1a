#include "privileged-protocol/Wire.hpp"

#include <nlohmann/json.hpp>

namespace quillfen::privileged {

namespace {

constexpr std::string_view kSelect = "selectXcodeWithApp:reply:";
constexpr std::string_view kFirstLaunch = "firstLaunchWithApp:reply:";

} // namespace

std::string encodeRequest(const Request& request) {
    nlohmann::json line = {{"method", request.method == Method::selectXcode ? kSelect : kFirstLaunch},
                           {"app", request.app}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<Request> decodeRequest(std::string_view line) {
    if (line.size() > kMaxLine) return std::nullopt;
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object() || json.size() != 2) return std::nullopt;
    auto method = json.find("method");
    auto app = json.find("app");
    if (method == json.end() || app == json.end() || !method->is_string() || !app->is_string()) return std::nullopt;
    const auto& name = method->get_ref<const std::string&>();
    Request request;
    if (name == kSelect) request.method = Method::selectXcode;
    else if (name == kFirstLaunch) request.method = Method::firstLaunch;
    else return std::nullopt;
    request.app = app->get<std::string>();
    return request;
}

std::string encodeReply(const std::optional<std::string>& failure) {
    nlohmann::json line = {{"reply", failure ? nlohmann::json(*failure) : nlohmann::json(nullptr)}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::optional<std::string>> decodeReply(std::string_view line) {
    if (line.size() > kMaxLine) return std::nullopt;
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object() || json.size() != 1) return std::nullopt;
    auto reply = json.find("reply");
    if (reply == json.end()) return std::nullopt;
    if (reply->is_null()) return std::optional<std::string>();
    if (!reply->is_string()) return std::nullopt;
    return std::optional<std::string>(reply->get<std::string>());
}

} // namespace quillfen::privileged
