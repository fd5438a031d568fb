/*
 * Lists, reads, writes, copies, moves and deletes files and folders through std::filesystem and
 * POSIX calls. ListSorted reads a folder to its end before returning, so callers can delete or add
 * entries while they go through the result; CollectFiles and Subfolders build the recursive and
 * folder-only listings on it. File contents enter through ReadWholeFile and leave through
 * WriteWholeFile, while copies go through CopyReplacing, which MoveFile also falls back on.
 * Failures travel as exceptions from these helpers up to the public members, and the copying
 * members that only log catch them there. The one state kept between calls is copyCounter, which
 * names temporary files.
 */
#include "frame/util/FileUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "frame/util/detail/Utf8Text.h"

namespace fs = std::filesystem;

namespace {

// Together with the process id this gives each copy its own temporary name, so two threads copying
// to the same target do not write into one temporary file. It is atomic for that reason.
std::atomic<unsigned> copyCounter{0};

[[noreturn]] void ThrowError(const char* what, const fs::path& path, std::errc code) {
    throw fs::filesystem_error(what, path, std::make_error_code(code));
}

// Entries of one folder, sorted by name so every machine lists alike.
std::vector<fs::directory_entry> ListSorted(const fs::path& dir) {
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) entries.push_back(entry);
    // Compares the raw name, not a locale's order: "B" comes before "a", and "10" before "9".
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    return entries;
}

// A folder, or a link to one.
bool IsFolder(const fs::directory_entry& entry) {
    // Follows links. An entry whose target cannot be examined, such as a dangling link, answers
    // false instead of throwing, and so counts as a file in the listings.
    std::error_code error;
    return entry.is_directory(error);
}

// Looks at the entry itself, so a linked folder answers true both here and in IsFolder. The walks
// that must stay inside their tree test both.
bool IsLink(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_symlink(error);
}

std::string NameOf(const fs::directory_entry& entry) {
    return entry.path().filename().string();
}

bool IsHiddenName(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// Combines the bits that apply; Normal stands alone and is set only when no other bit is. A file
// ".a" with mode 0444 gets ReadOnly | Hidden, 1 + 2 = 3.
FileAttributes AttributesOf(const fs::directory_entry& entry) {
    const std::string name = NameOf(entry);
    FileAttributes attributes = FileAttributes::None;
    if (IsFolder(entry)) attributes = attributes | FileAttributes::Directory;
    if (IsHiddenName(name)) attributes = attributes | FileAttributes::Hidden;
    if (IsLink(entry)) attributes = attributes | FileAttributes::ReparsePoint;
    std::error_code error;
    const fs::perms perms = entry.status(error).permissions();
    // Tests the owner's write bit, not whether this process may write. The status follows links,
    // so a link reports its target's mode, and a failed query adds no bit.
    if (!error && (perms & fs::perms::owner_write) == fs::perms::none)
        attributes = attributes | FileAttributes::ReadOnly;
    if (attributes == FileAttributes::None) attributes = FileAttributes::Normal;
    return attributes;
}

// Hidden or system: no folder carries the system mark here.
bool PassesFolderFilter(const fs::directory_entry& entry, bool system, bool hidden) {
    (void)system;
    return hidden || !IsHiddenName(NameOf(entry));
}

std::vector<fs::directory_entry> Subfolders(const fs::path& dir) {
    std::vector<fs::directory_entry> folders;
    for (const auto& entry : ListSorted(dir))
        if (IsFolder(entry)) folders.push_back(entry);
    return folders;
}

// The folder's files, then its subfolders' files (linked folders are not entered, so a link cannot loop).
void CollectFiles(const fs::path& dir, bool recursive, std::vector<fs::directory_entry>& out) {
    // One listing serves both passes, which puts this folder's own files ahead of anything found
    // deeper.
    const std::vector<fs::directory_entry> entries = ListSorted(dir);
    for (const auto& entry : entries)
        if (!IsFolder(entry)) out.push_back(entry);
    if (!recursive) return;
    // A linked folder is skipped by both loops: it is neither listed as a file nor entered.
    for (const auto& entry : entries)
        if (IsFolder(entry) && !IsLink(entry)) CollectFiles(entry.path(), true, out);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    // Without this check the subtraction below would step in front of the start of text.
    if (text.size() < suffix.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), text.end() - static_cast<ptrdiff_t>(suffix.size()), [](char a, char b) {
            // The cast matters because tolower is undefined for negative values, which the bytes
            // of non-ASCII UTF-8 characters become where char is signed.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through unaltered and the
// result does not depend on the locale.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The extension with its dot, or "" when the name has no dot or ends with one.
std::string ExtensionOf(const std::string& name) {
    // Only the last dot counts: "a.tar.gz" gives ".gz", ".profile" gives the whole name, and "a."
    // gives "".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

std::string ReadWholeFile(const fs::path& path) {
    std::optional<std::string> bytes = engine::ReadFile(path);
    if (bytes) return std::move(*bytes);
    std::error_code error;
    // Reached only after the read failed, to choose between two errors: a path that does not
    // exist, or whose existence cannot be determined, is reported as missing, anything else as an
    // I/O error.
    if (!fs::exists(path, error))
        ThrowError("Could not find file", path, std::errc::no_such_file_or_directory);
    ThrowError("Could not read file", path, std::errc::io_error);
}

// Lines as a text reader cuts them: at "\n", "\r\n" or "\r"; a final line break adds no empty line, and a
// UTF-8 byte-order mark is not part of the text.
std::vector<std::string> SplitLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each break closes the line begun at start, so neighbouring breaks yield empty lines:
    // "a\r\n\nb" gives "a", "" and "b".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        // Steps over the "\n" of a "\r\n" pair; otherwise the pair would count as two breaks and
        // add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Adds a last line that has no break. After a final break start equals the size, so nothing is
    // added, and empty text gives no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

void WriteWholeFile(const fs::path& path, std::string_view bytes) {
    // WriteFileAtomic has logged the reason.
    if (!engine::WriteFileAtomic(path, bytes)) ThrowError("Could not write file", path, std::errc::io_error);
}

// Copies through a temporary file beside the target, flushed before the rename, so the target holds the old
// bytes or all the new ones.
void CopyReplacing(const fs::path& source, const fs::path& target) {
    // The temporary file must share the target's folder: a rename replaces the target in one step
    // only within one file system.
    fs::path temp = target;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(copyCounter.fetch_add(1));
    try {
        fs::copy_file(source, temp, fs::copy_options::overwrite_existing);
        // The copy is reopened just to get a descriptor for fsync, since copy_file offers none.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!flushed) ThrowError("Could not flush the copy", temp, std::errc::io_error);
        fs::rename(temp, target);
    } catch (...) {
        // Removal errors are swallowed so that the caller receives the exception that stopped the
        // copy.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

// A rename, or a copy and delete when the two paths lie on different file systems.
void MoveFile(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::rename(source, target, error);
    if (!error) return;
    // Only a cross-device error leads on to the copy below; any other failure is thrown with both
    // paths and leaves the source in place.
    if (error != std::errc::cross_device_link)
        throw fs::filesystem_error("Could not move file", source, target, error);
    // The source is removed only after the copy has succeeded, so a failed copy throws with the
    // source still there.
    CopyReplacing(source, target);
    fs::remove(source);
}

void DeleteExistingFile(const fs::path& path) {
    // Examines the entry itself rather than what a link points to: a dangling link counts as
    // existing, and a link to a folder is removed as a link, leaving that folder alone.
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::exists(status)) return;
    if (fs::is_directory(status)) ThrowError("Is a folder, not a file", path, std::errc::is_a_directory);
    fs::remove(path);
}

// Same place on disk, for paths that may not exist yet.
fs::path Resolved(const fs::path& path) {
    // Links in the existing leading part are resolved and the rest is only normalised by text,
    // which lets a target be compared before it has been created.
    return fs::weakly_canonical(fs::absolute(path));
}

// Compares component by component, not by characters, so "/a/bc" is not inside "/a/b", while
// "/a/b" and "/a/b/c" are. Equal paths count as inside.
bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
    const fs::path a = Resolved(inner), b = Resolved(outer);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // a trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// Removes any mix of trailing slashes, backslashes and spaces: "a/b/ " becomes "a/b". Callers need
// this before they take the last name or cut a prefix by length.
std::string TrimPathEnd(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\' || path.back() == ' '))
        path.pop_back();
    return path;
}

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Matches greedily and, on a mismatch, goes back only to the latest "*", letting it take one more
// character. For "aab" against "*ab", the star first takes nothing, "b" fails against the second
// "a", the star then takes the first "a", and the rest matches. Comparison is case-sensitive.
bool MatchesWildcard(const std::u32string& name, const std::u32string& pattern) {
    size_t n = 0, p = 0, starAt = std::u32string::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::u32string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // Stars left over may stand for nothing; any other leftover pattern character means the name
    // was too short.
    return p == pattern.size();
}

// Lets "?" stand for one code point instead of one byte: "é" in its two-byte form is a single
// element here. DecodeUtf8 moves at forward, so the loop has no step of its own.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    for (size_t at = 0; at < text.size();) out.push_back(QVFramework::detail::DecodeUtf8(text, at));
    return out;
}

void LogCopyDirFailure(const std::string& srcPath, const std::string& targetPath) {
    engine::Log::Error("[FileUtil:CopyDir] 无法复制文件夹：" + srcPath + " 到 " + targetPath);
}

}  // namespace

std::vector<FileEntry> FileUtil::GetFiles(const std::string& path, bool recursive) {
    std::vector<FileEntry> files;
    std::error_code error;
    // A missing folder, a path to a file and a failed query all end here with an empty list,
    // whereas CollectFiles would throw.
    if (!fs::is_directory(path, error)) return files;
    std::vector<fs::directory_entry> entries;
    CollectFiles(path, recursive, entries);
    files.reserve(entries.size());
    for (const auto& entry : entries)
        files.emplace_back(entry.path().string(), NameOf(entry), AttributesOf(entry));
    return files;
}

std::vector<FileEntry> FileUtil::GetFilesWithSuffix(const std::string& path, const std::string& suffix,
                                                    bool recursive) {
    std::vector<FileEntry> files = GetFiles(path, recursive);
    std::erase_if(files, [&](const FileEntry& file) {
        // Only the extension is lower-cased, so suffix must be given in lower case. The test is
        // "contains", not "equals": ".js" also keeps "a.json", and an empty suffix keeps every
        // file.
        return LowerAscii(ExtensionOf(file.Name())).find(suffix) == std::string::npos;
    });
    return files;
}

// True only for a regular file, or a link to one; a folder gives false.
bool FileUtil::IsFileExists(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Answers for folders only: a path to a file gives false, as does a query that fails.
bool FileUtil::IsPathExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// False means that the folder was missing and has just been created, not that creation failed; a
// failure throws.
bool FileUtil::EnsurePathExists(const std::string& path) {
    if (IsPathExists(path)) return true;
    fs::create_directories(path);
    return false;
}

std::string FileUtil::GetFileContent(const std::string& path) {
    if (!IsFileExists(path)) {
        engine::Log::Error("[GetFileContent] file is not exist: " + path);
        return "";
    }
    std::string content;
    // Line breaks come out uniform and a last one is added when absent: "a\r\nb" gives "a\nb\n".
    // An empty file gives "".
    for (const std::string& line : SplitLines(ReadWholeFile(path))) content.append(line).push_back('\n');
    return content;
}

// A missing file throws here, unlike in GetFileContent.
std::vector<std::string> FileUtil::FnReadFile(const std::string& path) {
    return SplitLines(ReadWholeFile(path));
}

void FileUtil::FnWriteOrCreateFile(const std::string& path, std::string_view content) {
    // Rewritten whole through the atomic writer: a crash never leaves half a line behind.
    std::string bytes = IsFileExists(path) ? ReadWholeFile(path) : std::string();
    // Nothing is put between old and new text: a file holding "a" with no final break becomes
    // "ab\n" when "b" is appended.
    bytes.append(content).push_back('\n');
    WriteWholeFile(path, bytes);
}

std::optional<std::string> FileUtil::ReadFile(const std::string& path) {
    if (!IsFileExists(path)) return std::nullopt;
    return ReadWholeFile(path);
}

void FileUtil::WriteFile(const std::string& path, std::string_view bytes) {
    WriteWholeFile(path, bytes);
}

void FileUtil::SafeWriteFile(const std::string& path, std::string_view bytes) {
    // A bare name such as "a.txt" has an empty parent and means the current folder, so there is
    // nothing to create.
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty()) fs::create_directories(folder);
    WriteWholeFile(path, bytes);
}

void FileUtil::SafeWriteImage(const std::string& path, const std::string& fileName,
                              const engine::Sprite& sprite) {
    // Comes before the sprite checks, so the folder remains even when a check below throws.
    fs::create_directories(path);
    const std::shared_ptr<engine::Texture>& texture = sprite.GetTexture();
    if (!texture) throw std::invalid_argument("SafeWriteImage: the sprite has no texture.");
    const engine::Rect rect = sprite.GetRect();
    // Whole pixels, cut toward zero; a value no int holds cannot name a pixel.
    const auto toPixel = [](float value) {
        // Converting a float outside int's range is undefined, hence the test before the cast.
        // INT_MAX becomes 2147483648 as a float, the first value too large, so the upper bound
        // uses >=; NaN would pass both comparisons and is caught by isfinite.
        if (!std::isfinite(value) || value < static_cast<float>(INT_MIN) ||
            value >= static_cast<float>(INT_MAX))
            throw std::out_of_range("SafeWriteImage: the sprite rectangle is out of bounds.");
        return static_cast<int>(value);
    };
    const int x = toPixel(rect.x), y = toPixel(rect.y), width = toPixel(rect.width),
              height = toPixel(rect.height);
    // Tested after truncation, so a width of 0.5 becomes 0 and counts as empty.
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("SafeWriteImage: the sprite rectangle is empty.");
    const std::vector<engine::Color32> pixels = texture->GetPixels(x, y, width, height);
    // A second texture of exactly the rectangle's size makes the encoded image hold only the
    // sprite, not the whole texture it lies on.
    engine::Texture copy(width, height);
    copy.SetPixels(0, 0, width, height, pixels);
    WriteWholeFile(fs::path(path) / fileName, copy.EncodeToPNG());
}

void FileUtil::DeleteFile(const std::string& path) {
    DeleteExistingFile(path);
}

void FileUtil::RenameFile(const std::string& dir, const std::string& tarName) {
    if (!IsFileExists(dir)) return;
    std::error_code error;
    // Checked first because a rename would silently replace an existing file. A dangling link
    // under the target name also counts as existing.
    if (fs::exists(fs::symlink_status(tarName, error)))
        ThrowError("The target file exists", tarName, std::errc::file_exists);
    MoveFile(dir, tarName);
}

void FileUtil::CopyFile(const std::string& srcFile, const std::string& targetFile) {
    try {
        const fs::path folder = fs::path(targetFile).parent_path();
        if (!folder.empty()) fs::create_directories(folder);
        CopyReplacing(srcFile, targetFile);
    } catch (const std::exception&) {
        engine::Log::Error("[FileUtil:CopyFile] 无法复制文件：" + srcFile + " 到 " + targetFile);
    }
}

void FileUtil::CreateFolder(const std::string& dir) {
    if (!IsPathExists(dir)) fs::create_directories(dir);
}

void FileUtil::DeleteFolder(const std::string& dir) {
    if (IsPathExists(dir)) fs::remove_all(dir);
}

void FileUtil::EmptyFolder(const std::string& dir) {
    if (!IsPathExists(dir)) return;
    // The complete listing is taken before the first deletion. A linked folder loses only its
    // link, as remove_all does not follow links.
    for (const auto& entry : ListSorted(dir)) fs::remove_all(entry.path());
}

bool FileUtil::IsEmptyFolder(const std::string& dirPath) {
    // A fresh iterator equals the end iterator only when the folder has no entries; hidden ones
    // count. A missing folder throws.
    return fs::directory_iterator(dirPath) == fs::directory_iterator();
}

void FileUtil::GetEndFolders(const std::string& dir, std::vector<std::string>& list, bool system,
                             bool hidden) {
    const std::vector<fs::directory_entry> folders = Subfolders(dir);
    // Tested before the filter: a folder whose only subfolders are hidden is not a leaf, and it
    // adds nothing to the list. A dir without subfolders adds itself.
    if (folders.empty()) {
        list.push_back(dir);
        return;
    }
    for (const auto& folder : folders)
        if (PassesFolderFilter(folder, system, hidden))
            GetEndFolders(folder.path().string(), list, false, false);
}

void FileUtil::GetFoldersByDepth(const std::string& dir, std::vector<std::string>& list, int targetDepth,
                                 int depth) {
    // The starting depth belongs to dir's direct subfolders: with depth 0 and targetDepth 1 the
    // grandchildren are appended, with equal values the children. Branches that end sooner add
    // nothing.
    for (const auto& folder : Subfolders(dir)) {
        if (depth >= targetDepth)
            list.push_back(folder.path().string());
        else
            GetFoldersByDepth(folder.path().string(), list, targetDepth, depth + 1);
    }
}

bool FileUtil::FindChildFolder(const std::string& dir, const std::string& findName, std::string& result) {
    const std::vector<fs::directory_entry> folders = Subfolders(dir);
    // The direct subfolders are checked before any is entered. The filter applies only to the
    // match itself; the second loop also searches inside hidden folders.
    for (const auto& folder : folders) {
        if (PassesFolderFilter(folder, false, false) && NameOf(folder) == findName) {
            result = folder.path().string();
            return true;
        }
    }
    // Searches one subtree to its end before the next, so "a/b/x" is found ahead of "c/x" even
    // though it lies deeper. When nothing matches, result keeps its old value.
    for (const auto& folder : folders)
        if (FindChildFolder(folder.path().string(), findName, result)) return true;
    return false;
}

void FileUtil::KillEmptyFolder(const std::string& path) {
    for (const auto& folder : Subfolders(path)) {
        if (IsLink(folder)) continue;
        // Must precede the listing below, so that a folder whose last subfolder has just been
        // deleted is seen as empty and goes too. The path passed in by the caller is never deleted
        // itself.
        KillEmptyFolder(folder.path().string());
        size_t folders = 0;
        std::vector<std::string> files;
        for (const auto& entry : ListSorted(folder.path())) {
            if (IsFolder(entry))
                ++folders;
            else
                files.push_back(entry.path().string());
        }
        if (folders != 0) continue;
        const bool onlyLeftovers = files.size() == 1 && (files[0].find(".meta") != std::string::npos ||
                                                         files[0].find(".DS_Store") != std::string::npos);
        if (files.empty() || onlyLeftovers) fs::remove_all(folder.path());
    }
}

void FileUtil::CopySubFiles(const std::string& srcPath, const std::string& targetPath) {
    try {
        // The target folder is created before the source is checked, so it exists afterwards even
        // when the source is missing.
        if (!IsPathExists(targetPath)) fs::create_directories(targetPath);
        if (!IsPathExists(srcPath)) {
            LogCopyDirFailure(srcPath, targetPath);
            return;
        }
        for (const auto& entry : ListSorted(srcPath)) {
            const std::string name = NameOf(entry);
            if (EndsWithIgnoringCase(name, ".manifest")) continue;
            // The throw lands in the catch below and is logged. Files that sort before the
            // subfolder have been copied by then and stay.
            if (IsFolder(entry))
                ThrowError("Is a folder, not a file", entry.path(), std::errc::is_a_directory);
            // The name is appended directly, so targetPath must end with a separator: "out" and
            // "a.txt" would give "outa.txt".
            CopyReplacing(entry.path(), targetPath + name);
        }
    } catch (const std::exception&) {
        LogCopyDirFailure(srcPath, targetPath);
    }
}

void FileUtil::CopyFolder(const std::string& srcPath, const std::string& targetPath) {
    try {
        // A trailing slash would make filename() empty, and the contents would land directly in
        // targetPath. Trimmed, "src/ui/" copied to "out" gives "out/ui/".
        const fs::path source = fs::path(TrimPathEnd(srcPath));
        const std::string destination = (fs::path(targetPath) / source.filename()).string() + "/";
        // Copying a folder into itself would copy its own copy again, level after level.
        if (IsSameOrInside(destination, source)) {
            LogCopyDirFailure(srcPath, targetPath);
            return;
        }
        if (!IsPathExists(targetPath)) fs::create_directories(targetPath);
        if (!IsPathExists(destination)) fs::create_directories(destination);
        for (const auto& entry : ListSorted(srcPath)) {
            const std::string name = NameOf(entry);
            if (EndsWithIgnoringCase(name, ".manifest")) continue;
            if (IsFolder(entry))
                CopyFolder(entry.path().string(), destination);
            else
                CopyReplacing(entry.path(), destination + name);
        }
    } catch (const std::exception&) {
        LogCopyDirFailure(srcPath, targetPath);
    }
}

void FileUtil::MoveOrCopyDirectory(const std::string& source, const std::string& target, bool isMove) {
    // The trimmed length is used below to cut the source prefix off each folder, so a trailing
    // separator must not be counted in it.
    const std::string from = TrimPathEnd(source);
    const std::string to = TrimPathEnd(target);
    // Replacing files with themselves deletes them; moving into the source deletes the moved files with it.
    if (IsSameOrInside(to, from) && (isMove || IsSameOrInside(from, to)))
        ThrowError("The target lies inside the source", to, std::errc::invalid_argument);

    // Collected in full before any file is touched; otherwise a copy into a folder below the
    // source could meet its own new files. Only folders that directly hold files get an entry, so
    // empty ones are not recreated at the target.
    std::map<std::string, std::vector<fs::path>> filesByFolder;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        if (!IsFolder(entry)) filesByFolder[entry.path().parent_path().string()].push_back(entry.path());
    }
    // With "a/src" going to "b/dst", the folder "a/src/x/y" becomes "b/dst" + "/x/y"; the source
    // folder itself leaves an empty remainder and maps to "b/dst".
    for (const auto& [folder, files] : filesByFolder) {
        // The listing starts every folder with the trimmed source: swap just that leading part.
        const fs::path destination = to + folder.substr(from.size());
        fs::create_directories(destination);
        for (const fs::path& file : files) {
            const fs::path targetFile = destination / file.filename();
            // Throws when a folder occupies the file's place; files handled before that stay moved
            // or copied.
            DeleteExistingFile(targetFile);
            if (isMove)
                MoveFile(file, targetFile);
            else
                CopyReplacing(file, targetFile);
        }
    }
    // Reached only when every collected file has been moved, since an exception above skips it and
    // leaves the remaining files in the source.
    if (isMove) fs::remove_all(from);
}

bool FileUtil::HasWriteAccessToFolder(const std::string& folderPath) {
    try {
        std::random_device random;
        const fs::path probe =
            fs::path(folderPath) / ("write_probe_" + std::to_string(random()) + std::to_string(random()));
        // O_EXCL makes the probe refuse a name already in use, so an existing file is never
        // overwritten or deleted.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // Each step runs and keeps its own result; joining the calls with && would leave the
        // descriptor open or the probe behind after a failed write.
        const bool written = ::write(fd, "1", 1) == 1;
        const bool closed = ::close(fd) == 0;
        const bool deleted = ::unlink(probe.c_str()) == 0;
        return written && closed && deleted;
    } catch (const std::exception&) {
        return false;
    }
}

void FileUtil::EachDirectoryFiles(const std::string& dirPath, const EachDirectoryDelegate& eachCallback) {
    std::vector<fs::directory_entry> entries;
    // The walk finishes before the first callback, so the callback may create or delete files
    // without disturbing it.
    CollectFiles(dirPath, true, entries);
    for (const auto& entry : entries) {
        const std::string fullPath = entry.path().string();
        // The prefix is cut by text, with or without a trailing slash in dirPath: "a/b" and "a/b/"
        // both turn "a/b/c/d.txt" into "c/d.txt".
        std::string relativePath = fullPath.starts_with(dirPath) ? fullPath.substr(dirPath.size()) : fullPath;
        if (!relativePath.empty() && (relativePath.front() == '/' || relativePath.front() == '\\'))
            relativePath.erase(0, 1);
        if (eachCallback) eachCallback(Slashed(fullPath), Slashed(relativePath));
    }
}

std::map<std::string, std::vector<std::string>> FileUtil::FindStrMatchesInFolderTexts(
    const std::string& sourceFolder, const std::string& searchWord,
    const std::function<bool(const std::string&)>& fileFilter) {
    // Compiled first, so a bad pattern throws before any folder is read.
    const std::regex expression(searchWord);
    std::vector<std::string> files;
    AddFileNamesToList(sourceFolder, files);
    std::map<std::string, std::vector<std::string>> found;
    for (const std::string& file : files) {
        if (fileFilter && !fileFilter(file)) continue;
        const std::string text = ReadWholeFile(file);
        // Creates the entry even when nothing matches, so a searched file without matches appears
        // with an empty list, while a filtered-out file is absent.
        std::vector<std::string>& matches = found[file];
        for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
             it != std::sregex_iterator(); ++it)
            matches.push_back(it->str());
    }
    return found;
}

// Appends without clearing, so names already in allFiles stay in front.
void FileUtil::AddFileNamesToList(const std::string& sourceDir, std::vector<std::string>& allFiles) {
    std::vector<fs::directory_entry> entries;
    CollectFiles(sourceDir, true, entries);
    for (const auto& entry : entries) allFiles.push_back(entry.path().string());
}

void FileUtil::AddFileNamesToList(const std::string& sourceDir, std::vector<std::string>& allFiles,
                                  const std::string& searchPattern) {
    const std::u32string pattern = CodePoints(searchPattern);
    for (const auto& entry : ListSorted(sourceDir))
        if (!IsFolder(entry) && MatchesWildcard(CodePoints(NameOf(entry)), pattern))
            allFiles.push_back(entry.path().string());
}

std::string FileUtil::FullPathToAssetsPath(const std::string& fullPath) {
    std::string root = TrimPathEnd(engine::Application::DataPath());
    // The character before "Assets" must be a slash, or the name must be the whole path, so a
    // folder such as "MyAssets" is not cut.
    if (root.ends_with("Assets") && (root.size() == 6 || root[root.size() - 7] == '/'))
        root.resize(root.size() - 6);
    if (root.empty()) return fullPath;
    // The closing slash keeps the match to whole folder names: with "/p/game/Assets" as data path
    // the root is "/p/game/", so "/p/game/Assets/a.png" gives "Assets/a.png" and "/p/game2/a.png"
    // stays as it is.
    if (root.back() != '/') root.push_back('/');
    return fullPath.starts_with(root) ? fullPath.substr(root.size()) : fullPath;
}
