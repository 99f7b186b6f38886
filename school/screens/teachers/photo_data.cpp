/*
 * Lends the shared stored-JPEG check the French sentences for a teacher's photo; the check itself
 * decides what is refused.
 */
#include "school/screens/teachers/photo_data.hpp"

namespace tavelune::school {

void checkPhotoDataUrl(const std::string& photo) {
    static const StoredImageMessages messages{
        "La photo est trop volumineuse : choisissez une autre image.",
        "La photo doit être une image JPEG compressée.",
        "La photo n’est pas une image JPEG valide.",
    };
    requireStoredJpeg(photo, messages);
}

}  // namespace tavelune::school
