#include "school/shared/http_client.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <mutex>

#include "school/shared/curl_library.hpp"
#include "storage/failure_texts.hpp"

#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

bool isSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "scheme:" at the start of a reference makes it absolute.
bool hasScheme(const std::string& reference) {
    const auto colon = reference.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeChar(reference[i], i == 0)) return false;
    }
    return true;
}

bool isHostChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

[[noreturn]] void refuse(const std::string& url) { throw AppError("Adresse non autorisée : " + url); }

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " Mio";
    return std::to_string(bytes) + " octets";
}

[[noreturn]] void bodyTooLarge(std::size_t cap) {
    throw AppError("Réponse trop volumineuse (plus de " + sizeText(cap) + ").");
}

[[noreturn]] void timedOut() { throw AppError(storage::causeSentence(storage::networkCause(storage::NetworkFailure::TimedOut))); }

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The address that a Location header points to, read against the address that sent it. `base` is
// already in its checked form "https://host/path?query".
std::string resolveLocation(const std::string& base, std::string location) {
    location = location.substr(0, location.find('#'));
    if (hasScheme(location)) return location;
    if (location.rfind("//", 0) == 0) return "https:" + location;
    const std::size_t pathStart = base.find('/', std::string("https://").size());
    const std::string origin = base.substr(0, pathStart);
    const std::string pathAndQuery = base.substr(pathStart);
    const std::string path = pathAndQuery.substr(0, pathAndQuery.find('?'));
    if (location.empty()) return base;
    if (location[0] == '/') return origin + location;
    if (location[0] == '?') return origin + path + location;
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

void checkRequestShape(const HttpRequest& request) {
    const bool methodOk = !request.method.empty() && std::all_of(request.method.begin(), request.method.end(), [](char c) {
        return c >= 'A' && c <= 'Z';
    });
    if (!methodOk) throw AppError("Méthode HTTP invalide : " + request.method);
    for (const auto& [name, value] : request.headers) {
        const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), isTokenChar);
        const bool valueOk = value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
        if (!nameOk || !valueOk) throw AppError("En-tête HTTP invalide : " + name);
    }
}

// ---- libcurl transport ----

struct Exchange {
    std::size_t cap = 0;
    bool tooLarge = false;
    HttpResponse response;
};

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    if (exchange.response.body.size() + bytes > exchange.cap) {
        exchange.tooLarge = true;
        return 0;  // aborts the transfer
    }
    exchange.response.body.append(data, bytes);
    return bytes;
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = static_cast<Exchange*>(user)->response.headers;
    const std::size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new response begins (after "100 Continue" or a proxy's answer)
    } else if (const auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? std::string() : value.substr(first);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        headers.emplace_back(line.substr(0, colon), std::move(value));
    }
    return bytes;
}

// libcurl's own texts are English and name the whole address: only their kind reaches the user.
storage::NetworkFailure networkFailureOf(CURLcode rc) {
    using storage::NetworkFailure;
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return NetworkFailure::HostNotFound;
        case CURLE_OPERATION_TIMEDOUT: return NetworkFailure::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return NetworkFailure::CertificateRefused;
        case CURLE_COULDNT_CONNECT: return NetworkFailure::ConnectionRefused;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return NetworkFailure::Interrupted;
        case CURLE_UNSUPPORTED_PROTOCOL: return NetworkFailure::NotHttps;
        default: return NetworkFailure::Other;
    }
}

constexpr const char* kNotStarted = "Requête HTTP impossible : la bibliothèque réseau n’a pas démarré.";

HttpResponse curlExchange(const HttpRequest& request, const HttpLimits& limits) {
    const CurlLibrary* api = curlLibrary();
    if (!api) throw AppError(kNotStarted);
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api->easyInit(), api->easyCleanup);
    if (!curl) throw AppError(kNotStarted);
    CURL* h = curl.get();

    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(nullptr, api->slistFreeAll);
    for (const auto& [name, value] : request.headers) {
        curl_slist* grown = api->slistAppend(headerList.get(), (name + ": " + value).c_str());
        if (!grown) throw AppError("Requête HTTP impossible : mémoire insuffisante.");
        headerList.release();
        headerList.reset(grown);
    }

    Exchange exchange;
    exchange.cap = limits.maxBodyBytes;

    api->easySetopt(h, CURLOPT_URL, request.url.c_str());
    api->easySetopt(h, CURLOPT_PROTOCOLS_STR, "https");
    api->easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    api->easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, std::min(limits.connectTimeoutMs, limits.totalTimeoutMs)));
    api->easySetopt(h, CURLOPT_TIMEOUT_MS, std::max(1L, limits.totalTimeoutMs));
    api->easySetopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    api->easySetopt(h, CURLOPT_ACCEPT_ENCODING, "");
    api->easySetopt(h, CURLOPT_USERAGENT, "Tavelune/1.9");
    api->easySetopt(h, CURLOPT_HTTPHEADER, headerList.get());
    api->easySetopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
    api->easySetopt(h, CURLOPT_WRITEDATA, &exchange);
    api->easySetopt(h, CURLOPT_HEADERFUNCTION, receiveHeader);
    api->easySetopt(h, CURLOPT_HEADERDATA, &exchange);
    if (request.method == "HEAD") {
        api->easySetopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
        if (request.method != "POST") api->easySetopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        api->easySetopt(h, CURLOPT_POSTFIELDS, request.body.data());
        api->easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode rc = api->easyPerform(h);
    if (exchange.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) bodyTooLarge(limits.maxBodyBytes);
    if (rc == CURLE_OPERATION_TIMEDOUT) timedOut();
    if (rc != CURLE_OK) throw AppError(storage::causeSentence(storage::networkCause(networkFailureOf(rc))));
    api->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &exchange.response.status);
    exchange.response.url = request.url;
    return std::move(exchange.response);
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    const std::string wanted = lowerCase(name);
    for (const auto& [key, value] : headers) {
        if (lowerCase(key) == wanted) return value;
    }
    return {};
}

HttpTransport makeCurlTransport() { return curlExchange; }

HttpTransport makeHostTransport(bool automation) {
    const char* hold = automation ? std::getenv("TAVELUNE_HTTP_HOLD_MS") : nullptr;
    const long ms = hold ? std::strtol(hold, nullptr, 10) : 0;
    if (ms <= 0) return curlExchange;
    return [ms](const HttpRequest& request, const HttpLimits& limits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60'000L)));
        return curlExchange(request, limits);
    };
}

HttpClient::HttpClient() : HttpClient(makeCurlTransport()) {}

HttpClient::HttpClient(HttpTransport transport, HttpSettings settings)
    : transport_(std::move(transport)), settings_(std::move(settings)) {
    for (auto& host : settings_.allowedHosts) host = lowerCase(host);
}

std::string HttpClient::checkedUrl(const std::string& url) const {
    // Blanks, control characters, backslashes and non-ASCII bytes have no place in an address we send.
    const bool plainAscii = std::all_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f && c != '\\';
    });
    if (!plainAscii) refuse(url);

    const auto separator = url.find("://");
    if (separator == std::string::npos || !hasScheme(url.substr(0, separator + 1))) refuse(url);
    const std::string scheme = lowerCase(url.substr(0, separator));
    if (scheme == "http") throw AppError("Adresse non autorisée (HTTPS obligatoire) : " + url);
    if (scheme != "https") refuse(url);

    const std::size_t authorityStart = separator + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    if (authority.find('@') != std::string::npos) refuse(url);  // user-info would hide the real host

    std::string host = authority;
    if (const auto colon = authority.find(':'); colon != std::string::npos) {
        if (authority.substr(colon + 1) != "443") refuse(url);
        host = authority.substr(0, colon);
    }
    host = lowerCase(host);
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) refuse(url);
    if (std::find(settings_.allowedHosts.begin(), settings_.allowedHosts.end(), host) == settings_.allowedHosts.end()) {
        refuse(url);
    }

    std::string rest = url.substr(authorityEnd);
    rest = rest.substr(0, rest.find('#'));
    if (rest.empty() || rest[0] == '?') rest = "/" + rest;
    return "https://" + host + rest;
}

HttpResponse HttpClient::get(const std::string& url, const HttpHeaders& headers) {
    return send(HttpRequest{"GET", url, headers, {}});
}

HttpResponse HttpClient::send(HttpRequest request) {
    checkRequestShape(request);
    const std::string original = request.url;
    request.url = checkedUrl(request.url);
    const HttpLimits& limits = settings_.limits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);

    for (int redirects = 0;; ++redirects) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) timedOut();
        HttpLimits exchangeLimits = limits;
        exchangeLimits.totalTimeoutMs = static_cast<long>(left);

        HttpResponse response = transport_(request, exchangeLimits);
        if (response.body.size() > limits.maxBodyBytes) bodyTooLarge(limits.maxBodyBytes);
        response.url = request.url;

        const std::string location = response.header("Location");
        if (!isRedirect(response.status) || location.empty()) return response;
        if (redirects >= limits.maxRedirects) throw AppError("Trop de redirections depuis " + original);

        const std::string target = resolveLocation(request.url, location);
        try {
            request.url = checkedUrl(target);
        } catch (const AppError&) {
            throw AppError("Redirection refusée vers un site non autorisé.");
        }
        const bool toGet = response.status == 303 ? request.method != "HEAD"
                                                  : (response.status == 301 || response.status == 302) &&
                                                        request.method == "POST";
        if (toGet) {
            request.method = "GET";
            request.body.clear();
        }
    }
}

}  // namespace tavelune::school
