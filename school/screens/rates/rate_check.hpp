#pragma once
#include <string>
#include <vector>

#include "school/shared/http_client.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

// One public page the check reads. The hosts are within the HTTP client's allowed hosts.
struct OfficialRateSource {
    std::string key;   // cnaps, ostie, dgi
    std::string name;  // as the warnings name it
    std::string url;
};

inline const std::vector<OfficialRateSource> officialRateSources = {
    {"cnaps", "CNaPS", "https://www.cnaps.mg/fr/historique-SME"},
    {"ostie", "OSTIE", "https://ostie.mg/articles/service-medical-inter-entreprises-smie-medecine-d-entreprise-et-sante-au-travail"},
    {"dgi", "DGI", "https://portail.impots.mg/textes/"},
};

struct RateCheckResult {
    std::string status;          // "updated" or "up_to_date"
    std::string effective_date;  // the date now stored
    int reached = 0;             // sources that answered and were recognised, 1 to 3
    std::vector<std::string> warnings;  // "CNaPS : <message>", in the order CNaPS, OSTIE, DGI
};

// The page's body; a status outside 200 to 299 fails with "Réponse HTTP <status>".
std::string fetchOfficialPage(HttpClient& http, const std::string& url);

// Reads the three pages at the same time, applies the values it recognises to row 1 of
// payroll_rates and stamps the check. `today` is the local date as the source note writes it
// (dd/mm/yyyy). Fails, writing nothing, when no source could be used.
RateCheckResult checkOfficialRates(storage::Database& db, HttpClient& http, const std::string& today);

// Today's local date as dd/mm/yyyy.
std::string localShortDate();

}  // namespace tavelune::school
