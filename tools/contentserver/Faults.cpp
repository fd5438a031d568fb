/*
 * Turns JSON text into a list of knobs, and strictly: an unknown member, a wrong type or a value
 * out of range refuses the whole text. ParseFaults finds the array, which is either the document
 * itself or its "faults" member, and hands each element to ReadFault, which fills one
 * default-built Fault. The caller's list is replaced only after the last element has been read, so
 * a refused text leaves it as it was.
 */
#include "tools/contentserver/Faults.h"

#include <rapidjson/document.h>

namespace contentserver {

namespace {

// Members left out keep the defaults of Fault, and a repeated member overwrites the earlier one. A
// value is stored before its range is checked, so after false the fault may hold a refused value
// and must be thrown away, as ParseFaults does.
bool ReadFault(const rapidjson::Value& item, Fault& fault, std::string& error) {
    if (!item.IsObject()) {
        error = "each knob must be an object";
        return false;
    }
    FaultEffect& e = fault.effect;
    for (const auto& member : item.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const auto& v = member.value;
        auto text = [&](std::string& out) {
            if (!v.IsString()) return false;
            out.assign(v.GetString(), v.GetStringLength());
            return true;
        };
        // IsInt64 and IsInt go by how the number was written: 100 passes, while 100.0 is parsed as
        // a double and refused.
        auto int64 = [&](int64_t& out) {
            if (!v.IsInt64()) return false;
            out = v.GetInt64();
            return true;
        };
        auto int32 = [&](int& out) {
            if (!v.IsInt()) return false;
            out = v.GetInt();
            return true;
        };
        auto flag = [&](bool& out) {
            if (!v.IsBool()) return false;
            out = v.GetBool();
            return true;
        };
        // Stays false for a key that no branch knows, so a misspelled member and a bad value end
        // in the same error.
        bool ok = false;
        if (key == "prefix")
            ok = text(fault.prefix);
        else if (key == "path")
            ok = text(fault.path);
        else if (key == "method")
            ok = text(fault.method) && (fault.method == "GET" || fault.method == "HEAD");
        else if (key == "count")
            ok = int32(fault.count) && fault.count >= -1;
        else if (key == "latencyMs")
            ok = int32(e.latencyMs) && e.latencyMs >= 0;
        else if (key == "rateBytesPerSecond")
            ok = int64(e.rateBytesPerSecond) && e.rateBytesPerSecond >= 0;
        else if (key == "stallAfterBytes")
            ok = int64(e.stallAfterBytes);
        else if (key == "dropAfterBytes")
            ok = int64(e.dropAfterBytes);
        else if (key == "status")
            ok = int32(e.status) && e.status >= 100 && e.status <= 599;
        else if (key == "rangeNotSatisfiable")
            ok = flag(e.rangeNotSatisfiable);
        else if (key == "ignoreRange")
            ok = flag(e.ignoreRange);
        else if (key == "truncateBytes")
            ok = int64(e.truncateBytes) && e.truncateBytes >= 0;
        else if (key == "contentLengthDelta")
            ok = int64(e.contentLengthDelta);
        else if (key == "corrupt")
            ok = flag(e.corrupt);
        else if (key == "headWithoutMd5")
            ok = flag(e.headWithoutMd5);
        else if (key == "headWithoutLength")
            ok = flag(e.headWithoutLength);
        if (!ok) {
            error = "unknown or malformed knob member \"" + key + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseFaults(const std::string& text, std::vector<Fault>& faults, std::string& error) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        error = "the knobs are not JSON";
        return false;
    }
    const rapidjson::Value* list = &doc;
    if (doc.IsObject()) {
        // Checked before the lookup, so that a misspelled "faults" is an error and not taken for
        // an empty list.
        for (const auto& member : doc.GetObject()) {
            if (std::string(member.name.GetString()) != "faults") {
                error = "unknown member \"" + std::string(member.name.GetString()) + "\"";
                return false;
            }
        }
        const auto it = doc.FindMember("faults");
        // {} is a valid text and means no knobs, the same as [].
        if (it == doc.MemberEnd()) {
            faults.clear();
            return true;
        }
        list = &it->value;
    }
    if (!list->IsArray()) {
        error = "\"faults\" must be an array of knobs";
        return false;
    }
    std::vector<Fault> read;
    for (const auto& item : list->GetArray()) {
        Fault fault;
        if (!ReadFault(item, fault, error)) return false;
        read.push_back(std::move(fault));
    }
    faults = std::move(read);
    return true;
}

}  // namespace contentserver
