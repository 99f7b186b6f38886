#pragma once
#include <string_view>

#include "school/shared/stored_image.hpp"

namespace tavelune::school {

// Refuses, with a French message, a pupil photo that is neither empty nor a storable JPEG data URL.
void requireStorablePhoto(std::string_view photo);

}  // namespace tavelune::school
