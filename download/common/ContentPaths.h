#pragma once
// The rules a content path must keep before the download layer reads, trusts, moves or deletes anything by
// it.

#include <optional>
#include <string>
#include <string_view>

namespace QVFramework::Download {

// A path relative to a root that cannot leave it: not empty, not absolute, no "\\", NUL or drive letter
// ("c:"), and no empty, "." or ".." step ("/" separated). The one rule for every name from server data or a
// list that is joined to a root.
bool StaysInsideRoot(std::string_view relativePath);

// root + "/" + name when the name keeps StaysInsideRoot and the joined path, normalised, still lies below
// the normalised root; nothing otherwise (also for an empty root).
std::optional<std::string> PathInsideRoot(std::string_view root, std::string_view name);

// "Unsafe resource name '{0}'." for a refused name, its control characters written as "\xNN" so that the
// text stays one printable line.
std::string UnsafeNameMessage(std::string_view name);

// A version that may name a folder directly below the read-write root: one step of [0-9A-Za-z._-], neither
// "." nor "..".
bool IsVersionFolderName(std::string_view version);

// The part of `path` after `root` + "/", when path lies below root; nothing otherwise (also for root
// itself).
std::optional<std::string_view> BelowRoot(std::string_view path, std::string_view root);

}  // namespace QVFramework::Download
