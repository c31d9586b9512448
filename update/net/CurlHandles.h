// Owners of the library's handles, so that no path out of a transfer can leave one behind.
#pragma once
#include <curl/curl.h>

#include <memory>

struct CurlEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
typedef std::unique_ptr<CURL, CurlEasyCleanup> CurlEasy;

struct CurlHeadersCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
typedef std::unique_ptr<curl_slist, CurlHeadersCleanup> CurlHeaders;
