#pragma once
#include <string>
#include <string_view>

namespace tavelune::school {

// The page is served only from this scheme and host: tavelune://app/index.html.
inline constexpr const char* kPageScheme = "tavelune";
inline constexpr const char* kPageOrigin = "tavelune://app";

// The content-security policy sent with every page resource.
std::string contentSecurityPolicy();

// True for the host's own page resources; every other navigation is refused.
bool isOwnPageUri(std::string_view uri);

}  // namespace tavelune::school
