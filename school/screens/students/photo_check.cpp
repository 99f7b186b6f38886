#include "school/screens/students/photo_check.hpp"

#include "school/documents/image_data.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {

void requireStorablePhoto(std::string_view photo) {
    if (photo.empty()) return;
    constexpr std::string_view prefix = "data:image/jpeg;base64,";
    if (photo.size() > kMaxPhotoDataUrlLength) {
        throw AppError("La photo de l’élève est trop volumineuse : choisissez-la de nouveau pour qu’elle soit compressée.");
    }
    const auto bytes = photo.substr(0, prefix.size()) == prefix ? pdf::decodeDataUrl(photo) : std::nullopt;
    if (!bytes || !pdf::looksLikeJpeg(*bytes)) throw AppError("La photo de l’élève n’est pas une image JPEG valide.");
}

}  // namespace tavelune::school
