#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The school settings screen: the one settings row, the sections of the school rules. Backup,
// restore and reset are the maintenance commands (backup_database, restore_database,
// reset_application_data), which the screen calls as they are.
//   settings.get           ()                          → [the settings row]
//   settings.sections      ()                          → the rule sections, by sort order then id
//   settings.save          (settings)                  → null; the form's field checks first
//   settings.saveSection   (settings, id|null, title, content)
//                                                      → {created}; writes the form as shown, then
//                                                        adds (id null) or edits the section
//   settings.deleteSection (settings, id)              → null; writes the form as shown, then deletes
// `settings` is the form as the page holds it: name, short_name, address, phone, email, nif, stat,
// authorization_number, authorization_date, director_name, logo_data, background_color, currency,
// slogan (texts; null counts as empty).
void registerSettingsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
