#include "school/host_facing/content_policy.hpp"

#include <array>
#include <utility>

namespace tavelune::school {

std::string contentSecurityPolicy() {
    // The page talks to the host through script messages only and makes no network request of
    // its own, so connections are limited to the page's own scheme.
    const std::array<std::pair<const char*, const char*>, 5> directives{{
        {"default-src", "'self'"},
        {"connect-src", "tavelune:"},
        {"img-src", "'self' tavelune: data: blob:"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"font-src", "'self' data:"},
    }};
    std::string policy;
    for (const auto& [name, sources] : directives) {
        if (!policy.empty()) policy += "; ";
        policy += name;
        policy += ' ';
        policy += sources;
    }
    return policy;
}

bool isOwnPageUri(std::string_view uri) {
    const std::string_view origin = kPageOrigin;
    if (uri.substr(0, origin.size()) != origin) return false;
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace tavelune::school
