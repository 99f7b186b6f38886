/*
 * Checks the certificate values, the filling of a body and the automatic number on fixed French
 * data. The first tests compare placeholderValues pair by pair with a full and an almost empty
 * enrolment; the third passes such pairs on to fillTemplate, altering some to show that their
 * order counts. The last covers the number and the pupil's name on their own.
 */
#include <gtest/gtest.h>

#include "school/screens/certificates/template_fill.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;

CertificateFacts facts() {
    // The inner pairs become a JSON object. The strings after it fill CertificateFacts by
    // position, so reordering its fields would still compile but move the values.
    return {{{"registration_number", "MAT 2025/014"}, {"last_name", "Rakoto"}, {"first_name", "Aina"},
             {"birth_date", "2014-03-01"}, {"birth_place", "Antsirabe"}, {"class_name", "6e A"}, {"room", "Salle 3"},
             {"enrollment_date", "2025-09-08"}},
            "École Les Flamboyants", "Mme Rasoa", "Antsirabe", "2025–2026", "2026-06-30", "CERT-1"};
}

TEST(TemplateFill, GivesEveryPlaceholderItsValueInButtonOrder) {
    const PlaceholderValues values = placeholderValues(facts());
    // Stops the test on a size mismatch, because the loops below index the two other lists with
    // the same i.
    ASSERT_EQ(values.size(), kCertificatePlaceholders.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].first, kCertificatePlaceholders[i]);
    const std::vector<std::string> expected = {"Rakoto Aina", "MAT 2025/014", "1 mars 2014", "Antsirabe", "6e A",
                                               "Salle 3", "2025–2026", "8 septembre 2025", "30 juin 2026", "CERT-1",
                                               "École Les Flamboyants", "Mme Rasoa", "Antsirabe"};
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].second, expected[i]) << values[i].first;
}

TEST(TemplateFill, EmptyDataFallsBackToDashesAndDefaults) {
    // Mixes nulls and empty strings, since both must end in the same fallback.
    CertificateFacts bare{{{"registration_number", ""}, {"last_name", "Rabe"}, {"first_name", nullptr},
                           {"birth_date", ""}, {"birth_place", nullptr}, {"class_name", ""}, {"room", ""},
                           {"enrollment_date", "2025-09-08"}},
                          "", "", "", "2025–2026", "", "CERT-2025-X-"};
    // Missing dates and row fields show a dash and the school's name and director get defaults,
    // while the address, last in the list, stays empty.
    const std::vector<std::string> expected = {"Rabe", "-", "-", "-", "-", "-", "2025–2026", "8 septembre 2025", "-",
                                               "CERT-2025-X-", "Mon établissement", "la Direction", ""};
    const PlaceholderValues values = placeholderValues(bare);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].second, expected[i]) << values[i].first;
}

TEST(TemplateFill, ReplacesEveryOccurrenceInTableOrderAndLeavesOtherBracesAlone) {
    PlaceholderValues values = placeholderValues(facts());
    EXPECT_EQ(fillTemplate("{{NOM_ELEVE}}, {{NOM_ELEVE}} ({{MATRICULE}}) — {{INCONNU}} {{ nom_eleve }} {NOM_ELEVE}",
                           values),
              "Rakoto Aina, Rakoto Aina (MAT 2025/014) — {{INCONNU}} {{ nom_eleve }} {NOM_ELEVE}");
    // A value holding a later placeholder is filled in its turn; one holding an earlier one is not.
    values[0].second = "{{CLASSE}} / {{MATRICULE}}";
    values[4].second = "6e A {{NOM_ELEVE}}";
    // The first pass gives "{{CLASSE}} / {{MATRICULE}}", the second fills the number, and the
    // fifth puts in "6e A {{NOM_ELEVE}}". The pass for the name is over by then, so that text
    // remains.
    EXPECT_EQ(fillTemplate("{{NOM_ELEVE}}", values), "6e A {{NOM_ELEVE}} / MAT 2025/014");
    EXPECT_EQ(fillTemplate("", values), "");
}

TEST(TemplateFill, AutomaticNumbersDependOnYearPupilAndDateOnly) {
    EXPECT_EQ(automaticCertificateNumber("2025–2026", "MAT 2025/014", "2026-06-30"), "CERT-20252026-MAT_2025_014-20260630");
    // Letters are dropped from the label, and an empty date still leaves the last dash.
    EXPECT_EQ(automaticCertificateNumber("Année 2025", "E-01", ""), "CERT-2025-E-01-");
    EXPECT_EQ(automaticCertificateNumber("2025–2026", "MAT 2025/014", "2026-06-30"),
              automaticCertificateNumber("2025–2026", "MAT 2025/014", "2026-06-30"));
    EXPECT_EQ(pupilName({{"last_name", " Rakoto "}, {"first_name", ""}}), "Rakoto");
}

}  // namespace
}  // namespace tavelune::school
