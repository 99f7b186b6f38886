// The three pupil documents, from a real database, read back with poppler: no word off its
// page, none printed over another, and the texts each must hold all there, for an ordinary
// school and for a hostile one.
#include "school/documents/documents_layout_test_support.hpp"
#include "school/screens/students/documents/pupil_documents.hpp"

namespace tavelune::school {
namespace {

// A suite of its own, so that each file instantiates only its own tests.
struct PupilDocumentsLayout : testing::DocumentsLayout {};
using Json = nlohmann::json;
using testing::LayoutRules;

TEST_P(PupilDocumentsLayout, PupilDocuments) {
    auto list = printed([&] { return generateStudentListPdf(*db, saveDialog, yearRow, Json(nullptr), ""); });
    expectSound("pupil list", *list, {"LISTE DES ÉLÈVES", "Effectif total : 1"});
    auto record = printed([&] { return generateStudentRecordPdf(*db, saveDialog, yearRow, Json(enrollment)); });
    expectSound("pupil record", *record, {"FICHE COMPLÈTE DE L'ÉLÈVE", "Discipline et règlement de l'école"});
    auto notebook = printed([&] {
        return generateCorrespondenceNotebookPdf(*db, saveDialog, yearRow, Json(enrollment), Json(3),
                                                 {"rules", "messages", "homework"});
    });
    expectSound("notebook", *notebook, {"CARNET DE CORRESPONDANCE", "TRAVAIL ET COMPORTEMENT"});
}

// A real school's names: an 80-character name whole on at most two lines in every document.
struct RealSchoolPupilDocuments : testing::RealSchool {};

TEST_P(RealSchoolPupilDocuments, PupilDocuments) {
    auto list = printed([&] { return generateStudentListPdf(*db, saveDialog, yearRow, Json(nullptr), ""); });
    expectSound("pupil list", *list, a4({"LISTE DES ÉLÈVES", "Effectif total : 1"}, {pupil}));
    auto record = printed([&] { return generateStudentRecordPdf(*db, saveDialog, yearRow, Json(enrollment)); });
    expectSound("pupil record", *record, a4({"FICHE COMPLÈTE DE L'ÉLÈVE"}, {pupil}));
    auto notebook = printed([&] {
        return generateCorrespondenceNotebookPdf(*db, saveDialog, yearRow, Json(enrollment), Json(3),
                                                 {"rules", "messages"});
    });
    expectSound("notebook", *notebook, a4({"CARNET DE CORRESPONDANCE"}, {pupil}));
}

// One unbroken name of 150 letters breaks in its own wide column; the registration numbers
// keep a column that shows them whole.
TEST_P(RealSchoolPupilDocuments, AnUnbrokenNameLeavesTheOtherColumnsTheirRoom) {
    const std::string unbroken = "RAKOTOARIMANANAANDRIAMAHEFAFANOMEZANTSOATSIORINIRINAMIARANTSOAHERINJAKA"
                                 "RAKOTOARIMANANAANDRIAMAHEFAFANOMEZANTSOATSIORINIRINAMIARANTSOAHERINJAKAABCDEFGH";
    ASSERT_EQ(unbroken.size(), 150u);
    db->execute("UPDATE students SET last_name=$1", Json::array({unbroken}));
    auto list = printed([&] { return generateStudentListPdf(*db, saveDialog, yearRow, Json(nullptr), ""); });
    expectSound("pupil list", *list, a4({"LISTE DES ÉLÈVES"}, {}));
    const std::string text = list->text();
    for (const char* whole : {"Matricule", "M-001", "Responsable", "Rabe Paul"})
        EXPECT_NE(text.find(whole), std::string::npos) << whole;
    EXPECT_NE(text.find("RAKOTOARIMANANAANDRIAMAHEFA"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Madagascar, RealSchoolPupilDocuments, ::testing::Values(testing::malagasy()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Schools, PupilDocumentsLayout, ::testing::Values(testing::ordinary(), testing::hostile()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelune::school
