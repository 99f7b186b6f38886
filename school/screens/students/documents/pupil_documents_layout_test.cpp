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

INSTANTIATE_TEST_SUITE_P(Schools, PupilDocumentsLayout, ::testing::Values(testing::ordinary(), testing::hostile()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelune::school
