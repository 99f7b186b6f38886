/*
 * Turns the page's settings object into a SettingsForm, checks it and writes it over the row with
 * id 1. Reading settles types only; the field checks and the logo check are separate so that each
 * command picks those it needs. writeSettings checks none of the form's values: it trims the
 * currency and slogan and fills in defaults as it writes, so the stored row can differ from the
 * form. It reads the row before updating it, and its callers therefore run it inside a
 * transaction.
 */
#include "school/screens/settings/settings_form.hpp"

#include <regex>
#include <utility>

#include "school/shared/iso_date.hpp"
#include "shell/arg_rules.hpp"
#include "school/shared/stored_image.hpp"
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// The type is tested before get, so a wrong one is reported by field: a name of 12 sent to
// settings.save gives "invalid args `settings.name` for command `settings.save`: expected a
// string".
std::string readField(const Json& settings, const char* key, const std::string& command) {
    const auto found = settings.find(key);
    if (found == settings.end() || found->is_null()) return "";
    if (!found->is_string()) {
        throw AppError(std::string("invalid args `settings.") + key + "` for command `" + command +
                       "`: expected a string");
    }
    return found->get<std::string>();
}

bool isHexColour(const std::string& text) {
    // Static, so the pattern is compiled once. regex_match must cover the whole text, which is why
    // no anchors are needed: "#ABCdef" passes, "#12345" is a digit short.
    static const std::regex colour("#[0-9a-fA-F]{6}");
    return std::regex_match(text, colour);
}

}  // namespace

SettingsForm readSettingsForm(const Json& settings, const std::string& command) {
    SettingsForm form;
    // The first field of a wrong type throws, so no half-read form reaches a caller.
    const auto field = [&](const char* key) { return readField(settings, key, command); };
    form.name = field("name");
    form.shortName = field("short_name");
    form.address = field("address");
    form.phone = field("phone");
    form.email = field("email");
    form.nif = field("nif");
    form.stat = field("stat");
    form.authorizationNumber = field("authorization_number");
    form.authorizationDate = field("authorization_date");
    form.directorName = field("director_name");
    form.logoData = field("logo_data");
    form.backgroundColor = field("background_color");
    form.currency = field("currency");
    form.slogan = field("slogan");
    return form;
}

void checkSettingsFields(const SettingsForm& form) {
    // Checks stop at the first failure, so the user sees one message at a time. The name is tested
    // for blanks, while the optional fields below skip their check only when truly empty.
    if (isBlank(form.name)) throw AppError("Saisissez le nom officiel de l’établissement.");
    if (!form.email.empty() && !shell::rule::isEmailAddress(form.email)) {
        throw AppError("Saisissez une adresse e-mail valide, ou laissez le champ vide.");
    }
    if (!form.authorizationDate.empty() && !isIsoDate(form.authorizationDate)) {
        throw AppError("Saisissez une date d’ouverture valide, ou laissez le champ vide.");
    }
    // The colour field shows the default colour while the form holds none.
    if (!form.backgroundColor.empty() && !isHexColour(form.backgroundColor)) {
        throw AppError("La couleur de fond s’écrit « # » suivi de six chiffres hexadécimaux, par exemple #eef7f5.");
    }
}

void checkLogo(const std::string& logo) {
    // Messages are matched by position, the first being the one for an image over the size limit.
    static const StoredImageMessages messages{
        "Le logo de l’école est trop volumineux : choisissez-le de nouveau pour qu’il soit compressé.",
        "Le logo de l’école n’est pas une image JPEG valide : choisissez-le de nouveau.",
        "Le logo de l’école n’est pas une image JPEG valide : choisissez-le de nouveau.",
    };
    requireStoredJpeg(logo, messages);
}

void writeSettings(storage::Connection& c, const SettingsForm& form) {
    // The legacy rules text is never shown on the screen: it is written back as the row holds it now.
    const Json stored = c.select("SELECT school_discipline FROM school_settings WHERE id=1");
    // Without this test, an UPDATE on a missing row would change nothing and the save would look
    // successful.
    if (stored.empty()) throw AppError("Les paramètres de l’école sont introuvables.");
    const Json& legacy = stored.front()["school_discipline"];
    // Trimmed before the default is chosen: "  Ar  " is stored as "Ar", and "   " becomes "MGA".
    const std::string currency = trimBlanks(form.currency);
    // Values are bound by position, $1 to $15, so this order must follow the UPDATE below. The
    // default colour replaces an empty text only; a malformed one such as "#12" is written as it
    // is. A null legacy text is written back as an empty string.
    const Json params = Json::array({
        form.name,
        form.shortName,
        form.address,
        form.phone,
        form.email,
        form.nif,
        form.stat,
        form.authorizationNumber,
        form.authorizationDate,
        form.directorName,
        form.logoData,
        form.backgroundColor.empty() ? std::string(kDefaultBackgroundColor) : form.backgroundColor,
        currency.empty() ? std::string(kDefaultCurrency) : currency,
        legacy.is_string() ? legacy.get<std::string>() : std::string(),
        trimBlanks(form.slogan),
    });
    c.execute(
        "UPDATE school_settings SET name=$1, short_name=$2, address=$3, phone=$4, email=$5, nif=$6, stat=$7, "
        "authorization_number=$8, authorization_date=$9, director_name=$10, logo_data=$11, background_color=$12, "
        "currency=$13, school_discipline=$14, slogan=$15, updated_at=CURRENT_TIMESTAMP WHERE id=1",
        params);
}

}  // namespace tavelune::school
