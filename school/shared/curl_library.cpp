/*
 * Loads libcurl with dlopen and fills one static table of function pointers by name. The first
 * call of curlLibrary runs load and keeps its answer for the whole process: the finished table, or
 * null when a step failed, so a failed load is not tried again.
 */
#include "school/shared/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace tavelune::school {
namespace {

// The library's ABI name, the same since libcurl 7.16.
constexpr const char* kLibraryName = "libcurl.so.4";

template <class Function>
bool lookUp(void* library, const char* name, Function& target) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    return target != nullptr;
}

const CurlLibrary* load() {
    // RTLD_NOW binds the library's undefined functions here, so one that cannot be resolved gives
    // null now instead of ending the program at a later call.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlLibrary api{};
    const bool complete = lookUp(library, "curl_global_init", api.globalInit) &&
                          lookUp(library, "curl_easy_init", api.easyInit) &&
                          lookUp(library, "curl_easy_cleanup", api.easyCleanup) &&
                          lookUp(library, "curl_easy_setopt", api.easySetopt) &&
                          lookUp(library, "curl_easy_perform", api.easyPerform) &&
                          lookUp(library, "curl_easy_getinfo", api.easyGetinfo) &&
                          lookUp(library, "curl_slist_append", api.slistAppend) &&
                          lookUp(library, "curl_slist_free_all", api.slistFreeAll);
    // A partly filled table never leaves this function, so callers need not test single pointers.
    if (!complete) return nullptr;
    // Once per process, before any handle; the library stays loaded until the process ends.
    if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
}

}  // namespace

const CurlLibrary* curlLibrary() {
    static std::once_flag loaded;
    static const CurlLibrary* library = nullptr;
    std::call_once(loaded, [] { library = load(); });
    return library;
}

}  // namespace tavelune::school
