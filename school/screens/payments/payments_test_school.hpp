#pragma once
// The small school the payments tests work on, on a real database through the open sequence.
#include <gtest/gtest.h>

#include <string>

#include "school/screens/payments/payments.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school::testing {

using shell::Json;

inline constexpr const char* kClosedYear = "Cette année est clôturée et ne peut plus être modifiée.";

struct PaymentsSchool : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0;        // 2025–2026 (September to July), open
    std::int64_t closedYear = 0;  // 2024–2025, closed
    std::int64_t classA = 0;      // 6e A of `year`, room 12
    std::int64_t classB = 0;      // 5e B of `year`
    std::int64_t oldClass = 0;    // CM2 of `closedYear`
    std::int64_t hery = 0;        // enrolment of Rakoto Hery in 6e A
    std::int64_t soa = 0;         // enrolment of Rabe Soa in 5e B
    std::int64_t oldHery = 0;     // enrolment of Rakoto Hery in CM2, the closed year
    std::int64_t tuition = 0;     // 6e A "Écolage", 30 000 a month
    std::int64_t enrolmentFee = 0;  // 6e A "Droit d'inscription", 20 000 once
    std::int64_t insurance = 0;   // 6e A "Assurance", 15 000 a quarter
    std::int64_t uniform = 0;     // 6e A "Tenue", no indicative amount
    std::int64_t feeB = 0;        // 5e B "Écolage", 25 000 a month
    std::int64_t football = 0;    // activity of `year`, Hery takes part
    std::int64_t choir = 0;       // activity of `year`, nobody takes part

    void SetUp() override {
        registerPaymentsCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-31", YearState::Active);
        closedYear = school.year("2024–2025", "2024-09-01", "2025-07-31", YearState::Closed);
        classA = school.classIn(year, "6e A", "12");
        classB = school.classIn(year, "5e B");
        oldClass = school.classIn(closedYear, "CM2");
        const std::int64_t rakoto = school.pupil("M001", "Rakoto", "Hery");
        const std::int64_t rabe = school.pupil("M002", "Rabe", "Soa");
        hery = enrol(year, rakoto, classA);
        soa = enrol(year, rabe, classB);
        oldHery = enrol(closedYear, rakoto, oldClass);
        tuition = addFee(year, classA, "Écolage", 30000, "mensuel");
        enrolmentFee = addFee(year, classA, "Droit d'inscription", 20000, "unique");
        insurance = addFee(year, classA, "Assurance", 15000, "trimestriel");
        uniform = addFee(year, classA, "Tenue", 0, "unique");
        feeB = addFee(year, classB, "Écolage", 25000, "mensuel");
        addFee(closedYear, oldClass, "Écolage", 20000, "mensuel");
        football = insert("INSERT INTO activities (academic_year_id,name,fee) VALUES ($1,'Football',5000)", Json::array({year}));
        choir = insert("INSERT INTO activities (academic_year_id,name,fee) VALUES ($1,'Chorale',3000)", Json::array({year}));
        insert("INSERT INTO activity_enrollments (activity_id,enrollment_id) VALUES ($1,$2)", Json::array({football, hery}));
    }

    std::int64_t enrol(std::int64_t inYear, std::int64_t student, std::int64_t classId) {
        return school.enrol(inYear, classId, student, "2025-09-01");
    }
    std::int64_t addFee(std::int64_t inYear, std::int64_t classId, const std::string& name, double amount,
                        const std::string& frequency) {
        return insert("INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) VALUES ($1,$2,$3,$4,$5)",
                      Json::array({inYear, classId, name, amount, frequency}));
    }
    static std::string fee(std::int64_t id) { return "fee-" + std::to_string(id); }
    static std::string activity(std::int64_t id) { return "activity-" + std::to_string(id); }
    static Json line(const std::string& key, const std::string& month, const Json& amount) {
        return {{"key", key}, {"periodMonth", month}, {"amount", amount}};
    }
    // A valid form for Hery: October's tuition and the enrolment fee, in cash.
    Json form(Json lines = nullptr) const {
        if (lines.is_null()) {
            lines = Json::array({line(fee(tuition), "2025-10", "30000"), line(fee(enrolmentFee), "", "20000")});
        }
        return {{"yearId", year},          {"classId", classA}, {"enrollmentId", hery}, {"paymentDate", "2025-10-03"},
                {"method", "Espèces"},     {"mobileOperator", ""}, {"reference", ""}, {"notes", ""},
                {"lines", std::move(lines)}};
    }
    std::int64_t paymentCount() { return count("SELECT COUNT(*) FROM payments"); }
};

}  // namespace tavelune::school::testing
