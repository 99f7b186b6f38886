#pragma once
#include <filesystem>

namespace tavelune::storage {

// The start-up hook: finishes a pending reset, then a pending restore, before the page can ask
// anything. Throws an AppError whose text the host prints before ending with status 101.
void finalizePendingMaintenance(const std::filesystem::path& dataDir);

}  // namespace tavelune::storage
