#include "storage/errors.hpp"

#include <regex>

namespace tavelune::storage {

DatabaseError::DatabaseError(int code, const std::string& sqliteMessage)
    : AppError("error returned from database: (code: " + std::to_string(code) + ") " + sqliteMessage),
      code_(code) {}

std::string databaseErrorText(const std::exception_ptr& error) {
    if (!error) return kUnknownDatabaseError;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::string text = e.what();
        return text.empty() ? kUnknownDatabaseError : text;
    } catch (const std::string& text) {
        return text.empty() ? kUnknownDatabaseError : text;
    } catch (const char* text) {
        return (text && *text) ? text : kUnknownDatabaseError;
    } catch (...) {
        return kUnknownDatabaseError;
    }
}

bool isBusyError(const std::string& errorText) {
    static const std::regex pattern(R"(database is locked|database is busy|\(code:\s*(5|6)\)|SQLITE_(BUSY|LOCKED))",
                                    std::regex::icase | std::regex::ECMAScript);
    return std::regex_search(errorText, pattern);
}

bool isBusyError(const std::exception_ptr& error) { return isBusyError(databaseErrorText(error)); }

}  // namespace tavelune::storage
