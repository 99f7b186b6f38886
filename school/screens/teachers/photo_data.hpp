#pragma once
#include <string>

#include "school/shared/stored_image.hpp"

namespace tavelune::school {

// Refuses, with a French message, a teacher photo that is neither empty nor a storable JPEG data URL.
void checkPhotoDataUrl(const std::string& photo);

}  // namespace tavelune::school
