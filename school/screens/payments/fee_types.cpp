/*
 * Checks the fields of a new fee type and inserts it in one transaction, so a refusal leaves
 * nothing written. The checks run in a fixed order and the first to fail decides the message the
 * user gets. A duplicate is not looked for beforehand: the database refuses it, and that error is
 * reworded on the way out.
 */
#include "school/screens/payments/fee_types.hpp"

#include <algorithm>
#include <cmath>

#include "school/shared/formatting.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/arg_rules.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {

std::int64_t createFeeType(storage::Database& db, const FeeTypeInput& input) {
    try {
        return db.transaction([&](storage::Connection& c) {
            storage::assertYearOpen(db, input.yearId);
            if (input.classId.is_null()) throw AppError("Sélectionnez la classe concernée.");
            const std::string name = trimBlanks(input.name);
            if (name.empty()) throw AppError("Saisissez le libellé du frais.");
            // The class must belong to the year given: a class id of another year finds no row
            // here and is refused.
            if (c.select("SELECT id FROM classes WHERE id=$1 AND academic_year_id=$2",
                         storage::Json::array({input.classId, input.yearId}))
                    .empty()) {
                throw AppError("Classe introuvable.");
            }
            if (input.frequency != "unique" && input.frequency != "mensuel" && input.frequency != "trimestriel") {
                throw AppError("Choisissez une fréquence valide.");
            }
            // A negative amount becomes 0 before the whole-number test, so -5 is stored as 0 while
            // 1500.5 is refused.
            const double amount = std::max(0.0, numberOrZero(input.amount));
            if (std::floor(amount) != amount || amount > static_cast<double>(shell::rule::kMaxAriary)) {
                throw AppError("Le montant indicatif doit être un nombre entier d’ariary.");
            }
            return c
                .execute("INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) "
                         "VALUES ($1,$2,$3,$4,$5)",
                         storage::Json::array({input.yearId, input.classId, name,
                                               static_cast<std::int64_t>(amount), input.frequency}))
                .lastInsertId;
        });
    } catch (const storage::DatabaseError& e) {
        // The duplicate is recognised by the error's text; other database errors go on to the
        // caller unchanged.
        if (std::string(e.what()).find("UNIQUE") != std::string::npos) {
            throw AppError("Ce type de frais existe déjà pour cette classe.");
        }
        throw;
    }
}

}  // namespace tavelune::school
