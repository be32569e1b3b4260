/*
 * Hands new content to one of two writers that start() picks: a Replacement, or an InPlaceRewrite
 * where that will not do. The writes and commit() go to whichever is held, so they need a start()
 * that succeeded.
 */
#include "files/ContentReplacement.h"

Result<> ContentReplacement::start() {
    // A second name would go on naming the old content after a rename.
    if (locked_.file_.status().st_nlink == 1) {
        replacement_.emplace(locked_.fs_, locked_.file_, locked_.progress_);
        const Result<bool> keepsFile = replacement_->start();
        if (keepsFile.failed()) {
            replacement_.reset();
            return keepsFile.error();
        }
        if (*keepsFile) return {};
        // False is no failure: emptying this sends the later calls to the rewrite, since they test
        // replacement_ first.
        replacement_.reset();
    }
    rewrite_.emplace(locked_.fs_, locked_.file_, locked_.progress_);
    if (Result<> started = rewrite_->start(); started.failed()) {
        rewrite_.reset();
        return started;
    }
    return {};
}

Result<> ContentReplacement::writeWord(std::string_view word) {
    return replacement_ ? replacement_->writeWord(word) : rewrite_->writeWord(word);
}

Result<> ContentReplacement::writeLines(std::string_view lines) {
    return replacement_ ? replacement_->writeLines(lines) : rewrite_->writeLines(lines);
}

Result<Replaced> ContentReplacement::commit() {
    // A commit that fails leaves the old content at once, as it says, not only once dropped.
    if (rewrite_) {
        if (Result<> finished = rewrite_->finish(); finished.failed()) {
            rewrite_.reset();
            return finished.error();
        }
        return Replaced{rewrite_->written(), std::nullopt};
    }
    const Result<> finished = replacement_->finish();
    // finish() can fail after the new file has taken the name, so replaced() decides: a failure
    // before that is the commit's error, a later one goes into notMadeSure.
    if (!replacement_->replaced()) {
        replacement_.reset();
        return finished.error();
    }
    locked_.replaced_ = true;
    return Replaced{replacement_->placed(),
                    finished.failed() ? std::optional<IoError>(finished.error()) : std::nullopt};
}
