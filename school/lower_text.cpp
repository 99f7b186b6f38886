/*
 * Lowers text through GLib, whose result must be released with g_free.
 */
#include "school/lower_text.hpp"

#include <memory>

#include <glib.h>

namespace tavelune::school {

std::string lowerText(std::string_view text) {
    // The length is passed explicitly because a string_view need not end in a null byte.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    const std::unique_ptr<gchar, decltype(&g_free)> lowered(
        g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
    return lowered ? std::string(lowered.get()) : std::string(text);
}

}  // namespace tavelune::school
