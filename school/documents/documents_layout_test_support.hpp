/*
 * Builds the data and the checks that the layout tests run on. SetUp turns the Fixture chosen as
 * test parameter into linked database rows and keeps the ids that the document generators ask for.
 * A test then passes a generator call to printed(), which answers the save dialog, runs the call
 * and loads the written file, and gives the result to expectSound(), which reports each layout
 * problem as a failure. RealSchool adds the full names and the page rules used with the school of
 * malagasy().
 */
#pragma once
// What the documents' layout tests share: one school in a real database, ordinary or hostile
// (logo, very long stored texts, many lines), with a pupil, grades, a receipt, a pay, an
// activity, a timetable slot and a certificate template; a document made into a file and read
// back with poppler, then checked: no word off its page, none printed over another, and the
// texts it must hold all there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "school/documents/pdf_layout_check_test_support.hpp"
#include "school/documents/sample_images_test_support.hpp"
#include "school/documents/save_dialog_test_support.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school::testing {

using Json = nlohmann::json;
using pdf::testing::layoutProblems;
using pdf::testing::LayoutRules;
using pdf::testing::PdfFile;

// `words` copies of a word and a blank: a long text that still breaks at blanks.
inline std::string repeated(const std::string& word, std::size_t length) {
    // The length counts bytes, not characters, and is a minimum, since whole copies are added
    // until it is reached. "Savoir et discipline" with its blank is 21 bytes, so a length of 300
    // gives 15 copies, 315 bytes. A length of 0 gives an empty text.
    std::string text;
    while (text.size() < length) text += word + " ";
    // The text ends with a blank, which keeps a marker appended to it a separate word.
    return text;
}

// What differs between the two schools.
struct Fixture {
    // Also serves as test name suffix, where blanks and punctuation are not allowed.
    const char* name;
    // The three functions below fill these fields by position. Nearly all are strings, so a
    // swapped pair would still compile and put a text in the wrong column.
    std::string schoolName, address, nif, stat, authorization, logo, slogan;
    // Several of these feed more than one table: lastName names both pupil and teacher, className
    // is also the teacher's specialty, and feeName is reused for the pay extras, the activity and
    // the timetable slot.
    std::string lastName, className, feeName, reference, note, description, rules;
    int receiptLines, payExtraLines;
};

inline Fixture ordinary() {
    // The empty texts matter as much as the filled ones: this school has no logo, STAT,
    // authorization number, slogan or payment note.
    return {"ordinary", "Lycée Tsara", "Lot II A 12 Antsirabe", "NIF 1234", "", "", "", "",
            "Rabe", "6e A", "Écolage", "MV-778", "", "Match le samedi. FIN-DE-DESCRIPTION", "Respect des horaires.",
            1, 1};
}

inline Fixture hostile() {
    // The long texts have blanks to break at, so they can be wrapped, but they range from 60 bytes
    // to half a mebibyte. Only the description ends with a marker; the layout tests do not ask for
    // the other long texts in full.
    return {"hostile",
            repeated("École Privée Les Palmiers d'Ambohidratrimo", 512 * 1024),
            repeated("Lot IVX 45 bis Ambohidratrimo route nationale 4", 400),
            "NIF 4001234567 — numéro d’identification fiscale de l’établissement scolaire",
            "STAT 85101 11 2010 0 01234 délivré par l’institut national de la statistique",
            "Arrêté n° 2010-1234/MEN/DREN/CISCO portant ouverture de l’établissement privé",
            pdf::testing::kBluePng,
            repeated("Savoir et discipline", 300),
            repeated("Rakotomalalaharimanana", 100000),
            repeated("Terminale scientifique option mathématiques", 60),
            repeated("Frais de scolarité et de cantine du premier trimestre", 60),
            repeated("Virement MVola référence", 200),
            repeated("Paiement reçu en plusieurs fois par le tuteur légal", 2000),
            repeated("Une sortie longuement décrite avec ses horaires et ses consignes", 9000) + "FIN-DE-DESCRIPTION",
            repeated("Le respect des horaires est exigé de chacun", 6000),
            6, 16};
}

// A real school of Madagascar: its logo, an 80-character pupil's name as they are given here,
// a receipt of six monthly lines with a note, a pay with fifteen extra lines.
inline constexpr const char* kMalagasyLastName =
    "RAKOTOARIMANANA ANDRIAMAHEFA Fanomezantsoa Tsiorinirina Miarantsoa Herilala";

inline Fixture malagasy() {
    return {"malagasy", "Lycée Privé Fanantenana Ambohimanarina", "Lot II M 85 Ambohimanarina Antananarivo",
            "NIF 4001234567", "STAT 85101 11 2010 0 01234", "", pdf::testing::kBluePng, "",
            kMalagasyLastName, "Terminale A2", "Écolage mensuel", "MVola 0341234567",
            "Payé par la grand-mère pour les six mois du premier semestre.", "Sortie pédagogique. FIN-DE-DESCRIPTION",
            "Respect des horaires.", 6, 15};
}

// The database, its folder and the insert and rows helpers come from ScreenCommands. GoogleTest
// makes a new object for each test, so no test sees the ids of another.
struct DocumentsLayout : ::testing::TestWithParam<Fixture>, tavelune::testing::ScreenCommands {
    SaveDialog saveDialog;
    std::int64_t year = 0, classId = 0, enrollment = 0, payroll = 0, templateId = 0;
    Json yearRow;
    // Links the payment rows to the receipt: SetUp stores it in each of them and the tests ask for
    // the receipt by it.
    std::string batch = "batch-1";

    // The order follows the references between the tables: year, class and pupil come before the
    // enrollment, and that before the grade, the payments and the activity enrollment.
    void SetUp() override {
        const Fixture& f = GetParam();
        // Changes the row with id 1, which the new database must already contain. The
        // authorization date is filled for each school, even where the number is empty.
        db->execute(
            "UPDATE school_settings SET name=$1,address=$2,phone='034 00 000 00',email='contact@ecole.mg',nif=$3,"
            "stat=$4,authorization_number=$5,authorization_date='2010-09-01',logo_data=$6,slogan=$7,"
            "director_name='Mme Directrice' WHERE id=1",
            Json::array({f.schoolName, f.address, f.nif, f.stat, f.authorization, f.logo, f.slogan}));
        year = insert("INSERT INTO academic_years (label,start_date,end_date,is_active) VALUES "
                      "('2025-2026','2025-09-01','2026-07-15',1)");
        // The generators take the whole year row, so it is read back with all its columns rather
        // than built by hand.
        yearRow = rows("SELECT * FROM academic_years WHERE id=$1", Json::array({year})).front();
        classId = insert("INSERT INTO classes (academic_year_id,name,room) VALUES ($1,$2,'Salle 3')",
                         Json::array({year, f.className}));
        const std::int64_t student = insert(
            "INSERT INTO students (registration_number,last_name,first_name,gender,birth_date,birth_place,"
            "guardian_name,guardian_phone,address) VALUES ('M-001',$1,'Hery','Masculin','2014-02-03','Antsirabe',"
            "'Rabe Paul','034 11 222 33','Lot 12')",
            Json::array({f.lastName}));
        enrollment = insert("INSERT INTO enrollments (academic_year_id,student_id,class_id,enrollment_date) "
                            "VALUES ($1,$2,$3,'2025-09-02')",
                            Json::array({year, student, classId}));
        const std::int64_t subject =
            insert("INSERT INTO subjects (academic_year_id,name) VALUES ($1,'Mathématiques')", Json::array({year}));
        // An empty note would leave the appreciation blank, so the ordinary school gets "Bien" and
        // the others their note.
        insert("INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score,coefficient,appreciation) "
               "VALUES ($1,$2,$3,'1er trimestre',14,2,$4)",
               Json::array({year, enrollment, subject, f.note.empty() ? "Bien" : f.note}));
        const std::int64_t feeType = insert(
            "INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) VALUES ($1,$2,$3,25000,'mensuel')",
            Json::array({year, classId, f.feeName}));
        // The lines share batch and receipt number, so they form one receipt. Six lines of 25000
        // come to 150000.
        for (int line = 0; line < f.receiptLines; ++line)
            insert("INSERT INTO payments (academic_year_id,enrollment_id,class_id,fee_type_id,batch_id,receipt_number,"
                   "payment_date,amount,method,mobile_operator,reference,notes,period_month) VALUES "
                   "($1,$2,$3,$4,$5,'REC-2025-0001','2025-10-01',25000,'Mobile Money','MVola',$6,$7,$8)",
                   Json::array({year, enrollment, classId, feeType, batch, f.reference, f.note,
                                "2025-" + std::string(line < 1 ? "10" : "1") + std::to_string(line % 10)}));
        const std::int64_t teacher = insert(
            "INSERT INTO teachers (employee_number,last_name,first_name,base_salary,specialty) VALUES "
            "('T-01',$1,'Voahirana',400000,$2)",
            Json::array({f.lastName, f.className}));
        Json extras = Json::array();
        // The number after the label tells the lines apart, as in "Écolage 0" for the ordinary
        // school.
        for (int line = 0; line < f.payExtraLines; ++line)
            extras.push_back({{"label", f.feeName + " " + std::to_string(line)}, {"amount", 1000}});
        // The same extras are stored as earnings and as deductions, so they cancel out: 16 lines
        // add 16000 to each side. The net salary is a fixed 395000 whatever their number, which
        // lets one amount in words be expected for both schools of the layout tests.
        payroll = insert(
            "INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,"
            "employer_cost,other_earnings_json,other_deductions_json,paid_at) VALUES "
            "($1,$2,'2025-10',400000,420000,395000,450000,$3,$4,'2025-10-31')",
            Json::array({year, teacher, extras.dump(), extras.dump()}));
        insert("INSERT INTO expenses (academic_year_id,expense_date,category,description,amount,reference) VALUES "
               "($1,'2025-10-02','Fournitures',$2,12000,$3)",
               Json::array({year, f.description, f.reference}));
        const std::int64_t activity = insert(
            "INSERT INTO activities (academic_year_id,name,category,start_date,fee,description) VALUES "
            "($1,$2,'Sport','2025-10-01',5000,$3)",
            Json::array({year, f.feeName, f.description}));
        insert("INSERT INTO activity_enrollments (activity_id,enrollment_id) VALUES ($1,$2)",
               Json::array({activity, enrollment}));
        insert("INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type,class_id,"
               "subject_id,teacher_id,title,location) VALUES ($1,1,'08:00','09:00','course',$2,$3,$4,$5,'Salle 3')",
               Json::array({year, classId, subject, teacher, f.feeName}));
        insert("INSERT INTO school_discipline_sections (title,content,sort_order) VALUES ('Horaires',$1,1)",
               Json::array({f.rules}));
        // The description follows the sentence after an empty line, so a certificate has to print
        // a long body too. The names in double braces are placeholders for the pupil's name and
        // class.
        templateId = insert("INSERT INTO certificate_templates (name,title,body) VALUES ('Scolarité',$1,$2)",
                            Json::array({"Certificat de scolarité",
                                         "Je soussignée certifie que {{NOM_ELEVE}} est inscrit en classe de "
                                         "{{CLASSE}}.\n\n" + f.description}));
    }

    // Runs a document into a file and reads it back.
    template <class Make>
    std::unique_ptr<PdfFile> printed(Make make) {
        const std::filesystem::path target = dir / "document.pdf";
        // Without this, a generator that wrote nothing would be judged by the previous document.
        // Removing a file that does not exist is no error, so the first call passes too.
        std::filesystem::remove(target);
        // Must be set before make() runs, since the generator takes its target path from the
        // dialog.
        saveDialog.answer = target;
        // Not an ASSERT, which cannot be used in a function that returns a value. After a failure
        // the reading goes on, with no bytes if there is no file.
        EXPECT_TRUE(make());
        // Binary mode keeps the bytes of the PDF unchanged on platforms that translate line ends.
        std::ifstream in(target, std::ios::binary);
        return std::make_unique<PdfFile>(
            std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }

    // Each problem is a failure of its own that does not stop the test, so one run lists them all,
    // with the school and the document they belong to.
    void expectSound(const std::string& document, const PdfFile& pdf, const std::vector<std::string>& required) {
        for (const std::string& problem : layoutProblems(pdf, required))
            ADD_FAILURE() << GetParam().name << " " << document << ": " << problem;
    }
    void expectSound(const std::string& document, const PdfFile& pdf, const LayoutRules& rules) {
        for (const std::string& problem : layoutProblems(pdf, rules))
            ADD_FAILURE() << GetParam().name << " " << document << ": " << problem;
    }
};

// The school of `malagasy()`, with the rules of the kit's A4 pages at hand.
struct RealSchool : DocumentsLayout {
    // " Hery" must match the first name SetUp stores for the pupil. The last name has 75 letters
    // and blanks, so the whole comes to 80.
    const std::string pupil = std::string(kMalagasyLastName) + " Hery";
    // Likewise tied to the teacher's first name in SetUp; this name is 85 characters long.
    const std::string teacher = std::string(kMalagasyLastName) + " Voahirana";

    // The rules of an A4 page with the kit's footer (its rule at y 282).
    static LayoutRules a4(std::vector<std::string> required, std::vector<std::string> names,
                          std::vector<std::string> aboveFooter = {}) {
        LayoutRules rules;
        rules.required = std::move(required);
        rules.wholeNames = std::move(names);
        // 15 mm above the lower edge of a page 297 mm high.
        rules.footerTop = 282;
        rules.aboveFooter = std::move(aboveFooter);
        return rules;
    }
};

}  // namespace tavelune::school::testing
