#pragma once
#include <array>

// Repairs of data written by older versions. Each is a condition on the current data rather than a
// one-time migration, so running one again changes nothing that is already in order.
namespace tavelune::storage::fixups {

// The former single discipline text becomes the first section, while there is no section at all.
inline constexpr const char* kCopyLegacyDiscipline =
    "INSERT OR IGNORE INTO school_discipline_sections (title,content,sort_order) "
    "SELECT 'Règles générales', school_discipline, 0 FROM school_settings "
    "WHERE id=1 AND TRIM(COALESCE(school_discipline,''))<>'' "
    "AND NOT EXISTS (SELECT 1 FROM school_discipline_sections)";

inline constexpr const char* kClosedYearsInactive = "UPDATE academic_years SET is_active=0 WHERE status='closed'";

// Run after the payments and payrolls columns exist, in this order.
extern const std::array<const char*, 10> kDataFixups;

}  // namespace tavelune::storage::fixups
