/*
 * Turns a version request into JSON, sends it through RpcService and reads the JSON answer into a
 * new RspVsn. RequestVsnInternal wraps the caller's callback in a handler, so a failed request and
 * an unreadable reply arrive in the same form, isSuccess false with a reason. Replies are checked
 * key by key on the parsed dictionary, while output is streamed in a fixed key order. An empty
 * optional is written as null, and a null that is read leaves the field as it was.
 */
#include "net/rpc/WNetUtility.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <exception>
#include <utility>

#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonValue.h"
#include "net/rpc/RpcService.h"

namespace QV::WNet::Utility {

namespace {

using QVFramework::JsonDictionary;
using QVFramework::JsonValue;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(Writer& writer, const std::optional<std::string>& text) {
    // Absent and empty differ: no value gives null, an empty string gives "". Passing the size
    // keeps a text with a zero byte whole.
    if (text)
        writer.String(text->data(), static_cast<rapidjson::SizeType>(text->size()));
    else
        writer.Null();
}

void Key(Writer& writer, std::string_view key) {
    // A string_view need not end in a zero byte, so the length has to be passed.
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// Null counts as absent; any other type than a string is a fault of the reply.
bool ReadText(const JsonDictionary& dict, std::string_view key, std::optional<std::string>& out,
              std::string& error) {
    const JsonValue* value = dict.Find(key);
    if (value == nullptr || value->IsNull()) return true;
    if (!value->IsString()) {
        error = "\"" + std::string(key) + "\" is not a string";
        return false;
    }
    out = value->As<std::string>();
    return true;
}

}  // namespace

std::string WNetUtility::ReqVsn::ToJson() const {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    Key(writer, "vsn");
    WriteText(writer, vsn);
    Key(writer, "appName");
    WriteText(writer, appName);
    Key(writer, "sid");
    writer.Int(sid);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool WNetUtility::RspVsn::FromJson(std::string_view json, std::string* error) {
    std::string reason;
    auto fail = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    JsonValue root;
    try {
        root = QVFramework::JsonDictionaryParser::Parse(json);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    // Points into root, which must stay alive while the keys are read.
    const JsonDictionary* dict = root.Get<JsonDictionary>();
    if (dict == nullptr) return fail("the version reply is not a JSON object");
    // Stops at the first bad key: {"vsn":"1.2","md5":5} fills vsn, reports "md5" and never looks
    // at storeUrl.
    if (!ReadText(*dict, "vsn", vsn, reason) || !ReadText(*dict, "md5", md5, reason) ||
        !ReadText(*dict, "storeUrl", storeUrl, reason))
        return fail(reason);
    if (const JsonValue* value = dict->Find("disableApkDownload"); value != nullptr && !value->IsNull()) {
        if (!value->IsBool()) return fail("\"disableApkDownload\" is not true or false");
        disableApkDownload = value->As<bool>();
    }
    if (!ReadText(*dict, "speedCheckFile", speedCheckFile, reason)) return fail(reason);
    if (const JsonValue* value = dict->Find("cdnUrl"); value != nullptr && !value->IsNull()) {
        const QVFramework::JsonList* list = value->Get<QVFramework::JsonList>();
        if (list == nullptr) return fail("\"cdnUrl\" is not an array");
        // Collected apart, so a bad element leaves cdnUrl untouched. An empty array gives an empty
        // list, which is not the same as no list.
        std::vector<std::string> urls;
        urls.reserve(list->size());
        for (const JsonValue& element : *list) {
            if (!element.IsString()) return fail("an element of \"cdnUrl\" is not a string");
            urls.push_back(element.As<std::string>());
        }
        cdnUrl = std::move(urls);
    }
    return true;
}

std::string WNetUtility::RspVsn::ToString() const {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    Key(writer, "vsn");
    WriteText(writer, vsn);
    Key(writer, "cdnUrl");
    if (cdnUrl) {
        writer.StartArray();
        for (const std::string& url : *cdnUrl)
            writer.String(url.data(), static_cast<rapidjson::SizeType>(url.size()));
        writer.EndArray();
    } else {
        writer.Null();
    }
    Key(writer, "md5");
    WriteText(writer, md5);
    Key(writer, "storeUrl");
    WriteText(writer, storeUrl);
    Key(writer, "disableApkDownload");
    writer.Bool(disableApkDownload);
    Key(writer, "speedCheckFile");
    WriteText(writer, speedCheckFile);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void WNetUtility::RequestVsnInternal(const std::string& url, int port, std::shared_ptr<const ReqVsn> reqVsn,
                                     RspVsnCallback rspVsnCallback, int retryCount, float timeout) {
    if (!reqVsn) {
        if (rspVsnCallback) rspVsnCallback(std::make_shared<RspVsn>());
        return;
    }
    // When the service is busy this runs inside SendRequest, so the caller may be answered before
    // RequestVsnInternal returns.
    auto handler = [callback = std::move(rspVsnCallback)](RpcService::ResponseMessage answer) {
        auto rsp = std::make_shared<RspVsn>();
        rsp->isSuccess = answer.isSuccess;
        rsp->errorMsg = answer.errorMsg;
        std::string error;
        // A successful answer with an empty payload is not parsed: the record stays a success with
        // its reply fields unset.
        if (answer.isSuccess && !answer.payload.empty() && !rsp->FromJson(answer.payload, &error)) {
            rsp->isSuccess = false;
            rsp->errorMsg = error;
        }
        if (callback) callback(std::move(rsp));
    };
    // The request becomes text here, so changing reqVsn afterwards does not affect a retry.
    RpcService::Instance()->SendRequest(url, port, kGroup, kCmd, reqVsn->ToJson(), std::move(handler),
                                        retryCount, timeout);
}

}  // namespace QV::WNet::Utility
