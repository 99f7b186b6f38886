/*
 * Checks the printed timetable by saving slots through the commands, printing to a file and
 * reading back its words, positions, colours and properties. Most layout checks go through
 * wordsUnder, which finds the words of one day's column between two heights, so a test can tell
 * which cell a text landed in. The remaining tests cover refused selections, a cancelled or failed
 * save, and a grid that runs over several pages. Positions are in millimetres from the top left of
 * a 297 by 210 page.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/timetable/timetable_test_school.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;
using pdf::testing::PdfFile;
using TimetablePdf = testing::TimetableSchool;

// Same order as the printed columns; the Monday test relies on "Lundi" being first.
const std::vector<std::string> kDays = {"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};

// The words of page 1 whose middle lies in the column under `day` and between two heights. The
// head's texts are centred in their columns and the table starts at the 8 mm margin, so each
// column's right edge is its heading's centre mirrored over its left edge.
std::vector<std::string> wordsUnder(const PdfFile& file, const std::string& day, double top, double bottom) {
    // Both edges start at the table's left margin, so the first pass yields the hour column.
    double left = 8, right = 8;
    for (const std::string& heading : std::vector<std::string>{"Heure", "Lundi", "Mardi", "Mercredi", "Jeudi",
                                                               "Vendredi", "Samedi", "Dimanche"}) {
        const auto word = file.word(heading, 1);
        left = right;
        // The sum of a word's edges is twice its centre. With the hour column from 8 to 30,
        // "Heure" is centred on 19, and 38 - 8 gives the right edge 30, which becomes the left
        // edge of "Lundi" on the next pass.
        right = word.left + word.right - left;
        // Stopping here leaves left and right as the edges of the requested column.
        if (heading == day) break;
    }
    std::vector<std::string> found;
    for (const auto& w : file.words()) {
        // A word belongs to the cell that holds its middle, so one that comes close to a border is
        // still counted once.
        const double x = (w.left + w.right) / 2, y = (w.top + w.bottom) / 2;
        if (w.page == 1 && x > left && x < right && y > top && y < bottom) found.push_back(w.text);
    }
    return found;
}

TEST_F(TimetablePdf, PrintsAClassAsALandscapeGridOfItsTimesAndTheSevenDays) {
    // Known school details let the test look for them in the band, the legal line and the PDF's
    // author.
    insert("UPDATE school_settings SET name='École Les Flamboyants', address='Lot II A 12 Antsirabe', phone='034 00 000 01', "
           "email='contact@flamboyants.mg', nif='NIF-42', stat='STAT-7' WHERE id=1");
    save(course({{"location", "Salle 3"}}));                                            // Monday 08:00–09:00
    save(course({{"day_of_week", 5}, {"end_time", "10:00"}, {"subject_id", french}, {"teacher_id", zafy},
                 {"title", "Dictée"}}));                                                 // Friday 08:00–10:00
    save(course({{"day_of_week", 3}, {"subject_id", french}, {"teacher_id", zafy}}));     // Wednesday 08:00–09:00
    // An activity tied to a class belongs on that class's page, not among the common activities.
    save(activity({{"day_of_week", 2}, {"class_id", classA}, {"start_time", "14:00"}, {"end_time", "15:00"}}));
    save(course({{"class_id", classB}, {"day_of_week", 4}, {"start_time", "07:00"}, {"end_time", "08:00"}}));  // another class

    const auto file = printed({{"yearId", year}, {"classId", classA}});
    // The space in "6e A" and the dash in "2025–2026" both become underscores in the proposed file
    // name.
    EXPECT_EQ(saveDialog.defaultName, "Emploi_du_temps_6e_A_2025_2026.pdf");
    ASSERT_EQ(saveDialog.filters.size(), 1u);
    EXPECT_EQ(saveDialog.filters[0].name, "Document PDF");

    const std::string info = file->info();
    EXPECT_THAT(info, HasSubstr("Title:           EMPLOI DU TEMPS - 6e A - 2025–2026\n"));
    EXPECT_THAT(info, HasSubstr("Subject:         Emploi du temps scolaire par classe\n"));
    EXPECT_THAT(info, HasSubstr("Author:          École Les Flamboyants\n"));
    EXPECT_THAT(info, HasSubstr("Creator:         Tavelune\n"));
    EXPECT_THAT(info, ContainsRegex("Pages: +1\n"));
    // A4 on its side: 297 mm is 841.89 points and 210 mm is 595.28, at 72 points to the inch.
    EXPECT_THAT(info, HasSubstr("Page size:       841.89 x 595.28 pts (A4)"));

    const std::string text = file->text("-layout");
    for (const char* expected : {"École Les Flamboyants", "Lot II A 12 Antsirabe", "034 00 000 01 · contact@flamboyants.mg",
                                 "EMPLOI DU TEMPS - 6e A", "Année scolaire 2025–2026", "NIF : NIF-42 · STAT : STAT-7",
                                 "Page 1 / 1"}) {
        EXPECT_THAT(text, HasSubstr(expected)) << expected;
    }
    EXPECT_THAT(text, Not(HasSubstr("07:00")));  // 5e B's slot

    // Head: the hour column, then the seven days from left to right.
    double previous = 0;
    for (const std::string& heading : std::vector<std::string>{"Heure", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi",
                                                               "Samedi", "Dimanche"}) {
        const auto word = file->word(heading, 1);
        EXPECT_GT(word.left, previous) << heading;
        // The grid starts at 53 when the band's texts do not wrap, so the head's words lie just
        // below that height.
        EXPECT_GT(word.top, 53) << heading;
        EXPECT_LT(word.top, 60) << heading;
        previous = word.left;
    }
    EXPECT_LT(file->word("Dimanche", 1).right, 297 - 8);

    // Rows: 08:00–09:00, 08:00–10:00, 14:00–15:00, in time order; the first column holds both times.
    const auto words = file->words();
    // No slot of this class ends at 08:00 or 14:00, so each match is the start of a row. The slot
    // of the other class ends at 08:00 and would add a fourth match if it were printed.
    std::vector<double> rowTops;
    for (const auto& w : words)
        if (w.text == "08:00" || w.text == "14:00") rowTops.push_back(w.top);
    ASSERT_EQ(rowTops.size(), 3u);
    EXPECT_TRUE(std::is_sorted(rowTops.begin(), rowTops.end()));
    // Monday and Wednesday share 08:00–09:00 and must share one row, so its end time is printed
    // once.
    EXPECT_EQ(countOf(text, "09:00"), 1);
    EXPECT_EQ(countOf(text, "10:00"), 1);
    EXPECT_EQ(countOf(text, "15:00"), 1);

    // One millimetre above each start time separates a row from the one before it. The last row is
    // cut at 190, just above the 192 where the table has to stop.
    const double row1 = rowTops[0] - 1, row2 = rowTops[1] - 1, row3 = rowTops[2] - 1, end = 190;
    // The cell's two lines read as one list: the subject, then teacher and room, with the dot
    // between them as a word of its own.
    EXPECT_EQ(wordsUnder(*file, "Lundi", row1, row2),
              (std::vector<std::string>{"Mathématiques", "Rabe", "Hery", "·", "Salle", "3"}));
    EXPECT_EQ(wordsUnder(*file, "Mercredi", row1, row2), (std::vector<std::string>{"Français", "Zafy", "Mamy"}));
    EXPECT_EQ(wordsUnder(*file, "Vendredi", row2, row3),
              (std::vector<std::string>{"Français", "-", "Dictée", "Zafy", "Mamy"}));
    // This slot has no title, teacher or room, so the cell holds the activity's name alone.
    EXPECT_EQ(wordsUnder(*file, "Mardi", row3, end), (std::vector<std::string>{"Échecs"}));
    // One dash for each of the three rows: a free day still gets its cells.
    for (const char* free : {"Jeudi", "Samedi", "Dimanche"}) {
        EXPECT_EQ(wordsUnder(*file, free, row1, end), (std::vector<std::string>{"-", "-", "-"})) << free;
    }

    // The band spans the landscape width; the footer sits at the foot of the landscape page.
    const auto page = file->render(1, 50);
    // x = 290 lies beyond the 210 mm of an upright page, so the green there shows that the band
    // follows the landscape width. The second point lies below the band, on white paper.
    EXPECT_EQ(page.colour(290, 14), (std::array<int, 3>{11, 61, 46}));
    EXPECT_EQ(page.colour(150, 32), (std::array<int, 3>{255, 255, 255}));
    // The number is placed at 210 - 4 = 206 and the legal line at 210 - 8 = 202; each range below
    // surrounds one of these heights.
    const auto number = file->word("Page", 1);
    EXPECT_GT(number.bottom, 203);
    EXPECT_LT(number.bottom, 207);
    // The page number is the lowest line, so the words from its top downwards are its own, and the
    // greatest right edge is where it ends.
    double numberEnd = 0;
    for (const auto& w : words)
        if (w.top > number.top - 0.5) numberEnd = std::max(numberEnd, w.right);
    EXPECT_NEAR(numberEnd, 297 - 8, 0.3);  // "Page 1 / 1" ends at the right margin
    const auto legal = file->word("NIF-42", 1);
    EXPECT_GT(legal.bottom, 199);
    EXPECT_LT(legal.bottom, 203);
}

TEST_F(TimetablePdf, AClassWithOnlyMondaySlotsKeepsAllSevenColumns) {
    save(course());
    save(course({{"start_time", "10:00"}, {"end_time", "11:00"}}));
    const auto file = printed({{"yearId", year}, {"classId", classA}});
    for (const std::string& day : kDays) EXPECT_NO_THROW(file->word(day, 1)) << day;
    // From 61 down the head is left out, and both rows of the column are read together.
    EXPECT_EQ(wordsUnder(*file, "Lundi", 61, 190), (std::vector<std::string>{"Mathématiques", "Rabe", "Hery",
                                                                            "Mathématiques", "Rabe", "Hery"}));
    // Starts at 1 to skip "Lundi", the one day with slots.
    for (size_t i = 1; i < kDays.size(); ++i) {
        EXPECT_EQ(wordsUnder(*file, kDays[i], 61, 190), (std::vector<std::string>{"-", "-"})) << kDays[i];
    }
}

TEST_F(TimetablePdf, PrintsTheCommonActivitiesWithSeveralSlotsInOneCell) {
    // This slot and the next have the same day and times and no class, so they must end up in one
    // cell of the common page.
    save(activity({{"day_of_week", 2}, {"start_time", "14:00"}, {"end_time", "16:00"}, {"title", "Tournoi"}}));
    save(activity({{"day_of_week", 2}, {"start_time", "14:00"}, {"end_time", "16:00"}, {"teacher_id", zafy},
                   {"location", "Cour"}}));
    const std::int64_t chorus =
        insert("INSERT INTO activities (academic_year_id,name) VALUES ($1,'Chant')", Json::array({year}));
    // These two slots use an activity that is deleted below, one without a title and one with, to
    // reach both fallbacks of the cell's text.
    save(activity({{"day_of_week", 6}, {"activity_id", chorus}}));
    save(activity({{"day_of_week", 7}, {"activity_id", chorus}, {"title", "Répétition"}}));
    insert("DELETE FROM activities WHERE id=$1", Json::array({chorus}));  // its slots stay, without a name
    save(course());  // a class's slot is not common

    const auto file = printed({{"yearId", year}});
    EXPECT_EQ(saveDialog.defaultName, "Emploi_du_temps_Activites_communes_2025_2026.pdf");
    EXPECT_THAT(file->info(), HasSubstr("Title:           ACTIVITÉS COMMUNES - PLUSIEURS CLASSES - 2025–2026\n"));
    EXPECT_THAT(file->info(), HasSubstr("Author:          Mon établissement\n"));
    const std::string text = file->text("-layout");
    EXPECT_THAT(text, HasSubstr("ACTIVITÉS COMMUNES - PLUSIEURS CLASSES"));
    EXPECT_THAT(text, HasSubstr("Mon établissement"));
    EXPECT_THAT(text, Not(HasSubstr("Mathématiques")));
    // The settings are untouched in this test, so there is no NIF and no legal line to print.
    EXPECT_THAT(text, Not(HasSubstr("NIF")));

    const auto tuesday = wordsUnder(*file, "Mardi", 61, 190);
    // The first dash is Tuesday's free cell in the earlier row of the weekend slots. The second
    // joins "Échecs" to its title "Tournoi".
    EXPECT_EQ(tuesday, (std::vector<std::string>{"-", "Échecs", "-", "Tournoi", "Échecs", "Zafy", "Mamy", "·", "Cour"}));
    // The two slots of one cell stand apart by an empty line.
    const auto cellWords = file->words();
    std::vector<double> chessTops;
    for (const auto& w : cellWords)
        if (w.text == "Échecs") chessTops.push_back(w.top);
    ASSERT_EQ(chessTops.size(), 2u);
    // The grid's 7.2 point type with a line factor of 1.15 is 8.28 points, about 2.92 mm. The
    // first slot has no teacher or room and takes one line, so the second starts two lines lower,
    // about 5.84 mm.
    const double lineHeight = 7.2 * 1.15 / (72 / 25.4);
    EXPECT_NEAR(chessTops[1] - chessTops[0], 2 * lineHeight, 0.3);

    // A slot whose activity is gone prints its title, else "Créneau".
    EXPECT_EQ(wordsUnder(*file, "Samedi", 61, 190), (std::vector<std::string>{"Créneau", "-"}));
    EXPECT_EQ(wordsUnder(*file, "Dimanche", 61, 190), (std::vector<std::string>{"Répétition", "-"}));
}

TEST_F(TimetablePdf, RefusesAnEmptyOrUnknownSelectionBeforeAnyDialog) {
    // The only slot belongs to the other class, which leaves both the first class and the common
    // activities empty for the last two cases.
    save(course({{"class_id", classB}}));
    struct Case {
        Json args;
        std::string message;
    };
    // A null, absent or unknown year gives the same message, and so does a class that is unknown
    // or belongs to another year.
    for (const Case& c : std::vector<Case>{
             {{{"yearId", nullptr}, {"classId", classA}}, "Sélectionnez une année scolaire."},
             {Json::object(), "Sélectionnez une année scolaire."},
             {{{"yearId", 999}}, "Sélectionnez une année scolaire."},
             {{{"yearId", year}, {"classId", oldClass}}, "Classe introuvable pour l’année scolaire sélectionnée."},
             {{{"yearId", year}, {"classId", 999}}, "Classe introuvable pour l’année scolaire sélectionnée."},
             {{{"yearId", year}, {"classId", classA}}, "Aucun créneau n’est enregistré pour cette classe."},
             {{{"yearId", year}, {"classId", nullptr}}, "Aucune activité commune n’est enregistrée."},
         }) {
        const shell::Outcome outcome = print(c.args);
        EXPECT_FALSE(outcome.ok) << c.args.dump();
        EXPECT_EQ(outcome.error, c.message) << c.args.dump();
    }
    // Each refusal is thrown before savePdf is reached, so the dialog was not opened once in the
    // whole loop.
    EXPECT_EQ(saveDialog.calls, 0);
}

TEST_F(TimetablePdf, ACancelledDialogWritesNothingAndAClosedYearStillPrints) {
    save(course());
    // Closing the year blocks saving a slot but not printing, which never asks whether the year is
    // open.
    school.closeYear(year);
    saveDialog.answer.reset();
    const shell::Outcome cancelled = print({{"yearId", year}, {"classId", classA}});
    // A cancelled dialog is a normal outcome with the value false, not an error.
    EXPECT_TRUE(cancelled.ok) << cancelled.error;
    EXPECT_EQ(cancelled.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "emploi.pdf"));

    const auto file = printed({{"yearId", year}, {"classId", classA}});
    EXPECT_THAT(file->text(), HasSubstr("Mathématiques"));

    // The folder does not exist, so the path is accepted by the dialog and the failure comes when
    // the file is written.
    saveDialog.answer = dir / "absent-folder" / "emploi.pdf";
    const shell::Outcome failed = print({{"yearId", year}, {"classId", classA}});
    EXPECT_FALSE(failed.ok);
    EXPECT_THAT(failed.error, ::testing::StartsWith("Le PDF a été créé, mais son écriture a échoué : "));
}

TEST_F(TimetablePdf, ALongGridRunsOverPagesWithItsHeadAndAFooterOnEach) {
    insert("UPDATE school_settings SET logo_data=$1, nif='NIF-42' WHERE id=1", Json::array({pdf::testing::kBluePng}));
    for (int i = 0; i < 30; ++i) {
        // Thirty slots of 20 minutes from 06:00, the last from 15:40 to 16:00. Each begins when
        // the one before ends, so none conflicts although class and teacher are the same, and the
        // distinct times give thirty rows.
        const int start = 6 * 60 + i * 20;
        auto clock = [](int minutes) {
            // Five characters and the closing zero byte.
            char text[6];
            std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
            return std::string(text);
        };
        save(course({{"start_time", clock(start)}, {"end_time", clock(start + 20)}}));
    }
    const auto file = printed({{"yearId", year}, {"classId", classA}});
    const std::string all = file->text();
    // The extracted text has one form feed per page, so counting them counts the pages.
    const int pages = countOf(all, "\f");
    ASSERT_GE(pages, 2);
    // The logo, once, on the first page.
    const auto images = pdf::testing::rowsOf(file->images());
    ASSERT_EQ(images.size(), 3u);  // two heading lines, then one image
    EXPECT_EQ(images[2][0], "1");
    for (int page = 1; page <= pages; ++page) {
        const std::string text = file->pageText(page);
        EXPECT_THAT(text, HasSubstr("Page " + std::to_string(page) + " / " + std::to_string(pages))) << page;
        EXPECT_THAT(text, HasSubstr("NIF : NIF-42")) << page;
        EXPECT_THAT(text, HasSubstr("Dimanche")) << page;
        // The heading is expected on page 1 and must be absent from later pages, while the table
        // head and the footer repeat.
        EXPECT_EQ(text.find("EMPLOI DU TEMPS") != std::string::npos, page == 1) << page;
    }
    EXPECT_THAT(file->pageText(pages), HasSubstr("15:40"));
    // The table keeps above the footer: nothing between the bottom margin and the rule.
    for (const auto& w : file->words()) {
        // Leaves out the footer's own words, along with numbers and words with a slash; the rest
        // must end above the bottom margin at 210 - 18 = 192, give or take half a millimetre.
        if (w.text != "Page" && w.text != "NIF" && w.text != ":" && w.text != "NIF-42" && w.text.find('/') == std::string::npos &&
            !std::all_of(w.text.begin(), w.text.end(), ::isdigit)) {
            EXPECT_LT(w.bottom, 210 - 18 + 0.5) << w.text << " on page " << w.page;
        }
    }
}

}  // namespace
}  // namespace tavelune::school
