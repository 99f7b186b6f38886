#include "school/shared/http_client.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

// A transport that answers from a script and records every request it receives.
struct ScriptedTransport {
    std::deque<HttpResponse> answers;
    std::vector<HttpRequest> requests;
    std::vector<HttpLimits> limits;

    HttpTransport transport() {
        return [this](const HttpRequest& request, const HttpLimits& l) {
            requests.push_back(request);
            limits.push_back(l);
            if (answers.empty()) return HttpResponse{200, {}, "page", {}};
            HttpResponse next = answers.front();
            answers.pop_front();
            return next;
        };
    }
};

HttpResponse redirect(long status, const std::string& location) { return HttpResponse{status, {{"location", location}}, "", {}}; }

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(HttpClientTest, TheSevenHostsAreTheDefaultSettings) {
    EXPECT_EQ(HttpSettings{}.allowedHosts,
              (std::vector<std::string>{"www.cnaps.mg", "cnaps.mg", "ostie.mg", "www.ostie.mg", "portail.impots.mg",
                                        "impots.mg", "www.impots.mg"}));
    const HttpLimits limits;
    EXPECT_EQ(limits.connectTimeoutMs, 10000);
    EXPECT_EQ(limits.totalTimeoutMs, 30000);
    EXPECT_EQ(limits.maxBodyBytes, 5u * 1024 * 1024);
    EXPECT_EQ(limits.maxRedirects, 5);
}

TEST(HttpClientTest, AcceptsOnlyHttpsOnTheListedHosts) {
    ScriptedTransport script;
    HttpClient client(script.transport());
    struct Case {
        const char* url;
        const char* sent;  // null: refused before any request
    };
    const Case cases[] = {
        {"https://www.cnaps.mg/fr/historique-SME", "https://www.cnaps.mg/fr/historique-SME"},
        {"https://cnaps.mg/fr/historique-SME", "https://cnaps.mg/fr/historique-SME"},
        {"https://ostie.mg/articles/x", "https://ostie.mg/articles/x"},
        {"https://www.ostie.mg/", "https://www.ostie.mg/"},
        {"https://portail.impots.mg/textes/", "https://portail.impots.mg/textes/"},
        {"https://impots.mg", "https://impots.mg/"},
        {"https://www.impots.mg/a/b/c?x=1&y=%20", "https://www.impots.mg/a/b/c?x=1&y=%20"},
        {"HTTPS://WWW.CNAPS.MG/Fr", "https://www.cnaps.mg/Fr"},
        {"https://cnaps.mg:443/x", "https://cnaps.mg/x"},
        {"https://cnaps.mg?q=1", "https://cnaps.mg/?q=1"},
        {"https://cnaps.mg/page#part", "https://cnaps.mg/page"},
        {"http://www.cnaps.mg/fr/historique-SME", nullptr},
        {"ftp://cnaps.mg/", nullptr},
        {"https://example.com/", nullptr},
        {"https://www.cnaps.mg@evil.com/", nullptr},
        {"https://evil.com@www.cnaps.mg/", nullptr},
        {"https://user:pass@cnaps.mg/", nullptr},
        {"https://www.cnaps.mg.evil.com/", nullptr},
        {"https://evil.com/www.cnaps.mg/", nullptr},
        {"https://evilcnaps.mg/", nullptr},
        {"https://sub.cnaps.mg/", nullptr},
        {"https://cnaps.mg./", nullptr},
        {"https://cnaps.mg:8443/", nullptr},
        {"https://cnaps.mg:/", nullptr},
        {"https://cnaps.mg:0443/", nullptr},
        {"https://www.cnaps%2Emg/", nullptr},
        {"https://evil.com\\@cnaps.mg/", nullptr},
        {"https://cnaps.mg/a b", nullptr},
        {"https://cnaps.mg/\r\nHost: evil.com", nullptr},
        {"https://[::1]/", nullptr},
        {"https://127.0.0.1/", nullptr},
        {"https:/cnaps.mg/", nullptr},
        {"//cnaps.mg/", nullptr},
        {"cnaps.mg", nullptr},
        {"", nullptr},
    };
    for (const auto& k : cases) {
        script.requests.clear();
        if (k.sent) {
            EXPECT_EQ(client.get(k.url).body, "page") << k.url;
            ASSERT_EQ(script.requests.size(), 1u) << k.url;
            EXPECT_EQ(script.requests[0].url, k.sent);
        } else {
            EXPECT_NE(failureOf([&] { client.get(k.url); }), "(no failure)") << k.url;
            EXPECT_TRUE(script.requests.empty()) << k.url;
        }
    }
}

TEST(HttpClientTest, RefusalsSayWhyInFrench) {
    ScriptedTransport script;
    HttpClient client(script.transport());
    EXPECT_EQ(failureOf([&] { client.get("https://example.com/x"); }), "Adresse non autorisée : https://example.com/x");
    EXPECT_EQ(failureOf([&] { client.get("http://cnaps.mg/"); }),
              "Adresse non autorisée (HTTPS obligatoire) : http://cnaps.mg/");
    EXPECT_EQ(failureOf([&] { client.send({"GET", "https://cnaps.mg/", {{"X-A", "1\r\nHost: evil.com"}}, ""}); }),
              "En-tête HTTP invalide : X-A");
    EXPECT_EQ(failureOf([&] { client.send({"get x", "https://cnaps.mg/", {}, ""}); }), "Méthode HTTP invalide : get x");
    EXPECT_TRUE(script.requests.empty());
}

TEST(HttpClientTest, SendsTheRequestWithItsLimits) {
    ScriptedTransport script;
    script.answers.push_back(HttpResponse{404, {{"Content-Type", "text/html"}}, "absent", {}});
    HttpClient client(script.transport());
    const HttpResponse response = client.get("https://portail.impots.mg/textes/", {{"Accept", "text/html"}});
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "absent");
    EXPECT_EQ(response.header("content-type"), "text/html");
    EXPECT_EQ(response.url, "https://portail.impots.mg/textes/");
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].method, "GET");
    EXPECT_EQ(script.requests[0].headers, (HttpHeaders{{"Accept", "text/html"}}));
    EXPECT_EQ(script.limits[0].connectTimeoutMs, 10000);
    EXPECT_GT(script.limits[0].totalTimeoutMs, 29000);
    EXPECT_LE(script.limits[0].totalTimeoutMs, 30000);
    EXPECT_EQ(script.limits[0].maxBodyBytes, 5u * 1024 * 1024);
}

TEST(HttpClientTest, FollowsRedirectsThatStayOnTheList) {
    struct Case {
        const char* from;
        long status;
        const char* location;
        const char* followed;
    };
    const Case cases[] = {
        {"https://cnaps.mg/fr/historique-SME", 301, "https://www.cnaps.mg/fr/historique-SME",
         "https://www.cnaps.mg/fr/historique-SME"},
        {"https://ostie.mg/articles/a", 302, "/articles/b?x=1", "https://ostie.mg/articles/b?x=1"},
        {"https://ostie.mg/articles/a?old=1", 307, "b", "https://ostie.mg/articles/b"},
        {"https://ostie.mg/articles/a", 308, "?page=2", "https://ostie.mg/articles/a?page=2"},
        {"https://impots.mg/", 301, "//portail.impots.mg/textes/", "https://portail.impots.mg/textes/"},
        {"https://impots.mg/", 303, "HTTPS://WWW.IMPOTS.MG:443/#top", "https://www.impots.mg/"},
    };
    for (const auto& k : cases) {
        ScriptedTransport script;
        script.answers.push_back(redirect(k.status, k.location));
        HttpClient client(script.transport());
        const HttpResponse response = client.get(k.from, {{"Accept", "text/html"}});
        EXPECT_EQ(response.status, 200) << k.location;
        EXPECT_EQ(response.url, k.followed) << k.location;
        ASSERT_EQ(script.requests.size(), 2u) << k.location;
        EXPECT_EQ(script.requests[1].url, k.followed);
        EXPECT_EQ(script.requests[1].headers, (HttpHeaders{{"Accept", "text/html"}}));
    }
}

TEST(HttpClientTest, RefusesRedirectsOffTheList) {
    for (const char* location : {"https://evil.example/", "http://www.cnaps.mg/", "https://www.cnaps.mg@evil.com/",
                                 "https://cnaps.mg:8080/", "//evil.example/x", "file:///etc/passwd"}) {
        ScriptedTransport script;
        script.answers.push_back(redirect(302, location));
        HttpClient client(script.transport());
        const std::string failure = failureOf([&] { client.get("https://www.cnaps.mg/fr/historique-SME"); });
        EXPECT_EQ(failure, "Redirection refusée vers un site non autorisé.");
        EXPECT_EQ(script.requests.size(), 1u) << location;
    }
}

TEST(HttpClientTest, FollowsAtMostFiveRedirects) {
    ScriptedTransport script;
    for (int i = 1; i <= 5; ++i) script.answers.push_back(redirect(302, "/step" + std::to_string(i)));
    HttpClient client(script.transport());
    EXPECT_EQ(client.get("https://cnaps.mg/").url, "https://cnaps.mg/step5");
    EXPECT_EQ(script.requests.size(), 6u);

    ScriptedTransport looping;
    for (int i = 0; i < 10; ++i) looping.answers.push_back(redirect(301, "/again"));
    HttpClient loopingClient(looping.transport());
    EXPECT_EQ(failureOf([&] { loopingClient.get("https://cnaps.mg/"); }), "Trop de redirections depuis https://cnaps.mg/");
    EXPECT_EQ(looping.requests.size(), 6u);
}

TEST(HttpClientTest, RedirectMethodRules) {
    struct Case {
        long status;
        const char* method;
        const char* followedMethod;
        bool keepsBody;
    };
    const Case cases[] = {
        {303, "POST", "GET", false}, {302, "POST", "GET", false}, {301, "POST", "GET", false},
        {307, "POST", "POST", true}, {308, "PUT", "PUT", true},   {303, "HEAD", "HEAD", false},
    };
    for (const auto& k : cases) {
        ScriptedTransport script;
        script.answers.push_back(redirect(k.status, "/next"));
        HttpClient client(script.transport());
        client.send({k.method, "https://cnaps.mg/form", {}, k.method == std::string("HEAD") ? "" : "a=1"});
        ASSERT_EQ(script.requests.size(), 2u);
        EXPECT_EQ(script.requests[1].method, k.followedMethod) << k.status << k.method;
        EXPECT_EQ(script.requests[1].body.empty(), !k.keepsBody) << k.status << k.method;
    }
}

TEST(HttpClientTest, ARedirectWithoutLocationIsTheAnswer) {
    ScriptedTransport script;
    script.answers.push_back(HttpResponse{302, {}, "moved", {}});
    HttpClient client(script.transport());
    EXPECT_EQ(client.get("https://cnaps.mg/").status, 302);
    EXPECT_EQ(script.requests.size(), 1u);
}

TEST(HttpClientTest, CapsTheBody) {
    HttpSettings settings;
    settings.limits.maxBodyBytes = 1024;
    ScriptedTransport script;
    script.answers.push_back(HttpResponse{200, {}, std::string(1024, 'a'), {}});
    script.answers.push_back(HttpResponse{200, {}, std::string(1025, 'a'), {}});
    HttpClient client(script.transport(), settings);
    EXPECT_EQ(client.get("https://cnaps.mg/").body.size(), 1024u);
    EXPECT_EQ(failureOf([&] { client.get("https://cnaps.mg/big"); }),
              "Réponse trop volumineuse (plus de 1024 octets).");
    EXPECT_EQ(script.limits[0].maxBodyBytes, 1024u);

    ScriptedTransport huge;
    huge.answers.push_back(HttpResponse{200, {}, std::string(5 * 1024 * 1024 + 1, 'a'), {}});
    HttpClient defaults(huge.transport());
    EXPECT_EQ(failureOf([&] { defaults.get("https://cnaps.mg/"); }),
              "Réponse trop volumineuse (plus de 5 Mio).");
}

TEST(HttpClientTest, TransportFailuresReachTheCaller) {
    HttpClient client([](const HttpRequest&, const HttpLimits&) -> HttpResponse {
        throw AppError("Serveur introuvable.");
    });
    EXPECT_EQ(failureOf([&] { client.get("https://cnaps.mg/"); }), "Serveur introuvable.");
}

TEST(HttpClientTest, HostsAreSettings) {
    HttpSettings settings;
    settings.allowedHosts = {"Exemple.MG"};
    ScriptedTransport script;
    HttpClient client(script.transport(), settings);
    EXPECT_EQ(client.checkedUrl("https://exemple.mg/a"), "https://exemple.mg/a");
    EXPECT_NE(failureOf([&] { client.get("https://www.cnaps.mg/"); }), "(no failure)");
}

// The real libcurl transport, without network: a closed local port and a plain-HTTP address.
TEST(CurlTransportTest, ReportsConnectionFailuresInFrench) {
    const HttpTransport transport = makeCurlTransport();
    HttpLimits limits;
    limits.connectTimeoutMs = 2000;
    limits.totalTimeoutMs = 3000;
    const std::string refused = failureOf([&] { transport({"GET", "https://127.0.0.1:1/", {}, ""}, limits); });
    EXPECT_EQ(refused, "Connexion refusée.");

    const std::string plain = failureOf([&] { transport({"GET", "http://127.0.0.1:1/", {}, ""}, limits); });
    EXPECT_EQ(plain, "Seules les adresses HTTPS sont permises.");  // the transport itself speaks HTTPS only

    // A name that cannot resolve (the reserved .invalid domain): no English library text, no address.
    const std::string unknown = failureOf([&] { transport({"GET", "https://tavelune.invalid/", {}, ""}, limits); });
    EXPECT_EQ(unknown, "Serveur introuvable.");
}

}  // namespace
}  // namespace tavelune::school
