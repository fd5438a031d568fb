// qvlogservice: the local HTTPS log service as a program (see README.md).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tools/logservice/LogServicePeer.h"
#include "tools/testsupport/StopSignals.h"

namespace {

// Turns command-line arguments and an optional JSON script into the peer's Options and a queue of
// replies, runs the peer until it is stopped or its time bound passes, and reports on stdout. main
// goes through fixed steps: parse, check the signing text, apply the script, start the peer, write
// the CA file, queue the replies, print the port, wait, summarize. Upload lines come from the
// peer's connection threads through onUpload, while main's own thread prints the port and the
// summary. Exit code 2 stands for bad arguments or input files, 1 for a failed start or CA file.
constexpr const char* kUsage =
    "usage: qvlogservice --signing-text-file FILE --ca-file OUT [--script FILE] [--port N]\n"
    "                    [--listen ADDRESS] [--max-seconds S] [--max-date-skew S]\n";

// Binary mode keeps line endings as they are in the file. An empty file still gives true with an
// empty text; when the file cannot be opened, text keeps its old value.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

std::string Text(const rapidjson::Value& value) {
    // A JSON string yields its bare characters, any other value its compact JSON, so a script can
    // give a body either way: "x" becomes x without quotes, {"a": 1} becomes {"a":1}.
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Reads the script's members into the options; false with a message on the first bad member.
bool ApplyScript(const std::string& text, logservice::Options& options,
                 std::vector<logservice::Reply>& replies, std::string& error) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    // An empty script file ends here too, because RapidJSON reports an empty document as a parse
    // error.
    if (doc.HasParseError() || !doc.IsObject()) {
        error = "the script is not a JSON object";
        return false;
    }
    // Members take effect in the order they are written: a repeated "filterDev" overwrites the
    // first, a repeated "uploads" adds to the queue. Members before a bad one stay applied, so the
    // caller must give up on false, as main does.
    for (const auto& member : doc.GetObject()) {
        const std::string name = member.name.GetString();
        const auto& value = member.value;
        if (name == "filterDev") {
            options.filterDev = Text(value);
        } else if (name == "filterPrd") {
            options.filterPrd = Text(value);
        } else if (name == "uploads" && value.IsArray()) {
            for (const auto& item : value.GetArray()) {
                if (!item.IsObject()) {
                    error = "each of \"uploads\" must be an object";
                    return false;
                }
                // Fields left out keep Reply's defaults, so {} queues a 200 with an empty body,
                // not the peer's default answer.
                logservice::Reply reply;
                for (const auto& field : item.GetObject()) {
                    const std::string key = field.name.GetString();
                    const auto& v = field.value;
                    // "body" and "error_code" both set the body, so the later of the two wins;
                    // {"error_code": 103} is short for the body {"error_code":103}.
                    if (key == "status" && v.IsInt())
                        reply.status = v.GetInt();
                    else if (key == "reason" && v.IsString())
                        reply.reason = v.GetString();
                    else if (key == "body")
                        reply.body = Text(v);
                    else if (key == "error_code" && v.IsInt())
                        reply.body = "{\"error_code\":" + std::to_string(v.GetInt()) + "}";
                    else if (key == "delayMs" && v.IsInt())
                        reply.delayMs = v.GetInt();
                    else if (key == "noResponse" && v.IsBool())
                        reply.noResponse = v.GetBool();
                    else {
                        // A known name with a value of the wrong type also falls through to here,
                        // such as "status": "500".
                        error = "unknown or malformed upload member \"" + key + "\"";
                        return false;
                    }
                }
                replies.push_back(std::move(reply));
            }
        } else {
            error = "unknown or malformed member \"" + name + "\"";
            return false;
        }
    }
    return true;
}

// One line per upload, printed as it arrives: codes and names only, since event values carry device
// identifiers. Flushed, so that whoever reads the output sees it while the service runs.
void PrintUpload(size_t number, const logservice::Upload& u) {
    // QvlogserviceTest compares this line word for word, so a new wording must be changed there as
    // well. A missing event field prints as nothing after its equals sign.
    std::printf(
        "upload %zu: event_code=%s event_type=%s event_name=%s game_cd=%s date=%s signature=%s form=%s "
        "reply=%d %s\n",
        number, u.eventCode.c_str(), u.eventType.c_str(), u.eventName.c_str(), u.gameCd.c_str(),
        u.dateOk ? "ok" : "bad", u.signatureOk ? "ok" : "bad", u.formOk ? "ok" : "bad", u.replyStatus,
        u.replyBody.c_str());
    std::fflush(stdout);
}

void PrintSummary(const logservice::LogServicePeer& peer) {
    const auto uploads = peer.Uploads();
    size_t accepted = 0;
    for (const auto& u : uploads) {
        // Only the three checks count, not the reply: a correct upload that the script answers
        // with 500 is still accepted here.
        if (u.dateOk && u.signatureOk && u.formOk) ++accepted;
    }
    size_t filters = 0;
    for (const auto& r : peer.Requests()) {
        // rfind from position 0 can match only at the start, which makes this a prefix test; any
        // target under that folder counts.
        if (r.target.rfind("/log_config/", 0) == 0) ++filters;
    }
    std::printf("received %zu uploads, %zu with a valid date, signature and form; %zu filter requests\n",
                uploads.size(), accepted, filters);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    logservice::Options options;
    // Stricter than the defaults in Options, which take any date and allow ten minutes. A skew of
    // -1 on the command line turns the freshness check off again.
    options.maxDateSkewSeconds = 300;
    options.maxLifetime = std::chrono::seconds(60);
    std::string signingFile, caFile, scriptFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last without its value matches no branch below and is reported as a
        // bad argument.
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--signing-text-file" && hasValue)
                signingFile = argv[++i];
            else if (arg == "--ca-file" && hasValue)
                caFile = argv[++i];
            else if (arg == "--script" && hasValue)
                scriptFile = argv[++i];
            else if (arg == "--port" && hasValue)
                options.port = static_cast<uint16_t>(std::stoi(argv[++i]));
            else if (arg == "--listen" && hasValue)
                options.listenAddress = argv[++i];
            else if (arg == "--max-seconds" && hasValue)
                options.maxLifetime =
                    std::chrono::milliseconds(static_cast<long long>(std::stod(argv[++i]) * 1000));
            else if (arg == "--max-date-skew" && hasValue)
                options.maxDateSkewSeconds = std::stoi(argv[++i]);
            else {
                std::fprintf(stderr, "qvlogservice: bad argument %s\n%s", arg.c_str(), kUsage);
                return 2;
            }
        } catch (const std::exception&) {
            // stoi and stod throw on text that does not start with a number and on values out of
            // their range. arg still names the option, since only i has moved on to the value.
            std::fprintf(stderr, "qvlogservice: bad value for %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (signingFile.empty() || caFile.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (!ReadFile(signingFile, options.signingText)) {
        std::fprintf(stderr, "qvlogservice: cannot read the signing text file\n");
        return 2;
    }
    // Text editors tend to end a file with a newline; 34 characters plus "\n" would otherwise fail
    // the length check below. Spaces are kept and count.
    while (!options.signingText.empty() &&
           (options.signingText.back() == '\n' || options.signingText.back() == '\r'))
        options.signingText.pop_back();
    if (options.signingText.size() != 34) {
        std::fprintf(stderr, "qvlogservice: the signing text must be 34 characters\n");
        return 2;
    }
    std::vector<logservice::Reply> replies;
    if (!scriptFile.empty()) {
        std::string text, error;
        // ApplyScript sets error whenever it returns false, so an empty error means that the file
        // itself could not be read.
        if (!ReadFile(scriptFile, text) || !ApplyScript(text, options, replies, error)) {
            std::fprintf(stderr, "qvlogservice: bad script: %s\n",
                         error.empty() ? "unreadable" : error.c_str());
            return 2;
        }
    }
    options.ipLiterals = {options.listenAddress};
    std::mutex printing;  // uploads on two connections arrive at once
    // The callback holds printing by reference and runs on the peer's threads, so the mutex must
    // outlive the peer; it is declared first and therefore destroyed last.
    options.onUpload = [&printing](size_t number, const logservice::Upload& upload) {
        std::lock_guard lock(printing);
        PrintUpload(number, upload);
    };

    // Termination signals are taken by one thread, so the summary is printed on every way out; set up before
    // the peer starts its threads.
    testsupport::StopSignals signals;

    std::unique_ptr<logservice::LogServicePeer> peer;
    try {
        peer = std::make_unique<logservice::LogServicePeer>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvlogservice: cannot start: %s\n", e.what());
        return 1;
    }
    {
        // The inner scope closes the file before the port line goes out, so a parent process that
        // waits for that line can load the CA at once.
        std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
        out << peer->Authority().certPem;
        if (!out) {
            std::fprintf(stderr, "qvlogservice: cannot write the CA file\n");
            return 1;
        }
    }
    // Queued before the port is announced, so a client that learns the port from the output finds
    // the script in place for its first upload.
    peer->ScriptUploads(std::move(replies));
    std::printf("port %u\n", static_cast<unsigned>(peer->Port()));
    std::fflush(stdout);

    // WaitUntilStopped returns both after Stop and at the lifetime bound, so either way leads on
    // to the summary, whose counts are final by then.
    signals.Serve([&] { peer->Stop(); }, [&] { peer->WaitUntilStopped(); });
    PrintSummary(*peer);
    return 0;
}
