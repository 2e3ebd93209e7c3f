/*
 * Loads libcurl at run time, looks up each function of the table by its exported name and
 * initialises the library before the table is handed out. The table lives in a function-local
 * static, so the first caller does the loading while other threads wait, and later calls return
 * the same reference. A missing library, a missing symbol or a failed initialisation reaches the
 * caller as an exception.
 */
#include "web/curl_api.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace qm {

namespace {

CurlApi openCurl()
{
    // The package depends on this library, so failing to open it means a broken installation.
    void* lib = dlopen(QUILLMERE_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        // Reading dlerror() clears the message, so it is called once and the result kept.
        const char* why = dlerror();
        throw std::runtime_error(std::string("libcurl could not be loaded: ") + (why ? why : QUILLMERE_LIBCURL_SONAME));
    }
    const auto take = [lib](auto& entry, const char* name) {
        void* symbol = dlsym(lib, name);
        if (!symbol)
            throw std::runtime_error(std::string(QUILLMERE_LIBCURL_SONAME) + " lacks " + name +
                                     ": the installed libcurl is broken or too old");
        // dlsym checks only the name; the signature comes from the field's declared type.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
    };
    CurlApi api{};
    take(api.global_init, "curl_global_init");
    take(api.version_info, "curl_version_info");
    take(api.getdate, "curl_getdate");
    take(api.slist_append, "curl_slist_append");
    take(api.slist_free_all, "curl_slist_free_all");
    take(api.easy_init, "curl_easy_init");
    take(api.easy_cleanup, "curl_easy_cleanup");
    take(api.easy_setopt, "curl_easy_setopt");
    take(api.easy_getinfo, "curl_easy_getinfo");
    take(api.easy_strerror, "curl_easy_strerror");
    take(api.multi_init, "curl_multi_init");
    take(api.multi_cleanup, "curl_multi_cleanup");
    take(api.multi_add_handle, "curl_multi_add_handle");
    take(api.multi_remove_handle, "curl_multi_remove_handle");
    take(api.multi_perform, "curl_multi_perform");
    take(api.multi_poll, "curl_multi_poll");
    take(api.multi_wakeup, "curl_multi_wakeup");
    take(api.multi_info_read, "curl_multi_info_read");
    take(api.multi_strerror, "curl_multi_strerror");
    take(api.share_init, "curl_share_init");
    take(api.share_setopt, "curl_share_setopt");
    take(api.share_cleanup, "curl_share_cleanup");
    // Done before the table is returned, so no caller can reach another entry ahead of global
    // initialisation.
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("libcurl could not be initialised");
    return api;
}

}  // namespace

const CurlApi& curlApi()
{
    // A failed open throws out of the initialiser, so the next call tries again.
    static const CurlApi api = openCurl();
    return api;
}

}  // namespace qm
