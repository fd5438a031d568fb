#pragma once
// File and folder operations for the scripts and tools. Paths are plain file paths, returned as they were
// built from the arguments (folder + "/" + name), not made absolute.
//
// Failures: GetFileContent, CopyFile, CopySubFiles and CopyFolder log to the engine log and go on;
// HasWriteAccessToFolder answers false; every other member throws std::filesystem::filesystem_error (or
// std::regex_error for a bad pattern) to the caller. Listings come sorted by name, so "listing order" is the
// same on every machine. On Linux a hidden entry's name starts with ".", nothing carries the system mark, and
// a reparse point is a symbolic link.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Sprite;
}

// Attribute bits of a listed entry, numbered as the platform's file attributes.
enum class FileAttributes : uint32_t {
    None = 0,
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    Directory = 16,
    Normal = 128,
    ReparsePoint = 1024,
};
constexpr FileAttributes operator|(FileAttributes a, FileAttributes b) {
    return static_cast<FileAttributes>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasAttribute(FileAttributes set, FileAttributes flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

// One listed file or folder.
class FileEntry {
  public:
    FileEntry(std::string fullName, std::string name, FileAttributes attributes)
        : fullName_(std::move(fullName)), name_(std::move(name)), attributes_(attributes) {}
    const std::string& FullName() const { return fullName_; }
    const std::string& Name() const { return name_; }
    FileAttributes Attributes() const { return attributes_; }

  private:
    std::string fullName_;
    std::string name_;
    FileAttributes attributes_;
};

// Called with (full path, path relative to the walked folder), both with "/" separators.
using EachDirectoryDelegate =
    std::function<void(const std::string& fullPath, const std::string& relativePath)>;

class FileUtil {
  public:
    // Every file of the folder (and below, when recursive; linked folders are not entered); empty when the
    // folder is missing.
    static std::vector<FileEntry> GetFiles(const std::string& path, bool recursive);
    // Those files whose lower-cased extension, dot included, contains suffix.
    static std::vector<FileEntry> GetFilesWithSuffix(const std::string& path, const std::string& suffix,
                                                     bool recursive);
    static bool IsFileExists(const std::string& path);
    static bool IsPathExists(const std::string& path);
    // Creates the folder when missing; answers whether it existed before.
    static bool EnsurePathExists(const std::string& path);

    // Every line followed by "\n"; a missing file logs "[GetFileContent] file is not exist: " + path and
    // gives "" (a file that exists but cannot be read throws).
    static std::string GetFileContent(const std::string& path);
    static std::vector<std::string> FnReadFile(const std::string& path);
    // Appends content and a line break, creating the file when missing.
    static void FnWriteOrCreateFile(const std::string& path, std::string_view content);
    // The whole file; empty when it is missing.
    static std::optional<std::string> ReadFile(const std::string& path);
    // Replaces the whole file. The folder must exist.
    static void WriteFile(const std::string& path, std::string_view bytes);
    // Creates the file's folder when missing, then replaces the whole file. Text is UTF-8 already, so the
    // text and byte forms are one.
    static void SafeWriteFile(const std::string& path, std::string_view bytes);
    // Creates the folder path when missing and writes the sprite's rectangle of its texture as a PNG file
    // path/fileName. A rectangle outside the texture throws std::out_of_range, an empty one
    // std::invalid_argument.
    static void SafeWriteImage(const std::string& path, const std::string& fileName,
                               const engine::Sprite& sprite);

    // Deletes the file when it exists.
    static void DeleteFile(const std::string& path);
    // Moves the file dir to tarName when it exists; an existing tarName is not replaced (throws).
    static void RenameFile(const std::string& dir, const std::string& tarName);
    // Creates the target's folder when missing and copies, replacing; any failure logs
    // "[FileUtil:CopyFile] 无法复制文件：" + src + " 到 " + target.
    static void CopyFile(const std::string& srcFile, const std::string& targetFile);

    static void CreateFolder(const std::string& dir);
    // Deletes the folder with its contents when it exists.
    static void DeleteFolder(const std::string& dir);
    // Deletes the folder's files and subfolders; the folder stays.
    static void EmptyFolder(const std::string& dir);
    static bool IsEmptyFolder(const std::string& dirPath);

    // Appends the leaf folders below dir. system and hidden let such folders in at the first level only.
    static void GetEndFolders(const std::string& dir, std::vector<std::string>& list, bool system,
                              bool hidden);
    // Appends every subfolder found once depth reaches targetDepth.
    static void GetFoldersByDepth(const std::string& dir, std::vector<std::string>& list, int targetDepth,
                                  int depth);
    // A direct subfolder named findName (not hidden, not system) first, else the first found deeper.
    static bool FindChildFolder(const std::string& dir, const std::string& findName, std::string& result);
    // Deletes, depth first, the subfolders left with nothing but at most one ".meta" or ".DS_Store" file.
    // Linked folders are left alone: nothing outside the tree is touched.
    static void KillEmptyFolder(const std::string& path);
    // Copies the entries of srcPath (".manifest" ones excepted) to targetPath + name; a subfolder among them
    // stops the copy. Failures log "[FileUtil:CopyDir] 无法复制文件夹：" + srcPath + " 到 " + targetPath.
    static void CopySubFiles(const std::string& srcPath, const std::string& targetPath);
    // Copies the folder srcPath, ".manifest" files excepted, into targetPath; failures log as CopySubFiles.
    static void CopyFolder(const std::string& srcPath, const std::string& targetPath);
    // Moves or copies every file below source to the same place below target, replacing files there; when
    // moving, the source folder goes afterwards. A target that is the source, or lies inside it when moving,
    // is refused (throws) before anything changes.
    static void MoveOrCopyDirectory(const std::string& source, const std::string& target, bool isMove);

    // Creates, writes, closes and deletes a file with a random name in the folder; false on any failure.
    static bool HasWriteAccessToFolder(const std::string& folderPath);
    // Calls back for every file below the folder, at all depths.
    static void EachDirectoryFiles(const std::string& dirPath, const EachDirectoryDelegate& eachCallback);
    // For every file listed by AddFileNamesToList that passes fileFilter (all when none): every match of the
    // regular expression searchWord (ECMAScript syntax) in the file's text.
    static std::map<std::string, std::vector<std::string>> FindStrMatchesInFolderTexts(
        const std::string& sourceFolder, const std::string& searchWord,
        const std::function<bool(const std::string&)>& fileFilter = {});
    // Appends the folder's files, then its subfolders' files recursively; linked subfolders are skipped.
    static void AddFileNamesToList(const std::string& sourceDir, std::vector<std::string>& allFiles);
    // Appends the files of that one folder whose names match the wildcard pattern ("*" any run, "?" one).
    static void AddFileNamesToList(const std::string& sourceDir, std::vector<std::string>& allFiles,
                                   const std::string& searchPattern);
    // Strips the project folder (the data path without a last "Assets" part) from the front of fullPath, so
    // a path inside the project's asset folder starts with "Assets"; other paths stay as they are.
    static std::string FullPathToAssetsPath(const std::string& fullPath);
};
