#pragma once
// The rules a content path must keep before the download layer reads, trusts, moves or deletes anything by
// it.

#include <optional>
#include <string_view>

namespace QVFramework::Download {

// A path relative to a root that cannot leave it: not empty, not absolute, and no empty, "." or ".." step
// ("/" separated).
bool StaysInsideRoot(std::string_view relativePath);

// A version that may name a folder directly below the read-write root: one step of [0-9A-Za-z._-], neither
// "." nor "..".
bool IsVersionFolderName(std::string_view version);

// The part of `path` after `root` + "/", when path lies below root; nothing otherwise (also for root
// itself).
std::optional<std::string_view> BelowRoot(std::string_view path, std::string_view root);

}  // namespace QVFramework::Download
