#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// Certificate templates (global, not tied to a year) and the certificates issued from them.
//   certificates.templates   ()        → every template, by name ignoring case
//   certificates.enrollments (yearId)  → enrollment_id, enrollment_date, registration_number, last_name,
//                                        first_name, class_name, room of the year's pupils
//   certificates.readFile    (fileName?, content?) → {text}: the body a DOCX, TXT or MD file gives;
//                                        content is the file's bytes in base64
//   certificates.save        (id?, yearId?, name, title, body, source_file_name?) → {id, created}
//   certificates.delete      (id, yearId?) → null
//   certificates.issue       (yearId?, enrollmentId?, templateId?, issueDate?, certificateNumber?)
//                                      → true when the PDF was saved, false if cancelled
// Both roles use every command. Saving and deleting need the viewed year (yearId) to be open;
// issuing writes nothing and is not recorded.
void registerCertificatesCommands(shell::CommandTable& table);

}  // namespace tavelune::school
