#pragma once

#include <optional>

#include "files/FileIdentity.h"

// What the word list is of a dictionary file: the rule that keeps Delete from losing words.
//
// Delete writes the list over the file, so it may do so only while the list holds that file's words,
// in the version the file has now: not another dictionary's, not a read cut short, not a version that
// something else has changed since, and not a list that lost a word the file still holds. Every
// command that changes the list tells its origin here, by one of the transitions below, and Delete
// asks mayBeWrittenOver() before it writes. The list is then one of:
//   no file's words - empty, or mixed from several files or versions, or cut short, or changed where
//                     the file was not;
//   a copy          - exactly one version's words, an entry for each of its lines;
//   readings        - that version's words once for every time it was read whole, as a dictionary
//                     opened twice lists them: Delete writes them as often as the user sees them.
class ListOrigin {
  public:
    enum class Read { Whole, CutShort };

    // Words read from `file` went into the list, which held none before when `intoEmptyList`.
    void read(const FileIdentity& file, Read read, bool intoEmptyList);

    // The list holds exactly the words of `file` now: read whole in place of everything it held, or
    // written whole to the file.
    void becameCopyOf(const FileIdentity& file);

    // A word was appended to the file, which was `before` and is `after`, and the list took it in its
    // place: a copy of `before` is one of `after` now. Where the file after the append could not be
    // told, the list is no file's copy.
    void wordAppended(const FileIdentity& before, const std::optional<FileIdentity>& after);

    // The list changed where no file did (emptied, a word removed ahead of a Delete that may not reach
    // the file, a merge that failed): it holds no file's words.
    void diverged() { origin_.reset(); }

    // Whether Delete may write the list over `file` as it is now.
    [[nodiscard]] bool mayBeWrittenOver(const FileIdentity& file) const { return origin_ == file; }

    // Whether the list holds exactly the words of `file` in that version, so that it can follow a
    // change to the file without reading it again.
    [[nodiscard]] bool isCopyOf(const FileIdentity& file) const { return copy_ && origin_ == file; }

    // The one file and version whose words the list holds, read whole: none for no file's words.
    [[nodiscard]] const std::optional<FileIdentity>& file() const { return origin_; }

    friend bool operator==(const ListOrigin&, const ListOrigin&) = default;

  private:
    std::optional<FileIdentity> origin_;
    // Whether the origin's words are listed once only.
    bool copy_ = false;
};
