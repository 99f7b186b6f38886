#pragma once
#include <string>

#include "shell/command_table.hpp"
#include "storage/connection.hpp"

namespace tavelune::school {

// The settings form as the page sends it; every field a text.
struct SettingsForm {
    std::string name, shortName, address, phone, email, nif, stat, authorizationNumber, authorizationDate,
        directorName, logoData, backgroundColor, currency, slogan;
};

inline constexpr const char* kDefaultBackgroundColor = "#eef7f5";
inline constexpr const char* kDefaultCurrency = "MGA";

// Reads the form from the command's `settings` object; a missing or null field is empty, a field
// of another type is refused with the dispatcher's wording for a mistyped argument.
SettingsForm readSettingsForm(const shell::Json& settings, const std::string& command);

// The checks the form's fields make before it is submitted: an official name, an e-mail address
// or nothing, an opening date or nothing, a colour written "#" and six hexadecimal digits.
void checkSettingsFields(const SettingsForm& form);

// Refuses a logo that is not a stored-image data URL (empty meaning no logo).
void checkLogo(const std::string& logo);

// Writes the form into the settings row, keeping the legacy rules text the row holds at that moment.
void writeSettings(storage::Connection& c, const SettingsForm& form);

}  // namespace tavelune::school
