#pragma once
#include <array>
#include <cstddef>

namespace tavelune::storage {

inline constexpr std::size_t kSchemaTableCount = 28;
inline constexpr std::size_t kSchemaIndexCount = 12;

// The statements that create the whole school database: every table in creation order, then the
// indexes that come with them. Each is "IF NOT EXISTS", so running them on an existing database
// changes nothing.
//
// The order of the tables is load-bearing: when a year is deleted, SQLite runs its cascades child
// table by child table, latest created first, so payments and payrolls go before the enrolments
// and classes whose deletion they would otherwise refuse.
extern const std::array<const char*, kSchemaTableCount + kSchemaIndexCount> schemaStatements;

inline constexpr std::size_t kLookupIndexCount = 15;

// Indexes for the lookups of a large school: the screens' joins and sub-selects, the foreign keys
// that a deletion checks or empties, two partial indexes that stay empty while nothing needs a
// fix-up, so that the fix-ups of each start find their rows without reading the tables, and the
// pupils' columns without their photos. Indexes
// only: a database of an older version opens unchanged and gains them at its next start. They
// need the payment columns that the open sequence adds, so they run after those.
extern const std::array<const char*, kLookupIndexCount> lookupIndexStatements;

}  // namespace tavelune::storage
