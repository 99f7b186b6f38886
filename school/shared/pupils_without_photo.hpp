#pragma once
// How the lists read pupils: through the index that copies every pupil column but the photo, so
// that a school whose pupils have photos lists them as fast as one without. Use `s` as the
// pupils' alias.
namespace tavelune::school {

// In place of "students s" after FROM or JOIN.
inline constexpr const char* kPupilsWithoutPhoto = "students s INDEXED BY idx_students_without_photo";

// 1 when the pupil `s` has a photo, else 0, answered from the index of the pupils with one.
inline constexpr const char* kPupilHasPhoto =
    "(s.id IN (SELECT id FROM students INDEXED BY idx_students_with_photo WHERE COALESCE(photo_data,'')<>''))";

}  // namespace tavelune::school
