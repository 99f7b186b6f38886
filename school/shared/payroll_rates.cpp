/*
 * Reads the single stored row of pay rates into a PayrollRates and turns that record back into
 * JSON. Both getPayrollRates overloads run the same query, fall back to the built-in rates when it
 * finds nothing, and otherwise pass the row to ratesFromRow, which reads its columns and has
 * parseIrsaBrackets decode the tax scale held as JSON text. A value payroll needs but cannot read
 * stops the load with an AppError instead of becoming zero. For output, irsaBracketsJson writes
 * the scale as text, while toJson gives it as a list inside the whole record.
 */
#include "school/shared/payroll_rates.hpp"

#include <cmath>

#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"

namespace tavelune::school {
namespace {

using storage::Json;
using OrderedJson = nlohmann::ordered_json;

constexpr const char* kSelectRates = "SELECT * FROM payroll_rates WHERE id = 1";
const std::string kUnreadableBrackets = "Le barème IRSA enregistré est illisible : ";
const std::string kUnreadableRates = "Les taux de paie enregistrés sont illisibles : ";

// Whole amounts are written as integers so that 350000 is stored as 350000, not 350000.0.
template <class JsonType = OrderedJson>
JsonType jsonNumber(double value) {
    // The limit lies below 2^53, about 9.007e15, so the cast to an integer is in range and exact.
    // NaN, infinities, larger values and fractions stay doubles: 12.25 is written as 12.25.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

// Indexes count from 0 but messages count from 1, so index 1 reads "la tranche 2".
std::string bracketName(std::size_t index) { return "la tranche " + std::to_string(index + 1); }

// Integers and decimals both pass; a missing key, null or a quoted number such as "0" throws,
// naming the bracket and the key.
double bracketNumber(const Json& bracket, const char* key, std::size_t index) {
    const auto found = bracket.find(key);
    if (found == bracket.end() || !found->is_number()) {
        throw AppError(kUnreadableBrackets + bracketName(index) + " n’a pas de valeur « " + key + " » numérique.");
    }
    return found->get<double>();
}

double rateNumber(const Json& row, const char* column) {
    const auto found = row.find(column);
    if (found == row.end() || !found->is_number()) {
        throw AppError(kUnreadableRates + "la colonne « " + std::string(column) + " » ne contient pas un nombre.");
    }
    return found->get<double>();
}

// A missing column and a null one both give none. A value that is not text is kept as its JSON
// text, so the number 5 comes back as "5".
std::optional<std::string> optionalText(const Json& row, const char* column) {
    const auto found = row.find(column);
    if (found == row.end() || found->is_null()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    return found->dump();
}

std::optional<std::int64_t> optionalInteger(const Json& row, const char* column) {
    const auto found = row.find(column);
    if (found == row.end() || !found->is_number()) return std::nullopt;
    return found->is_number_integer() ? found->get<std::int64_t>()
                                      : static_cast<std::int64_t>(found->get<double>());
}

// Columns are read in turn and the first unreadable one throws, so a caller never receives a
// partly filled record.
PayrollRates ratesFromRow(const Json& row) {
    PayrollRates rates;
    const auto date = optionalText(row, "effective_date");
    if (!date) throw AppError(kUnreadableRates + "la date d’effet manque.");
    rates.effective_date = *date;
    rates.cnaps_employee = rateNumber(row, "cnaps_employee");
    rates.cnaps_employer = rateNumber(row, "cnaps_employer");
    rates.ostie_employee = rateNumber(row, "ostie_employee");
    rates.ostie_employer = rateNumber(row, "ostie_employer");
    rates.contribution_ceiling = rateNumber(row, "contribution_ceiling");
    rates.family_reduction = rateNumber(row, "family_reduction");
    rates.family_reduction_limit = rateNumber(row, "family_reduction_limit");
    rates.irsa_minimum = rateNumber(row, "irsa_minimum");
    const auto brackets = optionalText(row, "irsa_brackets");
    if (!brackets) throw AppError(kUnreadableBrackets + "le texte manque.");
    rates.irsa_brackets = parseIrsaBrackets(*brackets);
    // These columns are read leniently, since no pay computation depends on them. Filling `stored`
    // is also what marks the record as read from the database, even when each optional column is
    // null.
    rates.stored = StoredRatesInfo{
        .id = optionalInteger(row, "id").value_or(1),
        .remote_url = optionalText(row, "remote_url"),
        .auto_update = optionalInteger(row, "auto_update"),
        .last_checked_at = optionalText(row, "last_checked_at"),
        .source_note = optionalText(row, "source_note"),
    };
    return rates;
}

Json nullable(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::string irsaBracketsJson(const std::vector<IrsaBracket>& brackets) {
    // The ordered JSON type keeps keys in insertion order, so the three assignments below fix the
    // order in the stored text.
    OrderedJson list = OrderedJson::array();
    for (const auto& bracket : brackets) {
        OrderedJson item = OrderedJson::object();
        item["from"] = jsonNumber(bracket.from);
        item["to"] = bracket.to ? jsonNumber(*bracket.to) : OrderedJson(nullptr);
        item["rate"] = jsonNumber(bracket.rate);
        list.push_back(std::move(item));
    }
    return list.dump();
}

std::vector<IrsaBracket> parseIrsaBrackets(const std::string& text) {
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw AppError(kUnreadableBrackets + storage::kInvalidJsonCause + " (erreur au caractère " +
                       std::to_string(e.byte) + ").");
    } catch (const Json::exception&) {
        // A number too large for the reader ("1e999") and the like.
        throw AppError(kUnreadableBrackets + storage::kInvalidJsonCause + ".");
    }
    // An empty list passes and gives an empty scale. Only the shape and the number types are
    // checked here; the brackets keep their stored order and bounds.
    if (!parsed.is_array()) throw AppError(kUnreadableBrackets + "une liste de tranches est attendue.");
    std::vector<IrsaBracket> brackets;
    brackets.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const Json& item = parsed[i];
        if (!item.is_object()) throw AppError(kUnreadableBrackets + bracketName(i) + " n’est pas un objet.");
        IrsaBracket bracket;
        bracket.from = bracketNumber(item, "from", i);
        const auto to = item.find("to");
        // A missing "to" and a null one both leave the bracket open at the top, but any other
        // value that is not a number throws.
        if (to != item.end() && !to->is_null()) bracket.to = bracketNumber(item, "to", i);
        bracket.rate = bracketNumber(item, "rate", i);
        brackets.push_back(bracket);
    }
    return brackets;
}

PayrollRates getPayrollRates(storage::Database& db) {
    const Json row = db.selectOne(kSelectRates);
    // The defaults are returned as a copy with `stored` empty, which lets a caller tell them from
    // a row that was read.
    return row.is_null() ? defaultPayrollRates : ratesFromRow(row);
}

// Serves code that already holds a connection, such as an onWriter callback. The select gives a
// list here, so emptiness is tested before front() is used.
PayrollRates getPayrollRates(storage::Connection& c) {
    const Json rows = c.select(kSelectRates);
    return rows.empty() ? defaultPayrollRates : ratesFromRow(rows.front());
}

Json toJson(const PayrollRates& rates) {
    Json brackets = Json::array();
    for (const auto& b : rates.irsa_brackets) {
        brackets.push_back({{"from", jsonNumber<Json>(b.from)},
                            {"to", b.to ? jsonNumber<Json>(*b.to) : Json(nullptr)},
                            {"rate", jsonNumber<Json>(b.rate)}});
    }
    Json out = {
        {"effective_date", rates.effective_date},
        {"cnaps_employee", jsonNumber<Json>(rates.cnaps_employee)},
        {"cnaps_employer", jsonNumber<Json>(rates.cnaps_employer)},
        {"ostie_employee", jsonNumber<Json>(rates.ostie_employee)},
        {"ostie_employer", jsonNumber<Json>(rates.ostie_employer)},
        {"contribution_ceiling", jsonNumber<Json>(rates.contribution_ceiling)},
        {"family_reduction", jsonNumber<Json>(rates.family_reduction)},
        {"family_reduction_limit", jsonNumber<Json>(rates.family_reduction_limit)},
        {"irsa_minimum", jsonNumber<Json>(rates.irsa_minimum)},
        {"irsa_brackets", std::move(brackets)},
    };
    // The defaults have no stored part, so these five keys are then absent; on a row that was read
    // they are present, with null for an empty value.
    if (rates.stored) {
        out["id"] = rates.stored->id;
        out["remote_url"] = nullable(rates.stored->remote_url);
        out["auto_update"] = rates.stored->auto_update ? Json(*rates.stored->auto_update) : Json(nullptr);
        out["last_checked_at"] = nullable(rates.stored->last_checked_at);
        out["source_note"] = nullable(rates.stored->source_note);
    }
    return out;
}

}  // namespace tavelune::school
