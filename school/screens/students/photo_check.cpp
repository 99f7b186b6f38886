/*
 * Hands a pupil's photo to the shared stored-JPEG check with this screen's own French refusals;
 * the last two cases share one sentence.
 */
#include "school/screens/students/photo_check.hpp"

namespace tavelune::school {

void requireStorablePhoto(std::string_view photo) {
    static const StoredImageMessages messages{
        "La photo de l’élève est trop volumineuse : choisissez-la de nouveau pour qu’elle soit compressée.",
        "La photo de l’élève n’est pas une image JPEG valide.",
        "La photo de l’élève n’est pas une image JPEG valide.",
    };
    requireStoredJpeg(photo, messages);
}

}  // namespace tavelune::school
