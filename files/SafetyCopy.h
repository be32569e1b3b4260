#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/ContentChecksum.h"
#include "files/FileSystem.h"
#include "files/OpenedFile.h"
#include "files/PrivateFolder.h"
#include "files/Result.h"

// What a safety copy says of itself: the file it belongs to, and its old and new content.
struct CopyRecord {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    ContentMark before;
    ContentMark after;
};

// The safety copy that a rewrite in place keeps of a dictionary, in a private folder (see
// PrivateFolder), named after the file's device and inode, so that one look tells whether a file has
// one; the write lock keeps two rewrites of a file from meeting there. It holds the old content, then
// the new, then a record of both. The record is written once the new content is whole, and flushed
// with it before the first byte of the dictionary is written over. A copy with no whole record
// therefore belongs to a rewrite that never touched its file; one with a record can tell whether the
// file holds the old content whole, the new content whole, or neither, and then gives the old back.
class SafetyCopy {
  public:
    explicit SafetyCopy(FileSystem& fileSystem) : fs_(fileSystem) {}
    ~SafetyCopy();
    SafetyCopy(const SafetyCopy&) = delete;
    SafetyCopy& operator=(const SafetyCopy&) = delete;

    // Copies the content of the locked file into a new safety copy, in the first private folder that
    // takes it whole. The copy's descriptor then stands where the new content goes.
    [[nodiscard]] Result<> make(const OpenedFile& locked);

    // Where the new content is written, in order, by whoever writes it.
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const ContentMark& before() const { return record_.before; }

    // Records the copy, the new content being the `newSize` bytes that follow the old, and flushes
    // it. From here a crash leaves a copy that the next command on the file rolls back from.
    [[nodiscard]] Result<> record(std::uint64_t newSize);

    // Writes the new content, or the old, over the file open for writing at `fd`, from its start,
    // and cuts the file to its length.
    [[nodiscard]] Result<> writeNewOver(int fd) const;
    [[nodiscard]] Result<> writeOldOver(int fd) const;

    // Removes the copy.
    void remove();

  private:
    Result<> makeIn(const OpenedFile& locked);

    FileSystem& fs_;
    std::optional<PrivateFolder> folder_;
    int fd_ = -1;
    std::string name_;
    CopyRecord record_;
};

// The name of the safety copy of the file on `device` and `inode` in a private folder.
[[nodiscard]] std::string safetyCopyName(std::uint64_t device, std::uint64_t inode);

// What the safety copy open at `fd` records; none for a copy whose record was never written whole.
[[nodiscard]] Result<std::optional<CopyRecord>> readCopyRecord(FileSystem& fs, int fd);

// Whether the file open at `fd` holds what this copy's rewrite, or the rollback of it, leaves when
// cut short: as long as the old content or the new, or between, and every byte the old content's or
// the new's at its place. A file that does not is not the one the copy was made of, whatever its
// device and inode say.
[[nodiscard]] Result<bool> isCutShortBy(FileSystem& fs, int copy, const CopyRecord& record, int fd);

// Writes the old content that the safety copy open at `copy` holds, as `record` says, over the file
// open for writing at `fd`, and cuts the file to its length.
[[nodiscard]] Result<> writeOldContentOver(FileSystem& fs, int copy, const CopyRecord& record, int fd);
