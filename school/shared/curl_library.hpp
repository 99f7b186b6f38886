#pragma once

#include <curl/curl.h>

namespace tavelune::school {

// libcurl's functions that the HTTPS transport calls, looked up in the library once it is loaded.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* handle);
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
};

// libcurl is loaded at the first request, not with the program: it brings its TLS, LDAP, SSH and
// RTMP libraries, whose loading and set-up add about 15 ms to every start, for the one check of
// the contribution rates. Null when the library cannot be loaded. Safe from any thread.
const CurlLibrary* curlLibrary();

}  // namespace tavelune::school
