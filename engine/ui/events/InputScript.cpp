/*
 * Turns script text into a map from block name to steps, giving up at the first bad line. Load
 * checks the file's size, reads it into memory and passes it to Parse, which goes line by line: a
 * block line opens a block, and the step lines after it are appended to that block. Frames within
 * a block never decrease, which a replay that only moves forward through the steps depends on.
 */
#include "engine/ui/events/InputScript.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

namespace engine {

namespace {

// Splits at runs of spaces and tabs.
std::vector<std::string_view> Words(std::string_view line) {
    // The words are views into the line, so they last only as long as the text behind it.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks leave i equal to start at the end of the line. Skipping that case keeps
        // every word non-empty, which Parse needs when it reads words[0][0].
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

std::optional<int64_t> ReadFrame(std::string_view word) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by the end check;
    // a number too large for int64_t is caught by ec.
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    if (value < 0 || value > InputScript::kMaxFrame) return std::nullopt;
    return value;
}

std::optional<float> ReadCoordinate(std::string_view word) {
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", and a NaN would slip through the range test because
    // comparisons with it are false.
    if (!std::isfinite(value) || std::fabs(value) > InputScript::kMaxCoordinate) return std::nullopt;
    return value;
}

bool Fail(InputScript::Error* error, int line, std::string message) {
    if (error != nullptr) *error = {line, std::move(message)};
    return false;
}

}  // namespace

std::optional<InputScript> InputScript::Parse(std::string_view text, Error* error) {
    if (text.size() > kMaxFileBytes) {
        Fail(error, 0, "longer than " + std::to_string(kMaxFileBytes) + " bytes");
        return std::nullopt;
    }
    InputScript script;
    // Points into script.blocks_. A std::map keeps its elements in place when others are inserted,
    // so the pointer stays good while later blocks are added.
    std::vector<InputStep>* block = nullptr;
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Removed before the length check, so files with CRLF and LF line ends have the same
        // limit.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineBytes) {
            Fail(error, lineNumber, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
            return std::nullopt;
        }
        const std::vector<std::string_view> words = Words(line);
        // A # starts a comment only at the front of the first word: "0 up 5 5 # end" has six words
        // and fails below.
        if (words.empty() || words[0][0] == '#') continue;

        if (words[0] == "block") {
            if (words.size() != 2) {
                Fail(error, lineNumber, "expected \"block NAME\"");
                return std::nullopt;
            }
            const std::string_view name = words[1];
            bool valid = name.size() <= kMaxNameBytes;
            for (char c : name) valid = valid && IsNameChar(c);
            if (!valid) {
                Fail(error, lineNumber,
                     "a block name is 1 to " + std::to_string(kMaxNameBytes) + " of A-Z a-z 0-9 _ - .");
                return std::nullopt;
            }
            // An existing block is left as it is and reported through inserted, so a repeated name
            // cannot merge two blocks.
            auto [it, inserted] = script.blocks_.try_emplace(std::string(name));
            if (!inserted) {
                Fail(error, lineNumber, "a second block named \"" + std::string(name) + "\"");
                return std::nullopt;
            }
            block = &it->second;
            continue;
        }

        if (words.size() != 4) {
            Fail(error, lineNumber, "expected \"FRAME down|move|up X Y\" or \"block NAME\"");
            return std::nullopt;
        }
        if (block == nullptr) {
            Fail(error, lineNumber, "a step before the first block");
            return std::nullopt;
        }
        InputStep step;
        const std::optional<int64_t> frame = ReadFrame(words[0]);
        if (!frame) {
            Fail(error, lineNumber, "the frame is a whole number from 0 to " + std::to_string(kMaxFrame));
            return std::nullopt;
        }
        // Equal frames pass: 3, 3, 5 is accepted, while 5, 3 fails. A new block is empty and may
        // begin at any frame in range.
        if (!block->empty() && *frame < block->back().frame) {
            Fail(error, lineNumber, "frames go backwards");
            return std::nullopt;
        }
        step.frame = *frame;
        if (words[1] == "down") {
            step.action = InputStep::Action::Down;
        } else if (words[1] == "move") {
            step.action = InputStep::Action::Move;
        } else if (words[1] == "up") {
            step.action = InputStep::Action::Up;
        } else {
            Fail(error, lineNumber, "the action is down, move or up");
            return std::nullopt;
        }
        const std::optional<float> x = ReadCoordinate(words[2]);
        const std::optional<float> y = ReadCoordinate(words[3]);
        if (!x || !y) {
            Fail(error, lineNumber, "x and y are numbers within +-" + std::to_string(int(kMaxCoordinate)));
            return std::nullopt;
        }
        step.position = {*x, *y};
        block->push_back(step);
    }
    return script;
}

std::optional<InputScript> InputScript::Load(const std::filesystem::path& path, Error* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        Fail(error, 0, "cannot read: " + ec.message());
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory. Parse checks
    // again because it can also be called directly.
    if (size > kMaxFileBytes) {
        Fail(error, 0, "longer than " + std::to_string(kMaxFileBytes) + " bytes");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    // One byte more than expected tells a file that grew since its size was read.
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF) {
        Fail(error, 0, "cannot read it whole");
        return std::nullopt;
    }
    return Parse(text, error);
}

const std::vector<InputStep>* InputScript::Block(const std::string& name) const {
    const auto it = blocks_.find(name);
    // The pointer leads into this script's own map and must not outlive the script.
    return it == blocks_.end() ? nullptr : &it->second;
}

}  // namespace engine
