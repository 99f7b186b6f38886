#include "storage/data_fixups.hpp"

namespace tavelune::storage::fixups {

const std::array<const char*, 10> kDataFixups = {
    // Coefficients become whole numbers of at least 1 (ROUND takes halves away from zero). The
    // WHERE only skips rows that already hold their rounded value, so that a start does not
    // rewrite every grade of every year.
    "UPDATE subjects SET default_coefficient=MAX(1,CAST(ROUND(default_coefficient) AS INTEGER)) "
    "WHERE default_coefficient IS NOT MAX(1,CAST(ROUND(default_coefficient) AS INTEGER))",
    "UPDATE grades SET coefficient=MAX(1,CAST(ROUND(coefficient) AS INTEGER)) "
    "WHERE coefficient IS NOT MAX(1,CAST(ROUND(coefficient) AS INTEGER))",

    // A teaching assignment implies its teacher-class and subject-class links.
    //
    // In these inserts, and in the fee types below, the NOT EXISTS leaves out the rows that the
    // unique constraint would ignore anyway: SQLite hands out an AUTOINCREMENT id even to an
    // ignored row, so without it every start would use up ids and change sqlite_sequence.
    "INSERT OR IGNORE INTO teacher_classes (academic_year_id,teacher_id,class_id) "
    "SELECT academic_year_id,teacher_id,class_id FROM teacher_assignments ta "
    "WHERE NOT EXISTS (SELECT 1 FROM teacher_classes tc WHERE tc.academic_year_id=ta.academic_year_id "
    "AND tc.teacher_id=ta.teacher_id AND tc.class_id=ta.class_id)",
    "INSERT OR IGNORE INTO subject_classes (academic_year_id,subject_id,class_id) "
    "SELECT academic_year_id,subject_id,class_id FROM teacher_assignments ta "
    "WHERE NOT EXISTS (SELECT 1 FROM subject_classes sc WHERE sc.academic_year_id=ta.academic_year_id "
    "AND sc.subject_id=ta.subject_id AND sc.class_id=ta.class_id)",

    // A subject without any class link is taught in every class of its year.
    "INSERT OR IGNORE INTO subject_classes (academic_year_id,subject_id,class_id) "
    "SELECT s.academic_year_id,s.id,c.id FROM subjects s JOIN classes c ON c.academic_year_id=s.academic_year_id "
    "WHERE NOT EXISTS (SELECT 1 FROM subject_classes sc WHERE sc.subject_id=s.id)",

    // Former year-wide fee categories become fee types of every class of their year.
    "INSERT OR IGNORE INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) "
    "SELECT pc.academic_year_id,c.id,pc.name,pc.amount,pc.frequency FROM payment_categories pc "
    "JOIN classes c ON c.academic_year_id=pc.academic_year_id "
    "WHERE NOT EXISTS (SELECT 1 FROM payment_fee_types f WHERE f.academic_year_id=pc.academic_year_id "
    "AND f.class_id=c.id AND f.name=pc.name)",

    // Payments written before classes and fee types were recorded on them.
    "UPDATE payments SET class_id=(SELECT e.class_id FROM enrollments e WHERE e.id=payments.enrollment_id) "
    "WHERE class_id IS NULL",
    "UPDATE payments SET fee_type_id=(SELECT pft.id FROM payment_fee_types pft "
    "JOIN payment_categories pc ON pc.id=payments.category_id "
    "WHERE pft.academic_year_id=payments.academic_year_id AND pft.class_id=payments.class_id AND pft.name=pc.name "
    "LIMIT 1) WHERE fee_type_id IS NULL AND category_id IS NOT NULL",

    // Payments written before receipts: each forms a receipt of its own. "IS NULL OR =''" says the
    // same as COALESCE(batch_id,'')='' in a form that the batch index can answer.
    "UPDATE payments SET batch_id='LEGACY-'||id WHERE batch_id IS NULL OR batch_id=''",
    "UPDATE payments SET receipt_number='REC-ANCIEN-'||id WHERE COALESCE(receipt_number,'')=''",
};

}  // namespace tavelune::storage::fixups
