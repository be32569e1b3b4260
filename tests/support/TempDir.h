#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileIdentity.h"

// A fresh folder per test, removed afterwards, with helpers to put bytes into files and read them
// back whole.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder, as a string for the commands.
    [[nodiscard]] std::string file(std::string_view name) const;

    void write(std::string_view name, std::string_view bytes) const;
    [[nodiscard]] std::string read(std::string_view name) const;
    // The file that `name` leads to as it is now, as a list read from it whole names its origin.
    [[nodiscard]] FileIdentity identity(std::string_view name) const;
    // The names in the folder, sorted; shows a temporary file left behind.
    [[nodiscard]] std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};

// Makes `folder` the current folder for its lifetime, as the program's dictionary names are relative.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::filesystem::path& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    std::filesystem::path previous_;
};
