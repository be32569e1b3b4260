#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/Unprivileged.h"

// Real failing conditions for a test to stand in. Each says, when it cannot be made here (not root,
// mounting refused, a file system without the flag), why not, so that the test can skip with it.

// A tmpfs of `bytes` mounted at `folder`, in a mount namespace of this process's own where it may have
// one, so that a test that dies leaves nothing mounted; unmounted at the end of its life.
class TmpfsMount {
  public:
    TmpfsMount(std::filesystem::path folder, std::size_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Empty when mounted, else why it is not.
    [[nodiscard]] const std::string& refusal() const { return refusal_; }
    // Makes the mount read-only, or writable again; empty on success, else why not.
    [[nodiscard]] std::string remountReadOnly();
    [[nodiscard]] std::string remountWritable();
    // Fills the mount to its last page with a file named "filler", and removes that file again.
    void fill() const;
    void makeRoom() const;

  private:
    [[nodiscard]] std::string remount(unsigned long readOnly);

    std::filesystem::path folder_;
    std::string refusal_;
};

// Sets the immutable flag on a file or folder, which holds even against root; clears it at the end of
// its life. Empty refusal() when set.
class Immutable {
  public:
    explicit Immutable(std::filesystem::path path);
    ~Immutable();
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    [[nodiscard]] const std::string& refusal() const { return refusal_; }

  private:
    std::string setFlag(bool on) const;

    std::filesystem::path path_;
    std::string refusal_;
};

// Lowers this process's soft limit on open files so that at most `spare` more can be opened, for its
// lifetime.
class FileLimit {
  public:
    explicit FileLimit(int spare);
    ~FileLimit();
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

  private:
    struct rlimit previous_ = {};
};
