/*
 * Turns a content tree into sorted entries with hashes and priorities, writes them as JSON lists,
 * and turns list and record files back into readable text. On the way out, ReadRules supplies the
 * patterns, ListTree hashes each file and asks PriorityOf for its priority, and both list writers
 * share ListJson. On the way in, Describe tries JSON first and falls back to the binary reader.
 * Nothing is kept between calls. Functions that can fail return an empty optional and put the
 * reason in the caller's error text.
 */
#include "tools/qvversion/VersionFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/content/AtomicFile.h"

namespace qvversion {

namespace fs = std::filesystem;

namespace {

bool Matches(std::string_view pattern, std::string_view path) {
    if (pattern.empty()) return path.empty();
    // Must be tested before the single star, because "**" begins with one as well.
    if (pattern.starts_with("**")) {
        // Runs up to and including path.size(), so the stars may also take the entire rest or
        // nothing.
        for (size_t i = 0; i <= path.size(); ++i)
            if (Matches(pattern.substr(2), path.substr(i))) return true;
        return false;
    }
    if (pattern.front() == '*') {
        for (size_t i = 0; i <= path.size(); ++i) {
            if (Matches(pattern.substr(1), path.substr(i))) return true;
            if (i < path.size() && path[i] == '/') break;
        }
        return false;
    }
    // A pattern that still needs a character cannot match an empty path. This also guards the
    // front() calls below.
    if (path.empty()) return false;
    if (pattern.front() == '?') return path.front() != '/' && Matches(pattern.substr(1), path.substr(1));
    return pattern.front() == path.front() && Matches(pattern.substr(1), path.substr(1));
}

// Writes the members in a fixed order, and assetsPath as an empty array. Order matters because the
// remote list is named by the MD5 of its exact bytes. Lengths are passed explicitly, so the writer
// need not look for a terminator.
void WriteEntry(rapidjson::Writer<rapidjson::StringBuffer>& w, const Entry& e) {
    w.StartObject();
    w.Key("zipPath");
    w.String(e.zipPath.c_str(), static_cast<rapidjson::SizeType>(e.zipPath.size()));
    w.Key("path");
    w.String(e.path.c_str(), static_cast<rapidjson::SizeType>(e.path.size()));
    w.Key("assetsPath");
    w.StartArray();
    w.EndArray();
    w.Key("md5");
    w.String(e.md5.c_str(), static_cast<rapidjson::SizeType>(e.md5.size()));
    w.Key("size");
    w.Int(e.size);
    w.Key("priority");
    w.Int(e.priority);
    w.EndObject();
}

// Builds both lists; a null createDate leaves that member out, and its presence is what Describe
// uses to tell a remote list from a shipped one.
std::string ListJson(const std::string& version, const std::string* createDate,
                     const std::vector<Entry>& entries) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("version");
    w.String(version.c_str(), static_cast<rapidjson::SizeType>(version.size()));
    if (createDate != nullptr) {
        w.Key("createDate");
        w.String(createDate->c_str(), static_cast<rapidjson::SizeType>(createDate->size()));
    }
    // The spelling is part of the format: Describe looks the array up under exactly this key.
    w.Key("manifiest");
    w.StartArray();
    for (const Entry& e : entries) WriteEntry(w, e);
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Formats one entry for Describe. Installed lists carry no priority, so it is left out for them
// instead of being shown as 0.
std::string Line(const Entry& e, bool withPriority) {
    // A 32-digit MD5, two numbers of at most 11 characters and the fixed text need 66 characters
    // plus the terminator. Path and archive name have no such limit and are appended as strings.
    char head[96];
    if (withPriority)
        std::snprintf(head, sizeof head, "%s %" PRId32 " priority %" PRId32 " ", e.md5.c_str(), e.size,
                      e.priority);
    else
        std::snprintf(head, sizeof head, "%s %" PRId32 " ", e.md5.c_str(), e.size);
    std::string line = head + e.path;
    if (!e.zipPath.empty()) line += " zip " + e.zipPath;
    return line + "\n";
}

// The installed list's binary body, read with every bound checked; nothing when it is not one.
std::optional<std::vector<Entry>> ReadInstalled(std::string_view bytes, std::string& version) {
    size_t at = 0;
    // Reads a length in groups of seven bits, lowest first, with the high bit set while more
    // follow, then that many bytes. The bytes AC 02 give 44 + (2 << 7) = 300.
    auto text = [&](std::string& out) {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            // Allows at most five length bytes (shifts 0 to 28). Without this bound a run of
            // continuation bytes would shift past the width of the integer.
            if (shift > 28 || at >= bytes.size()) return false;
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            length |= static_cast<uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        // at never exceeds bytes.size(), so the subtraction cannot wrap; comparing at + length
        // instead would bring in an overflow question.
        if (length > bytes.size() - at) return false;
        out.assign(bytes.substr(at, length));
        at += length;
        return true;
    };
    // Reads four bytes, lowest first, by starting at the highest: 70 11 01 00 becomes 0x00011170,
    // which is 70000. Assembling by shifts makes the result independent of the machine's byte
    // order.
    auto int32 = [&](int32_t& out) {
        if (bytes.size() - at < 4) return false;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        out = static_cast<int32_t>(v);
        at += 4;
        return true;
    };
    int32_t count = 0;
    if (!text(version) || !int32(count) || count < 0) return std::nullopt;
    // No space is reserved from count, which comes from the file. A huge count over a short body
    // fails at the first entry that cannot be read.
    std::vector<Entry> entries;
    for (int32_t i = 0; i < count; ++i) {
        Entry e;
        int32_t hasZip = 0;
        if (!text(e.md5) || !text(e.path) || !int32(e.size) || !int32(hasZip)) return std::nullopt;
        // The archive name is present in the bytes only when the flag is not zero; reading it
        // regardless would shift all later fields.
        if (hasZip != 0 && !text(e.zipPath)) return std::nullopt;
        entries.push_back(std::move(e));
    }
    return entries;
}

// The argument must be a JSON object, so callers test IsObject first. The pointer refers into the
// parsed document and is valid only while that lives.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// A missing member and one of another type both give "", so Describe can print incomplete entries.
std::string TextOf(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = Member(object, name);
    return v != nullptr && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

}  // namespace

int32_t Rules::PriorityOf(std::string_view path) const {
    for (const Rule& rule : rules)
        if (Matches(rule.match, path)) return rule.priority;
    return defaultPriority;
}

// Refuses what it does not know, so a misspelled member stops the run instead of quietly leaving
// files at the default priority. An empty object is accepted and gives default rules.
std::optional<Rules> ReadRules(const std::string& text, std::string& error) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        error = "the rules are no JSON object";
        return std::nullopt;
    }
    Rules rules;
    for (const auto& member : doc.GetObject()) {
        const std::string name = member.name.GetString();
        if (name == "default" && member.value.IsInt()) {
            rules.defaultPriority = member.value.GetInt();
        } else if (name == "rules" && member.value.IsArray()) {
            for (const auto& rule : member.value.GetArray()) {
                const rapidjson::Value* match = rule.IsObject() ? Member(rule, "match") : nullptr;
                const rapidjson::Value* priority = rule.IsObject() ? Member(rule, "priority") : nullptr;
                // The count of two rejects extra members, since both expected ones are already
                // known to be there. The null tests must stand before the type tests.
                if (match == nullptr || !match->IsString() || priority == nullptr || !priority->IsInt() ||
                    rule.MemberCount() != 2) {
                    error = "each rule is {\"match\": text, \"priority\": integer}";
                    return std::nullopt;
                }
                rules.rules.push_back({match->GetString(), priority->GetInt()});
            }
        } else {
            error = "unknown or mistyped member \"" + name + "\" in the rules";
            return std::nullopt;
        }
    }
    return rules;
}

// Emits the high half of each byte before the low one, so 0x7D becomes "7d". The result is 32
// lower-case digits, used both in entries and as file names.
std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::optional<std::vector<Entry>> ListTree(const fs::path& tree, const Rules& rules, const fs::path& skip,
                                           std::string& error) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::recursive_directory_iterator walk(tree, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        // Looks at the link itself, not its target, so a symbolic link is refused below as not a
        // regular file, even when it points to a folder.
        const fs::file_status status = walk->symlink_status(ec);
        if (fs::is_directory(status)) continue;
        const std::string path = walk->path().lexically_relative(tree).generic_string();
        if (!skip.empty() && walk->path() == skip) continue;
        if (!fs::is_regular_file(status)) {
            error = "'" + path + "' is not a regular file";
            return std::nullopt;
        }
        const std::optional<std::string> bytes = engine::ReadFile(walk->path());
        if (!bytes) {
            error = "cannot read '" + path + "'";
            return std::nullopt;
        }
        // Sizes are signed 32-bit in the list, so 2147483647 bytes is the largest that fits; the
        // check must precede the narrowing cast.
        if (bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            error = "'" + path + "' is too large for a list entry";
            return std::nullopt;
        }
        entries.push_back(
            {path, Md5Hex(*bytes), static_cast<int32_t>(bytes->size()), rules.PriorityOf(path), ""});
    }
    // The loop also ends when the walk fails, so this test separates a complete listing from one
    // cut short.
    if (ec) {
        error = "cannot list '" + tree.string() + "': " + ec.message();
        return std::nullopt;
    }
    // Folder iteration has no promised order. Sorting gives equal trees the same list bytes, and
    // so the same MD5 when version and date agree. The comparison is by bytes, which puts "B"
    // before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return entries;
}

std::string ShippedListJson(const std::string& version, const std::vector<Entry>& entries) {
    return ListJson(version, nullptr, entries);
}

std::string RemoteListJson(const std::string& version, const std::string& createDate,
                           const std::vector<Entry>& entries) {
    return ListJson(version, &createDate, entries);
}

std::optional<std::string> Describe(const std::string& bytes, std::string& error) {
    std::string_view text = bytes;
    // The byte order mark is removed only for the JSON attempt. ReadInstalled later gets the
    // untouched bytes, because there the first byte belongs to a length.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (!doc.HasParseError() && doc.IsObject()) {
        std::string out;
        // Either member is enough to make it a record. This is decided before the lists, whose
        // keys a record does not need.
        if (Member(doc, "groupRecordInfos") != nullptr || Member(doc, "versionMD5") != nullptr) {
            const rapidjson::Value* md5 = Member(doc, "versionMD5");
            const rapidjson::Value* count = Member(doc, "downloadedCount");
            const rapidjson::Value* length = Member(doc, "downloadedLength");
            // Counts and lengths are read as 64-bit, since a download total such as 5000000007
            // does not fit 32 bits. A missing or mistyped number prints as 0.
            out = "record " + (md5 != nullptr && md5->IsString() ? std::string(md5->GetString()) : "(none)") +
                  ", " + std::to_string(count != nullptr && count->IsInt64() ? count->GetInt64() : 0) +
                  " files, " +
                  std::to_string(length != nullptr && length->IsInt64() ? length->GetInt64() : 0) +
                  " bytes\n";
            if (const rapidjson::Value* groups = Member(doc, "groupRecordInfos");
                groups && groups->IsObject()) {
                for (const auto& group : groups->GetObject()) {
                    const rapidjson::Value* c =
                        group.value.IsObject() ? Member(group.value, "downloadedCount") : nullptr;
                    const rapidjson::Value* l =
                        group.value.IsObject() ? Member(group.value, "downloadedLength") : nullptr;
                    out += "group " + std::string(group.name.GetString()) + ": " +
                           std::to_string(c != nullptr && c->IsInt64() ? c->GetInt64() : 0) + " files, " +
                           std::to_string(l != nullptr && l->IsInt64() ? l->GetInt64() : 0) + " bytes\n";
                }
            }
            return out;
        }
        const rapidjson::Value* manifest = Member(doc, "manifiest");
        const bool remote = Member(doc, "createDate") != nullptr;
        std::vector<Entry> entries;
        if (manifest != nullptr && manifest->IsArray()) {
            for (const auto& item : manifest->GetArray()) {
                if (!item.IsObject()) continue;
                // Positional initialisation follows the field order of Entry: path, md5, size,
                // priority, zipPath. Reordering that struct would silently swap the texts here.
                Entry e{TextOf(item, "path"), TextOf(item, "md5"), 0, 0, TextOf(item, "zipPath")};
                if (const rapidjson::Value* v = Member(item, "size"); v && v->IsInt()) e.size = v->GetInt();
                if (const rapidjson::Value* v = Member(item, "priority"); v && v->IsInt())
                    e.priority = v->GetInt();
                entries.push_back(std::move(e));
            }
        }
        out = std::string(remote ? "remote list" : "shipped list") + " " + TextOf(doc, "version");
        if (remote) out += " of " + TextOf(doc, "createDate");
        out += ", " + std::to_string(entries.size()) + " entries\n";
        for (const Entry& e : entries) out += Line(e, true);
        return out;
    }
    std::string version;
    if (const std::optional<std::vector<Entry>> entries = ReadInstalled(bytes, version)) {
        std::string out = "installed list " + version + ", " + std::to_string(entries->size()) + " entries\n";
        for (const Entry& e : *entries) out += Line(e, false);
        return out;
    }
    error = "neither a JSON list or record nor a binary installed list";
    return std::nullopt;
}

}  // namespace qvversion
