#pragma once
// A text of a version list entry (a path, an MD5, an archive name). A list read from its binary file keeps
// one copy of the file's bytes and each of its texts is a view into them, kept alive by every text that
// still looks at them: reading 100,000 entries then costs no allocation per text. A text made from a
// string owns its own copy. Copies share; any thread.

#include <compare>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace QVFramework::Download {

class ListText {
  public:
    ListText() = default;
    ListText(std::string_view text);  // NOLINT: a text converts, as a string would
    ListText(const std::string& text) : ListText(std::string_view(text)) {}  // NOLINT
    ListText(const char* text) : ListText(std::string_view(text)) {}         // NOLINT
    // A view into bytes that `keeper` keeps alive.
    ListText(std::string_view view, std::shared_ptr<const char[]> keeper) noexcept
        : view_(view), keeper_(std::move(keeper)) {}

    std::string_view View() const noexcept { return view_; }
    operator std::string_view() const noexcept { return view_; }  // NOLINT
    operator std::string() const { return std::string(view_); }   // NOLINT
    std::string String() const { return std::string(view_); }
    const char* data() const noexcept { return view_.data(); }
    std::size_t size() const noexcept { return view_.size(); }
    bool empty() const noexcept { return view_.empty(); }

    friend bool operator==(const ListText& a, const ListText& b) noexcept { return a.view_ == b.view_; }
    friend bool operator==(const ListText& a, std::string_view b) noexcept { return a.view_ == b; }
    friend bool operator==(const ListText& a, const std::string& b) noexcept { return a.view_ == b; }
    friend bool operator==(const ListText& a, const char* b) noexcept { return a.view_ == b; }
    friend std::strong_ordering operator<=>(const ListText& a, const ListText& b) noexcept {
        return a.view_.compare(b.view_) <=> 0;
    }
    friend std::ostream& operator<<(std::ostream& out, const ListText& text) { return out << text.view_; }

  private:
    std::string_view view_;
    std::shared_ptr<const char[]> keeper_;  // null for the empty text
};

}  // namespace QVFramework::Download
