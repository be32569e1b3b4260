#pragma once

#include <optional>
#include <string_view>

#include "files/FileIdentity.h"
#include "files/InPlaceRewrite.h"
#include "files/IoError.h"
#include "files/LockedFile.h"
#include "files/Replacement.h"
#include "files/Result.h"

// What a committed replacement left. The new content is in place under the name either way.
struct Replaced {
    // The file as it now stands under the name, holding just the words written; none where that
    // could not be seen.
    std::optional<FileIdentity> written;
    // Why the replacement could not be made sure on disk, when it could not.
    std::optional<IoError> notMadeSure;
};

// New content for a locked file, word by word, which takes the old content's place whole at
// commit(); until then, and whenever a step fails or the replacement is dropped, the file keeps its
// old content. Where a new file can be what the old one was, it is written beside it and renamed
// over it (Replacement); where it cannot (its folder takes no new file, its owner or group could not
// be given to a new one, or it has more than one name), it is written over the old one in place,
// after a safety copy (InPlaceRewrite). A symbolic link keeps pointing at the file replaced.
class ContentReplacement {
  public:
    // `locked` outlives the replacement.
    explicit ContentReplacement(LockedFile& locked) : locked_(locked) {}

    // Gets ready to take the new content.
    [[nodiscard]] Result<> start();

    // Writes the word's bytes and CR LF. A failure may surface here, at a later write or at commit().
    [[nodiscard]] Result<> writeWord(std::string_view word);
    // Writes `lines`, words each with CR LF after it (see formatLine()), as they are: for a writer
    // that makes many lines at once. Fails as writeWord() does.
    [[nodiscard]] Result<> writeLines(std::string_view lines);

    // Puts the new content in place, on disk; a failure leaves the old content.
    [[nodiscard]] Result<Replaced> commit();

  private:
    LockedFile& locked_;
    std::optional<Replacement> replacement_;
    std::optional<InPlaceRewrite> rewrite_;
};
