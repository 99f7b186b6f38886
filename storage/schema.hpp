#pragma once
#include <array>
#include <cstddef>

namespace tavelune::storage {

inline constexpr std::size_t kSchemaTableCount = 27;
inline constexpr std::size_t kSchemaIndexCount = 12;

// The statements that create the whole school database: every table in creation order, then the
// indexes that come with them. Each is "IF NOT EXISTS", so running them on an existing database
// changes nothing.
//
// The order of the tables is load-bearing: when a year is deleted, SQLite runs its cascades child
// table by child table, latest created first, so payments and payrolls go before the enrolments
// and classes whose deletion they would otherwise refuse.
extern const std::array<const char*, kSchemaTableCount + kSchemaIndexCount> schemaStatements;

}  // namespace tavelune::storage
