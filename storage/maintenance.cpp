#include "storage/maintenance.hpp"

namespace tavelune::storage {

void finalizePendingMaintenance(const std::filesystem::path& dataDir) { (void)dataDir; }

}  // namespace tavelune::storage
