#include "engine/web/ConnectHooks.h"

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include <curl/curl.h>

namespace engine {

namespace {

struct Hooks {
    std::mutex mutex;
    std::map<std::string, ConnectHooks::Hook> byHost;  // guarded by mutex; lower-case hosts
    std::atomic<bool> any{false};                      // so transfers skip the lookup while none is set
};

Hooks& TheHooks() {
    static auto* hooks = new Hooks();  // never destroyed: curl threads may still look at exit
    return *hooks;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The URL's host, without the brackets of an IPv6 literal; empty when curl cannot read the URL.
std::string HostOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return {};
    std::string host;
    char* text = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK) {
        host = text;
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return Lower(host);
}

}  // namespace

void ConnectHooks::Set(const std::string& host, Hook hook) {
    Hooks& hooks = TheHooks();
    std::string key = Lower(host);
    if (key.size() >= 2 && key.front() == '[' && key.back() == ']') key = key.substr(1, key.size() - 2);
    std::lock_guard lock(hooks.mutex);
    if (hook) {
        hooks.byHost[key] = std::move(hook);
    } else {
        hooks.byHost.erase(key);
    }
    hooks.any = !hooks.byHost.empty();
}

void ConnectHooks::Clear() {
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.byHost.clear();
    hooks.any = false;
}

void ConnectHooks::Connected(const std::string& url, const std::string& ip, long port) {
    Hooks& hooks = TheHooks();
    if (!hooks.any) return;
    const std::string host = HostOf(url);
    Hook hook;
    {
        std::lock_guard lock(hooks.mutex);
        const auto it = hooks.byHost.find(host);
        if (it == hooks.byHost.end()) return;
        hook = it->second;
    }
    hook(host, ip, port);
}

}  // namespace engine
