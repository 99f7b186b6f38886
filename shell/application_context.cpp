/*
 * Assembles the start-up description of the application and finds its per-user data folder.
 * make_application_context keeps the defaults of the structure and fills in the identifier, the
 * drawn icon and the page rules taken from the school module. resolveDataDirectory needs the
 * identifier filled in, so it comes after; it only computes a path and creates nothing.
 */
#include "shell/application_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "school/host_facing/content_policy.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

// The window icon: a rounded green tile with a light cap-shaped mark, drawn in code.
std::vector<std::uint8_t> drawIcon(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4), 0);
    const double radius = 6.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The nearest point of the inner rectangle, inset by the radius; the distance to it
            // rounds the corners. Pixel (0, 0) lies about 7.8 from (6, 6), so its coverage clamps
            // to 0, while (0, 16) lies 5.5 away and stays opaque.
            const double cx = std::clamp(x + 0.5, radius, size - radius);
            const double cy = std::clamp(y + 0.5, radius, size - radius);
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const double coverage = std::clamp(radius - d + 0.5, 0.0, 1.0);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            // These are fixed pixel positions for a 32-pixel icon; unlike the tile, the mark does
            // not scale with size.
            const bool mark = (y >= 10 && y <= 14 && std::abs(x - 16) <= (y - 8) * 2) ||
                              (y >= 15 && y <= 21 && x >= 10 && x <= 22) || (x == 25 && y >= 13 && y <= 22);
            p[0] = mark ? 0xF4 : 0x0B;
            p[1] = mark ? 0xD0 : 0x3D;
            p[2] = mark ? 0x6F : 0x2E;
            p[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
        }
    }
    return pixels;
}

}  // namespace

ApplicationContext make_application_context() {
    ApplicationContext context;
    context.identifier = kApplicationIdentifier;
    context.iconRgba = drawIcon(context.iconSize);
    context.contentSecurityPolicy = school::contentSecurityPolicy();
    context.pageScheme = school::kPageScheme;
    context.pageOrigin = school::kPageOrigin;
    return context;
}

std::filesystem::path resolveDataDirectory(const ApplicationContext& context) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls through to HOME, so the folder never depends on the
    // working directory through this variable.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / context.identifier;
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw AppError("Dossier personnel introuvable : la variable HOME n’est pas définie.");
    return std::filesystem::path(home) / ".local" / "share" / context.identifier;
}

}  // namespace tavelune::shell
