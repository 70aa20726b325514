// Network.DownloadMemory and Network.DownloadFile: transfers on one libcurl
// multi handle, driven without blocking by curl_update at the start of every
// frame, each completed by calling its script function under the trap.
//
// A request leaves curlsActive and the multi handle before its callback
// runs, so a callback that starts another download cannot spoil the walk.
// Only http and https are fetched (redirects included), the peer's
// certificate is checked against the system's, redirect chains end after
// ten steps, and a body stops at kDownloadMemoryLimit in memory or
// kDownloadFileLimit on disk; a stopped or failed transfer completes with the
// bytes so far and a log line.

#include "player/scripting/curlUpdate.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "player/scriptFrameHooks.h"
#include "script/luacurl.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/zbStruct.h"

namespace {

struct CurlAction {
    CURL* easy = nullptr;
    FILE* file = nullptr;
    std::string url;
    std::string data;
    double progress[4] = {0, 0, 0, 0};
    void* callback = nullptr;
    uint64_t received = 0;
    bool memory = true;
    bool capped = false;
};

std::vector<CurlAction*> curlsActive;
CURLM* multi = nullptr;

size_t writeData(char* bytes, size_t size, size_t count, void* user) {
    auto* request = static_cast<CurlAction*>(user);
    const uint64_t n = static_cast<uint64_t>(size) * count;
    const uint64_t limit = request->memory ? kDownloadMemoryLimit : kDownloadFileLimit;
    const uint64_t room = limit - std::min(limit, request->received);
    const uint64_t take = std::min(n, room);
    if (take > 0) {
        if (request->memory) {
            try {
                request->data.append(bytes, static_cast<size_t>(take));
            } catch (const std::bad_alloc&) {
                request->capped = true;
                return 0;
            }
        } else if (request->file) {
            std::fwrite(bytes, 1, static_cast<size_t>(take), request->file);
        }
        request->received += take;
    }
    if (take < n) {
        // Fewer bytes than offered: libcurl ends the transfer as failed.
        request->capped = true;
        return static_cast<size_t>(take);
    }
    return static_cast<size_t>(n);
}

int progressData(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* request = static_cast<CurlAction*>(user);
    request->progress[0] = static_cast<double>(dltotal);
    request->progress[1] = static_cast<double>(dlnow);
    request->progress[2] = static_cast<double>(ultotal);
    request->progress[3] = static_cast<double>(ulnow);
    return 0;
}

void freeRequest(CurlAction* request) {
    if (request->file)
        std::fclose(request->file);
    request->file = nullptr;
    if (request->easy) {
        if (multi)
            curl_multi_remove_handle(multi, request->easy);
        curl_easy_cleanup(request->easy);
        request->easy = nullptr;
    }
}

// A closure's release may run script destructors: under the trap.
void releaseCallback(void* callback) {
    if (callback)
        ZbTrappedCall([](void* c) { ScopeFuncDeref(c); }, callback);
}

// Starts the transfer of a prepared request (its file, if any, is open).
void startRequest(CurlAction* request, void* callback) {
    CURL* easy = BrnCurlReady() ? curl_easy_init() : nullptr;
    if (!easy) {
        BRN_LOG(wxLOG_Error, L"download of %s not started: no transfer handle", request->url.c_str());
        freeRequest(request);
        delete request;
        return;
    }
    request->easy = easy;
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Brennac");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressData);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request);
    curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 3000L);
    // A script may fetch from the web, never local files or other services,
    // also not by a redirect; and it talks only to the peer it named.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!multi)
        multi = curl_multi_init();
    if (!multi || curl_multi_add_handle(multi, easy) != CURLM_OK) {
        BRN_LOG(wxLOG_Error, L"download of %s not started: the transfers cannot take it", request->url.c_str());
        freeRequest(request);
        delete request;
        return;
    }
    if (callback)
        static_cast<Struct*>(callback)->count += 1;
    request->callback = callback;
    curlsActive.push_back(request);
}

std::string text(const zb_string* s) { return s ? std::string(s->View()) : std::string(); }

// Network.DownloadMemory(url, callback): the body as a string to callback.
void DownloadMemory(const zb_string* url, void* callback) {
    auto* request = new CurlAction();
    request->url = text(url);
    startRequest(request, callback);
}

// Network.DownloadFile(url, file, callback): the body into file, then
// callback. A file a script may not write, or one that cannot be opened,
// starts nothing and never calls back.
void DownloadFile(const zb_string* url, const zb_string* file, void* callback) {
    std::string path;
    if (!ZbResolveScriptPath(file ? file->View() : std::string_view(), false, path))
        return;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    auto* request = new CurlAction();
    request->file = out;
    request->memory = false;
    request->url = text(url);
    startRequest(request, callback);
}

struct CompletionCall {
    void* callback;
    bool memory;
    zb_string* data;
};

void runCompletion(void* context) {
    auto* c = static_cast<CompletionCall*>(context);
    void* fn = static_cast<Struct*>(c->callback)->vtable[2];
    if (c->memory)
        reinterpret_cast<void (*)(void*, zb_string*)>(fn)(c->callback, c->data);
    else
        reinterpret_cast<void (*)(void*)>(fn)(c->callback);
}

void complete(CurlAction* request, CURLcode result) {
    if (request->capped)
        BRN_LOG(wxLOG_Error, L"download of %s stopped at %llu bytes: the limit is %llu", request->url.c_str(),
                static_cast<unsigned long long>(request->received),
                static_cast<unsigned long long>(request->memory ? kDownloadMemoryLimit : kDownloadFileLimit));
    else if (result != CURLE_OK)
        BRN_LOG(wxLOG_Warning, L"download of %s failed: %s", request->url.c_str(), curl_easy_strerror(result));
    // Gone from the list and the multi handle before any script runs.
    freeRequest(request);
    void* callback = request->callback;
    request->callback = nullptr;
    if (callback && static_cast<Struct*>(callback)->vtable && static_cast<Struct*>(callback)->vtable[2]) {
        zb_string data{};
        if (request->memory)
            data.Set(request->data);
        request->data = std::string();
        CompletionCall call{callback, request->memory, &data};
        ZbTrappedCall(&runCompletion, &call);
        zb_string::CleanUp(&data);
    }
    releaseCallback(callback);
    delete request;
}

}  // namespace

void curl_update() {
    if (!multi)
        return;
    int running = 0;
    CURLMcode rc;
    do
        rc = curl_multi_perform(multi, &running);
    while (rc == CURLM_CALL_MULTI_PERFORM);
    if (rc != CURLM_OK)
        BRN_LOG(wxLOG_Info, L"Curl error: #%d", static_cast<int>(rc));
    // The finished ones first, then their callbacks: a callback may start
    // downloads of its own, which run from the next frame on.
    std::vector<std::pair<CurlAction*, CURLcode>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        auto it = std::find_if(curlsActive.begin(), curlsActive.end(),
                               [&](const CurlAction* r) { return r->easy == msg->easy_handle; });
        if (it == curlsActive.end())
            continue;
        done.emplace_back(*it, msg->data.result);
        curlsActive.erase(it);
    }
    for (auto& [request, result] : done)
        complete(request, result);
}

void InstallNetworkNatives() {
    static const ZbPlayerNative kNatives[] = {
        {"Network", "DownloadMemory", reinterpret_cast<void*>(&DownloadMemory)},
        {"Network", "DownloadFile", reinterpret_cast<void*>(&DownloadFile)},
    };
    ScriptFrameHooks().pollDownloads = curl_update;
    static bool done = false;
    if (done)
        return;
    done = true;
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
}

void ReleaseDownloads() {
    std::vector<CurlAction*> running;
    running.swap(curlsActive);
    for (CurlAction* request : running) {
        freeRequest(request);
        void* callback = request->callback;
        request->callback = nullptr;
        releaseCallback(callback);
        delete request;
    }
}

size_t RunningDownloads() { return curlsActive.size(); }
