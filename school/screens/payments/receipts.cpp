#include "school/screens/payments/receipts.hpp"

#include <optional>
#include <string>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "school/documents/french_texts.hpp"
#include "school/shared/formatting.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "school/screens/payments/line_names.hpp"
#include "school/screens/payments/payment_recording.hpp"
#include "shell/json_text.hpp"
#include "shell/text/text_numbers.hpp"

namespace tavelune::school {
namespace {

std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }


// A line's label: its category, a monthly line's followed by " · " and its month.
std::string lineLabel(const Json& category, const Json& periodMonth) {
    std::string label = textOf(category);
    const std::string month = textOf(periodMonth);
    if (month.empty()) return label;
    const std::string shown = monthLabel(month);
    return label + " · " + (shown.empty() ? month : shown);
}

// The year's lines, or one receipt's when a key is given ($2): a receipt is found by its key's
// indexes, the year then checked on its lines.
std::string linesOfSql(const std::string& receiptKey) {
    return receiptKey.empty() ? "p.academic_year_id=$1" : "+p.academic_year_id=$1 AND " + receiptKeyIsSql(2);
}

std::string paymentLinesSql(const std::string& receiptKey) {
    return std::string("SELECT p.id, p.receipt_number, p.payment_date, p.period_month, p.amount, p.method, "
                       "p.mobile_operator, p.reference, s.last_name || ' ' || COALESCE(s.first_name,'') AS student, "
                       "c.name AS class_name, COALESCE(pft.name,pc.name,a.name,'Paiement') AS category, ") +
           kReceiptKeySql +
           " AS receipt_key FROM payments p "
           "JOIN enrollments e ON e.id=p.enrollment_id JOIN " + kPupilsWithoutPhoto + " ON s.id=e.student_id "
           "LEFT JOIN classes c ON c.id=e.class_id "
           "LEFT JOIN payment_fee_types pft ON pft.id=p.fee_type_id "
           "LEFT JOIN payment_categories pc ON pc.id=p.category_id "
           "LEFT JOIN activities a ON a.id=p.activity_id "
           "WHERE " + linesOfSql(receiptKey) + " ORDER BY p.payment_date DESC, p.id DESC";
}

// The year's lines as paymentLinesSql lists them, with the ids of what it joins in place of the
// names (the names are read once per id: LineNames) and the batch in place of the receipt key
// (ReceiptKey makes it).
std::string yearLinesSql(const std::string& receiptKey) {
    return "SELECT p.id, p.receipt_number, p.payment_date, p.period_month, p.amount, p.method, "
           "p.mobile_operator, p.reference, p.enrollment_id, p.fee_type_id, p.category_id, p.activity_id, p.batch_id "
           "FROM payments p WHERE " + linesOfSql(receiptKey) + " ORDER BY p.payment_date DESC, p.id DESC";
}

Json paymentParams(const Json& yearId, const std::string& receiptKey) {
    Json params = Json::array({yearId});
    if (!receiptKey.empty()) params.push_back(receiptKey);
    return params;
}

}  // namespace

Json paymentLines(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    return db.select(paymentLinesSql(receiptKey), paymentParams(yearId, receiptKey));
}

namespace {

std::string_view textOrEmpty(const storage::RowView& row, int column) {
    return row.type(column) == storage::RowView::Type::Text ? row.text(column) : std::string_view();
}

// The labels of the year's lines as JSON texts, each made once: a year has a few categories and
// months for thousands of lines. A label is known by its number.
class LineLabels {
public:
    // The number of the label of a line of this category (null as empty) and month (null as empty).
    std::uint32_t of(const Json& category, const storage::RowView& row, int month) {
        // Lines in date order mostly repeat the label of the line before.
        const std::string_view monthText = textOrEmpty(row, month);
        if (last_ && lastCategory_ == &category && lastMonthIsText_ == (row.type(month) == storage::RowView::Type::Text) &&
            lastMonth_ == monthText) {
            return *last_;
        }
        const std::uint32_t number = find(category, row, month);
        last_ = number;
        lastCategory_ = &category;
        lastMonth_.assign(monthText);
        lastMonthIsText_ = row.type(month) == storage::RowView::Type::Text;
        return number;
    }
    std::string_view text(std::uint32_t number) const { return labels_[number]; }

private:
    std::uint32_t find(const Json& category, const storage::RowView& row, int month) {
        key_.assign(category.is_string() ? category.get_ref<const std::string&>() : std::string());
        key_ += '\x1f';
        key_ += textOrEmpty(row, month);
        if (const auto found = numbers_.find(key_); found != numbers_.end()) return found->second;
        shell::JsonText label;
        label.string(lineLabel(category, row.value(month)));
        labels_.push_back(label.take());
        return numbers_.emplace(key_, static_cast<std::uint32_t>(labels_.size() - 1)).first->second;
    }

    std::optional<std::uint32_t> last_;
    const Json* lastCategory_ = nullptr;
    std::string lastMonth_;
    bool lastMonthIsText_ = false;
    std::string key_;
    std::unordered_map<std::string, std::uint32_t, shell::TextHash, std::equal_to<>> numbers_;
    std::vector<std::string> labels_;
};

// A line's receipt key, as kReceiptKeySql makes it from the line's batch and id, without SQLite
// copying every batch text on its way: the batch unless it is missing or empty, else "LEGACY-"
// and the id.
class ReceiptKey {
public:
    ReceiptKey(const storage::RowView& row, int batch, int id) : row_(row), batch_(batch) {
        const auto type = row.type(batch);
        legacy_ = type == storage::RowView::Type::Null || (type == storage::RowView::Type::Text && row.text(batch).empty());
        if (legacy_) legacyText_ = "LEGACY-" + std::to_string(row.integer(id));
    }
    // The key's text, by which lines are gathered ("" for a key that is not a text).
    std::string_view text() const {
        if (legacy_) return legacyText_;
        return textOrEmpty(row_, batch_);
    }
    void writeTo(shell::JsonText& out) const {
        if (legacy_) out.string(legacyText_);
        else out.column(row_, batch_);
    }

private:
    const storage::RowView& row_;
    int batch_;
    bool legacy_;
    std::string legacyText_;
};

// What a receipt adds up over its lines: their amounts, and their labels in line order (a receipt
// of one line, most of them, keeps its label without a list of its own).
struct ReceiptTotal {
    double amount = 0;
    std::uint32_t firstLabel = 0;
    std::vector<std::uint32_t> laterLabels;
};

// How many lines the year's list reads (a receipt has one or more), counted on the year's index.
std::size_t yearLineCount(storage::Connection& connection, const Json& yearId) {
    const Json counted = connection.select("SELECT COUNT(*) AS lines FROM payments WHERE academic_year_id=$1", Json::array({yearId}));
    const Json& lines = counted.empty() ? Json() : counted[0]["lines"];
    return lines.is_number_integer() && lines.get<std::int64_t>() > 0 ? static_cast<std::size_t>(lines.get<std::int64_t>()) : 0;
}

// The columns of yearLinesSql, by position.
enum Column { Id, ReceiptNumber, PaymentDate, PeriodMonth, Amount, Method, MobileOperator, Reference, Enrolment,
              FeeType, LegacyCategory, Activity, Batch };

// The summaries of the lines given in list order (yearLinesSql's): a receipt's summary comes at its
// first (newest) line and holds that line's columns, the labels of all its lines and their sum.
// Written as packed JSON text.
class SummaryWriter {
public:
    // At most `limit` receipts: the lines of any later one are left out.
    explicit SummaryWriter(std::size_t limit = std::numeric_limits<std::size_t>::max())
        : limit_(limit),
          out_({"amount", "categories", "class_name", "id", "method", "mobile_operator", "payment_date", "receipt_key",
                "receipt_number", "reference", "student"},
               {"categories", "class_name", "method", "mobile_operator", "payment_date", "reference", "student"}) {}

    // Room for a year of `lines` lines taken at once, rather than having the columns copied again
    // at each doubling. Bytes per summary, generous for each column (a key is a batch's UUID, a
    // receipt number "REC-", a date and a number).
    void reserveFor(std::size_t lines) {
        for (std::size_t key = 0; key < kKeyCount; ++key) out_.values(key).reserve(lines * 4);
        out_.values(AmountKey).reserve(lines * 10);
        out_.values(IdKey).reserve(lines * 8);
        out_.values(ReceiptKeyKey).reserve(lines * 40);
        out_.values(ReceiptNumberKey).reserve(lines * 24);
        receipts_.reserve(lines, 40);
        totals_.reserve(lines);
    }

    // A line whose enrolment or pupil is missing is left out, as by the inner joins.
    void add(const storage::RowView& row, LineNames& names) {
        const LineNames::Enrolment* enrolment = names.enrolment(row, Enrolment);
        if (!enrolment) return;
        const ReceiptKey receipt(row, Batch, Id);
        const std::string_view key = receipt.text();
        // A receipt's lines mostly come one after the other: the line before's receipt first.
        const shell::TextNumbers::Found found = lastReceipt_ && receipts_.text(*lastReceipt_) == key
                                                    ? shell::TextNumbers::Found{*lastReceipt_, false}
                                                    : receipts_.number(key);
        // Receipts take their numbers in the order they come: those past the limit come last.
        if (found.number >= limit_) return;
        const std::uint32_t label = labels_.of(names.category(row, FeeType, LegacyCategory, Activity), row, PeriodMonth);
        if (found.isNew) {
            totals_.push_back({0, label, {}});
            writeFirstLine(row, receipt, *enrolment);
        } else {
            totals_[found.number].laterLabels.push_back(label);
        }
        lastReceipt_ = found.number;
        totals_[found.number].amount += lineAmount(row, Amount);
    }

    std::string take() {
        // Most receipts have one line: the list of one label is shared once per label.
        std::vector<std::int64_t> sharedSingleLabel;
        for (const ReceiptTotal& total : totals_) {
            std::int64_t shared = -1;
            if (total.laterLabels.empty() && total.firstLabel < sharedSingleLabel.size()) shared = sharedSingleLabel[total.firstLabel];
            if (shared < 0) {
                scratch_.clear();
                scratch_.beginArray().written(labels_.text(total.firstLabel));
                for (const std::uint32_t label : total.laterLabels) scratch_.written(labels_.text(label));
                shared = out_.share(Categories, scratch_.endArray().text());
                if (total.laterLabels.empty()) {
                    if (sharedSingleLabel.size() <= total.firstLabel) sharedSingleLabel.resize(total.firstLabel + 1, -1);
                    sharedSingleLabel[total.firstLabel] = shared;
                }
            }
            out_.values(CategoriesKey).integer(shared);
            out_.values(AmountKey).real(total.amount);
        }
        out_.rowsWritten(totals_.size());
        return out_.take();
    }

private:
    // The summary's keys, in order; the values of the last seven repeat from receipt to receipt
    // (a year has a few classes, dates and labels for thousands of receipts): each is written once.
    enum Key { AmountKey, CategoriesKey, ClassKey, IdKey, MethodKey, OperatorKey, DateKey, ReceiptKeyKey,
               ReceiptNumberKey, ReferenceKey, StudentKey, kKeyCount };
    enum Shared { Categories, SharedClass, SharedMethod, SharedOperator, SharedDate, SharedReference, SharedStudent };
    // A pupil's and a class's index, made once per enrolment.
    struct SharedNames {
        std::int64_t student = -1, className = -1;
    };

    // Besides "amount" and "categories", a summary's values are its first line's: those are
    // written at once, column by column.
    void writeFirstLine(const storage::RowView& row, const ReceiptKey& receipt, const LineNames::Enrolment& enrolment) {
        if (sharedOfEnrolment_.size() <= enrolment.number) sharedOfEnrolment_.resize(enrolment.number + 1);
        SharedNames& shared = sharedOfEnrolment_[enrolment.number];
        if (shared.student < 0) {
            shared.student = out_.share(SharedStudent, enrolment.student);
            shared.className = out_.share(SharedClass, enrolment.className);
        }
        out_.values(ClassKey).integer(shared.className);
        out_.values(IdKey).column(row, Id);
        out_.values(MethodKey).integer(out_.shareCell(SharedMethod, row, Method));
        out_.values(OperatorKey).integer(out_.shareCell(SharedOperator, row, MobileOperator));
        out_.values(DateKey).integer(out_.shareCell(SharedDate, row, PaymentDate));
        receipt.writeTo(out_.values(ReceiptKeyKey));
        out_.values(ReceiptNumberKey).column(row, ReceiptNumber);
        out_.values(ReferenceKey).integer(out_.shareCell(SharedReference, row, Reference));
        out_.values(StudentKey).integer(shared.student);
    }

    std::size_t limit_;
    shell::PackedRows out_;
    shell::JsonText scratch_;
    std::vector<SharedNames> sharedOfEnrolment_;  // by the enrolment's number
    std::vector<ReceiptTotal> totals_;
    shell::TextNumbers receipts_;  // a receipt's number is its place in `totals_`
    std::optional<std::uint32_t> lastReceipt_;
    LineLabels labels_;
};

// The keys of the year's first `count` receipts in list order, read from the newest lines on the
// year's date index: a first read of a few lines per receipt, more when they held fewer receipts.
// None when one of them cannot be read by its key alone (a batch that is not a text).
std::optional<std::vector<std::string>> newestReceiptKeys(storage::Connection& connection, const Json& yearId,
                                                          std::size_t count, LineNames& names) {
    for (std::size_t lines = count * 4;; lines *= 4) {
        std::vector<std::string> keys;
        std::unordered_set<std::string, shell::TextHash, std::equal_to<>> met;
        std::size_t read = 0;
        bool readable = true;
        connection.eachRow(yearLinesSql({}) + " LIMIT $2", Json::array({yearId, static_cast<std::int64_t>(lines)}), [&](const storage::RowView& row) {
            ++read;
            if (keys.size() >= count || !readable || !names.enrolment(row, Enrolment)) return;
            const ReceiptKey receipt(row, Batch, Id);
            const std::string_view key = receipt.text();
            if (key.empty()) readable = false;
            else if (met.find(key) == met.end()) keys.push_back(*met.emplace(key).first);
        });
        if (!readable) return std::nullopt;
        if (keys.size() >= count || read < lines) return keys;
    }
}

}  // namespace

std::string receiptSummaries(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    SummaryWriter summaries;
    // Rows are read as they come rather than built as a list of objects first; the names of the
    // lines' enrolments and categories are read in the same transaction, so that they match the lines.
    db.readTogether([&](storage::Connection& connection) {
        LineNames names(connection, yearId, receiptKey.empty());
        if (receiptKey.empty()) summaries.reserveFor(yearLineCount(connection, yearId));
        connection.eachRow(yearLinesSql(receiptKey), paymentParams(yearId, receiptKey),
                           [&](const storage::RowView& row) { summaries.add(row, names); });
    });
    return summaries.take();
}

std::string newestReceiptSummaries(storage::Database& db, const Json& yearId, std::size_t count) {
    SummaryWriter summaries(count);
    db.readTogether([&](storage::Connection& connection) {
        LineNames names(connection, yearId, false);
        const std::optional<std::vector<std::string>> keys = newestReceiptKeys(connection, yearId, count, names);
        if (!keys) {
            LineNames yearNames(connection, yearId, true);
            connection.eachRow(yearLinesSql({}), paymentParams(yearId, {}),
                               [&](const storage::RowView& row) { summaries.add(row, yearNames); });
            return;
        }
        // A receipt's lines need not share one date: each receipt is read whole by its key, in
        // list order, so that its labels and amount count every line.
        for (const std::string& key : *keys) {
            connection.eachRow(yearLinesSql(key), paymentParams(yearId, key),
                               [&](const storage::RowView& row) { summaries.add(row, names); });
        }
    });
    return summaries.take();
}

Json receiptLines(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    Json lines = Json::array();
    if (receiptKey.empty()) return lines;
    for (const Json& line : paymentLines(db, yearId, receiptKey)) {
        lines.push_back({{"id", line["id"]}, {"label", lineLabel(line["category"], line["period_month"])}, {"amount", numberOrZero(line["amount"])}});
    }
    return lines;
}

}  // namespace tavelune::school
