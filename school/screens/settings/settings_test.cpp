/*
 * Runs the settings commands against a test database and compares their answers, their refusal
 * messages and the rows they leave behind. Most tests start from one fully filled form, change a
 * field or two, send it through a command and read the tables back with plain SQL. Refusals are
 * followed by a look at the stored row, because a section command writes the form before its
 * section change and only the rollback removes it. The last test closes the database and opens it
 * again to see what opening does with the legacy rules text.
 */
#include "school/screens/settings/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "school/documents/sample_images_test_support.hpp"
#include "school/shared/stored_image.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::storage {
// Declared by hand, so the signature must stay equal to the definition's or the test no longer
// links.
void registerMaintenanceCommands(shell::CommandTable& table);
}

namespace tavelune::school {
namespace {

using shell::Json;

// Must equal the text in checkLogo word for word, since refusals are compared as whole strings.
constexpr const char* kLogoInvalid = "Le logo de l’école n’est pas une image JPEG valide : choisissez-le de nouveau.";

// The maintenance commands are registered beside the settings ones so that the refusal of the
// reset can be tested in the same table. The user signed in by default is the secretary, not the
// director. The tests count on the sections table starting empty, as the first section added is
// expected to get sort_order 0.
struct SettingsCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    void SetUp() override {
        registerSettingsCommands(table);
        storage::registerMaintenanceCommands(table);
        signInAs("secretaire");
    }
    // The form as the page holds it after the user filled every field.
    static Json filledForm() {
        // Every value passes the checks of settings.save, so a case that changes one field can be
        // refused for that field alone. Currency and slogan carry outer blanks to make the
        // trimming visible.
        return {{"name", "Collège Sainte-Famille"},
                {"short_name", "CSF"},
                {"address", "Lot II A 12, Antsirabe"},
                {"phone", "034 11 222 33"},
                {"email", "contact@csf.mg"},
                {"nif", "4001234567"},
                {"stat", "85301 11 2010 0 00123"},
                {"authorization_number", "042/MEN/2010"},
                {"authorization_date", "2010-09-01"},
                {"director_name", "Rakoto Jean"},
                {"logo_data", pdf::testing::kRedJpeg},
                {"background_color", "#e0f2fe"},
                {"currency", "  Ar  "},
                {"slogan", "  Excellence, discipline et réussite "}};
    }
    // Takes the form by value, so the caller's form stays unchanged and calls can be nested to
    // change several fields.
    static Json with(Json form, const std::string& key, const Json& value) {
        form[key] = value;
        return form;
    }
    Json settingsRow() { return rows("SELECT * FROM school_settings WHERE id=1")[0]; }
    // The id is left out so that expected lists depend on the order of the rows and not on id
    // values.
    Json sections() { return rows("SELECT title, content, sort_order FROM school_discipline_sections ORDER BY sort_order,id"); }
    Json sectionArgs(const Json& form, const Json& id, const std::string& title, const std::string& content = "") {
        return {{"settings", form}, {"id", id}, {"title", title}, {"content", content}};
    }
    // Returns the id of the new section, looked up by the title as passed, so the title must come
    // without outer blanks. The call also writes filledForm() into the settings row, which
    // replaces whatever a test had stored there, apart from the legacy rules text.
    std::int64_t addSection(const std::string& title, const std::string& content = "") {
        ok("settings.saveSection", sectionArgs(filledForm(), nullptr, title, content));
        return count("SELECT id FROM school_discipline_sections WHERE title=$1", Json::array({title}));
    }
};

TEST_F(SettingsCommands, SaveWritesTheFormAndKeepsTheStoredLegacyRules) {
    // The leading blanks show that the legacy text is kept untrimmed. The old date makes the
    // change of updated_at visible, as CURRENT_TIMESTAMP counts whole seconds and two quick writes
    // could otherwise look equal.
    insert("UPDATE school_settings SET school_discipline='  Ancien règlement', updated_at='2000-01-01 00:00:00' WHERE id=1");
    EXPECT_EQ(ok("settings.save", {{"settings", filledForm()}}), nullptr);

    const Json row = settingsRow();
    EXPECT_EQ(row["name"], "Collège Sainte-Famille");
    EXPECT_EQ(row["short_name"], "CSF");
    EXPECT_EQ(row["address"], "Lot II A 12, Antsirabe");
    EXPECT_EQ(row["phone"], "034 11 222 33");
    EXPECT_EQ(row["email"], "contact@csf.mg");
    EXPECT_EQ(row["nif"], "4001234567");
    EXPECT_EQ(row["stat"], "85301 11 2010 0 00123");
    EXPECT_EQ(row["authorization_number"], "042/MEN/2010");
    EXPECT_EQ(row["authorization_date"], "2010-09-01");
    EXPECT_EQ(row["director_name"], "Rakoto Jean");
    EXPECT_EQ(row["logo_data"], pdf::testing::kRedJpeg);
    EXPECT_EQ(row["background_color"], "#e0f2fe");
    EXPECT_EQ(row["currency"], "Ar");
    EXPECT_EQ(row["slogan"], "Excellence, discipline et réussite");
    EXPECT_EQ(row["school_discipline"], "  Ancien règlement");
    EXPECT_NE(row["updated_at"], "2000-01-01 00:00:00");
    // settings.get wraps the row in an array, even though there is one row.
    EXPECT_EQ(ok("settings.get"), Json::array({row}));
}

TEST_F(SettingsCommands, EmptyCurrencyColourAndSloganTakeTheirDefaults) {
    Json form = filledForm();
    form["currency"] = "   ";
    form["background_color"] = "";
    // The tab shows that trimming covers more than spaces.
    form["slogan"] = " \t ";
    // A null logo is read as an empty text, which checkLogo accepts as no logo.
    form["logo_data"] = nullptr;
    form.erase("phone");  // a field the page left out counts as empty
    ok("settings.save", {{"settings", form}});
    const Json row = settingsRow();
    EXPECT_EQ(row["currency"], "MGA");
    EXPECT_EQ(row["background_color"], "#eef7f5");
    EXPECT_EQ(row["slogan"], "");
    EXPECT_EQ(row["logo_data"], "");
    EXPECT_EQ(row["phone"], "");
    EXPECT_EQ(row["school_discipline"], "");
}

TEST_F(SettingsCommands, SaveRefusesWhatTheFormFieldsWouldRefuseAndWritesNothing) {
    // Longer than the limit by exactly its 27-character start, whatever the limit's value.
    const std::string tooLarge = "data:image/jpeg;base64,/9j/" + std::string(kMaxPhotoDataUrlLength, 'A');
    // The value is a Json rather than a string so that the last case can send a number.
    const struct {
        const char* key;
        Json value;
        std::string message;
    } cases[] = {
        {"name", "", "Saisissez le nom officiel de l’établissement."},
        {"name", "   ", "Saisissez le nom officiel de l’établissement."},
        {"email", "contact@", "Saisissez une adresse e-mail valide, ou laissez le champ vide."},
        {"email", "contact csf@csf.mg", "Saisissez une adresse e-mail valide, ou laissez le champ vide."},
        {"authorization_date", "2010-02-30", "Saisissez une date d’ouverture valide, ou laissez le champ vide."},
        {"authorization_date", "01/09/2010", "Saisissez une date d’ouverture valide, ou laissez le champ vide."},
        {"background_color", "#12345", "La couleur de fond s’écrit « # » suivi de six chiffres hexadécimaux, par exemple #eef7f5."},
        {"background_color", "#12345g", "La couleur de fond s’écrit « # » suivi de six chiffres hexadécimaux, par exemple #eef7f5."},
        {"background_color", "red", "La couleur de fond s’écrit « # » suivi de six chiffres hexadécimaux, par exemple #eef7f5."},
        {"logo_data", pdf::testing::kBluePng, kLogoInvalid},
        {"logo_data", pdf::testing::kNotBase64, kLogoInvalid},
        {"logo_data", "data:image/jpeg;base64,aGVsbG8=", kLogoInvalid},
        {"logo_data", tooLarge, "Le logo de l’école est trop volumineux : choisissez-le de nouveau pour qu’il soit compressé."},
        {"name", 12, "invalid args `settings.name` for command `settings.save`: expected a string"},
    };
    const Json before = settingsRow();
    for (const auto& c : cases) {
        // Each case changes one field of a valid form, and the key is printed on failure to tell
        // which case broke.
        EXPECT_EQ(refusal("settings.save", {{"settings", with(filledForm(), c.key, c.value)}}), c.message) << c.key;
    }
    // Comparing the whole row includes updated_at, so even a write of equal values would be likely
    // to show.
    EXPECT_EQ(settingsRow(), before);

    // The checks accept what the fields accept.
    for (const char* email : {"", "a.b+c@ecole-1.mg", "direction@localhost"}) {
        ok("settings.save", {{"settings", with(filledForm(), "email", email)}});
    }
    // 2024 is a leap year, so 29 February exists, unlike the 30 February refused above. The colour
    // keeps its mixed case when stored.
    ok("settings.save", {{"settings", with(with(filledForm(), "authorization_date", "2024-02-29"), "background_color", "#ABCdef")}});
    EXPECT_EQ(settingsRow()["background_color"], "#ABCdef");
}

TEST_F(SettingsCommands, SignedInUsersOnlyAndTheResetStaysTheDirectors) {
    // Signing out comes first because SetUp has already signed the secretary in.
    session.signOut();
    EXPECT_EQ(refusal("settings.get"), "Veuillez vous connecter pour continuer.");
    EXPECT_EQ(refusal("settings.save", {{"settings", filledForm()}}), "Veuillez vous connecter pour continuer.");
    signInAs("secretaire");
    EXPECT_EQ(refusal("reset_application_data"), "Action réservée au directeur.");
    // The refused reset must also leave no pending marker in the data folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "tavelune.reset-pending"));
}

TEST_F(SettingsCommands, AddingASectionStoresTheFormAsShownWithoutTheFieldChecks) {
    // An empty name and a colour text a submitted form would refuse are stored all the same.
    Json form = with(with(filledForm(), "name", ""), "background_color", "#12");
    // Blanks stand around both texts, a line break included, to show that title and content are
    // trimmed before they are stored. The order is 0 because the count is taken before the insert.
    const Json answer = ok("settings.saveSection", sectionArgs(form, nullptr, "  Retards ", "\n Trois retards = un avertissement.  "));
    EXPECT_EQ(answer, Json({{"created", true}}));
    EXPECT_EQ(settingsRow()["name"], "");
    EXPECT_EQ(settingsRow()["background_color"], "#12");
    EXPECT_EQ(sections(), Json::parse(R"([{"title":"Retards","content":"Trois retards = un avertissement.","sort_order":0}])"));

    // The logo is checked on this road too, before anything is written.
    EXPECT_EQ(refusal("settings.saveSection", sectionArgs(with(filledForm(), "logo_data", pdf::testing::kBluePng), nullptr, "Absences")),
              kLogoInvalid);
    // The name is still the empty one from the first call; filledForm() would have put its own
    // name there had the refused call written anything.
    EXPECT_EQ(settingsRow()["name"], "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_discipline_sections"), 1);
}

TEST_F(SettingsCommands, SectionTitlesAreRequiredAndUniqueIgnoringCase) {
    addSection("Retards");
    // The refused forms below carry another name, so a write that slipped through would change
    // this row.
    const Json before = settingsRow();
    // The title holds a no-break space between ordinary ones: it counts as a blank too, so nothing
    // is left after trimming. This refusal comes before the transaction starts.
    EXPECT_EQ(refusal("settings.saveSection", sectionArgs(with(filledForm(), "name", "Autre nom"), nullptr, " \u00a0 ")),
              "Saisissez le nom de la section.");
    // Here the form is already written when the insert fails, so the unchanged row proves the
    // rollback. The message quotes the title as typed, in lower case.
    EXPECT_EQ(refusal("settings.saveSection", sectionArgs(with(filledForm(), "name", "Autre nom"), nullptr, "retards")),
              "Une section de discipline porte déjà ce nom (« retards »).");
    // Neither refusal wrote the form.
    EXPECT_EQ(settingsRow(), before);
    // NOCASE folds ASCII letters only: an accented letter in another case is another title.
    addSection("Matériel scolaire");
    // É and é differ for the unique rule, so this title is added as the third section.
    ok("settings.saveSection", sectionArgs(filledForm(), nullptr, "MATÉRIEL SCOLAIRE"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_discipline_sections"), 3);
}

TEST_F(SettingsCommands, EditingASectionChangesItsTextsOnly) {
    addSection("Retards", "Ancien texte");
    const std::int64_t absences = addSection("Absences");
    // The new title and content are sent with outer blanks, and the form with a new name, so one
    // call shows both the trimming and the write of the settings row.
    const Json answer =
        ok("settings.saveSection", sectionArgs(with(filledForm(), "name", "Lycée Nouveau"), absences, " Absences répétées ", " Justifier. "));
    EXPECT_EQ(answer, Json({{"created", false}}));
    EXPECT_EQ(settingsRow()["name"], "Lycée Nouveau");
    // Orders 0 and 1 are those given at creation; the edit leaves them alone.
    EXPECT_EQ(sections(), Json::parse(R"([{"title":"Retards","content":"Ancien texte","sort_order":0},
                                          {"title":"Absences répétées","content":"Justifier.","sort_order":1}])"));
    // Renaming onto another section's title is refused; an edit of a section that is gone too.
    EXPECT_EQ(refusal("settings.saveSection", sectionArgs(filledForm(), absences, "RETARDS")),
              "Une section de discipline porte déjà ce nom (« RETARDS »).");
    // No section has id 999, so the UPDATE changes no row and the command throws after the form
    // was written. The name "Perdu" must therefore be gone again below.
    EXPECT_EQ(refusal("settings.saveSection", sectionArgs(with(filledForm(), "name", "Perdu"), 999, "Tenue")),
              "Cette section de discipline n’existe plus.");
    EXPECT_EQ(settingsRow()["name"], "Lycée Nouveau");
}

TEST_F(SettingsCommands, DeletingASectionStoresTheFormAndNewSectionsTakeTheCountAsOrder) {
    // The three sections take orders 0, 1 and 2, and deleting the middle one leaves 0 and 2.
    addSection("Tenue vestimentaire");
    const std::int64_t retards = addSection("Retards");
    addSection("Absences");
    // The changed director name shows that a deletion stores the form as well.
    ok("settings.deleteSection", {{"settings", with(filledForm(), "director_name", "Rasoa Marie")}, {"id", retards}});
    EXPECT_EQ(settingsRow()["director_name"], "Rasoa Marie");
    // Two sections left: the new one takes order 2, which "Absences" holds already; ids break the tie.
    addSection("Comportement");
    EXPECT_EQ(sections(), Json::parse(R"([{"title":"Tenue vestimentaire","content":"","sort_order":0},
                                          {"title":"Absences","content":"","sort_order":2},
                                          {"title":"Comportement","content":"","sort_order":2}])"));
    EXPECT_EQ(ok("settings.sections").size(), 3u);
    // Read through the command itself, to check that its own ordering puts the later id last among
    // equal orders.
    EXPECT_EQ(ok("settings.sections")[2]["title"], "Comportement");
}

TEST_F(SettingsCommands, TheLegacyRulesComeBackAtTheNextOpeningWhenEverySectionIsDeleted) {
    // Set before any section exists; both commands below rewrite the settings row and must carry
    // this text through.
    insert("UPDATE school_settings SET school_discipline='Respect de tous.' WHERE id=1");
    const std::int64_t only = addSection("Retards");
    ok("settings.deleteSection", {{"settings", filledForm()}, {"id", only}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_discipline_sections"), 0);
    EXPECT_EQ(settingsRow()["school_discipline"], "Respect de tous.");

    // The first connection is closed before the same file is opened again, so the second opening
    // starts from what was saved to disk.
    db->close();
    const auto reopened = tavelune::testing::openTestDatabase(dir / "tavelune.db");
    // With no section left, opening the database turns the legacy text into one section under a
    // general title. This works only because the earlier writes kept that text in the row.
    EXPECT_EQ(reopened->select("SELECT title, content FROM school_discipline_sections"),
              Json::parse(R"([{"title":"Règles générales","content":"Respect de tous."}])"));
    reopened->close();
}

}  // namespace
}  // namespace tavelune::school
