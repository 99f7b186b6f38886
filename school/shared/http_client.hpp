#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavelune::school {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the last response, names as the server wrote them
    std::string body;
    std::string url;      // the address that gave this response, after redirects

    // The first header of that name (compared without case), or empty text.
    std::string header(const std::string& name) const;
};

// The network limits of one fetch. The total time covers every redirect of the fetch.
struct HttpLimits {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 30'000;
    std::size_t maxBodyBytes = 5 * 1024 * 1024;
    int maxRedirects = 5;
};

// The only sites the program may reach, HTTPS only, any path: CNaPS, OSTIE and the DGI.
inline const std::vector<std::string> kAllowedHttpHosts = {
    "www.cnaps.mg", "cnaps.mg", "ostie.mg", "www.ostie.mg", "portail.impots.mg", "impots.mg", "www.impots.mg",
};

struct HttpSettings {
    std::vector<std::string> allowedHosts = kAllowedHttpHosts;
    HttpLimits limits;
};

// Carries out exactly one exchange and follows no redirect. `limits.totalTimeoutMs` is the time
// left for this exchange. Fails with an AppError carrying a French sentence.
using HttpTransport = std::function<HttpResponse(const HttpRequest& request, const HttpLimits& limits)>;

// The libcurl transport: HTTPS only, peer and host verified, no redirect followed, body capped.
HttpTransport makeCurlTransport();

// The libcurl transport, except that under automation TAVELUNE_HTTP_HOLD_MS (whole milliseconds)
// holds every exchange that long first, so that end-to-end tests can watch a check under way.
HttpTransport makeHostTransport(bool automation);

// An HTTPS client that reaches only the allowed hosts. It refuses any other address, plain HTTP,
// user-info, ports other than 443, and redirects that leave the list; it follows at most
// `maxRedirects` redirects itself, each target checked again. Safe to use from several threads.
class HttpClient {
public:
    HttpClient();
    explicit HttpClient(HttpTransport transport, HttpSettings settings = {});

    HttpResponse get(const std::string& url, const HttpHeaders& headers = {});
    HttpResponse send(HttpRequest request);

    // The address in its checked form ("https://host/path?query"), or an AppError saying why not.
    std::string checkedUrl(const std::string& url) const;

    const HttpSettings& settings() const { return settings_; }

private:
    HttpTransport transport_;
    HttpSettings settings_;
};

}  // namespace tavelune::school
