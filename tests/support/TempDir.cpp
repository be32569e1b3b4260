/*
 * Makes a uniquely named folder under the system's temporary path and deletes it with its contents
 * on destruction. Between the two, the helpers resolve each name against that folder and throw
 * std::runtime_error when a file cannot be written, read or examined. The second class switches
 * the process-wide current folder and puts the former one back.
 */
#include "support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "files/FileVersion.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trovelin-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // path_ is taken only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so that they can be removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // A folder is yielded before the iterator descends into it, so its rights are widened in
        // time. Links are left out because permissions() would follow them and change a folder
        // outside this one.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The iterator yields only what lies below path_, so the folder itself needs its own call.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return (path_ / name).string(); }

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FileIdentity TempDir::identity(std::string_view name) const {
    struct stat named = {};
    struct stat target = {};
    // lstat looks at the name itself and stat at what it leads to; a dangling link therefore
    // throws.
    if (::lstat(file(name).c_str(), &named) != 0 || ::stat(file(name).c_str(), &target) != 0) {
        throw std::runtime_error("cannot look at " + file(name));
    }
    return identityOf(target, S_ISLNK(named.st_mode));
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

CurrentFolder::CurrentFolder(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

CurrentFolder::~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}
