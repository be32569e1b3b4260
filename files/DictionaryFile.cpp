#include "files/DictionaryFile.h"

#include <utility>

DictionaryFile::DictionaryFile(std::string path, FileSystem& fileSystem)
    : fs_(fileSystem), path_(std::move(path)), file_(fileSystem, path_), reader_(fileSystem, path_) {}

DictionaryFile::~DictionaryFile() { release(); }

IoResult DictionaryFile::open(OpenedFile::Access access) {
    release();
    replaced_ = false;
    written_.reset();
    if (IoResult result = file_.open(access, progress_); result.failed()) return result;
    openForWriting_ = access == OpenedFile::Access::Write;
    reader_.start(file_.fd(), openedSize(), progress_);
    mode_ = Mode::Reading;
    return {};
}

IoResult DictionaryFile::openForReading() { return open(OpenedFile::Access::Read); }

IoResult DictionaryFile::openForUpdate() { return open(OpenedFile::Access::Read); }

IoResult DictionaryFile::lockForAppending(bool& readAgain) {
    readAgain = false;
    if (mode_ != Mode::Reading) return kFileNotOpen;
    if (openForWriting_) return {};
    const FileIdentity read = identity();
    if (IoResult result = open(OpenedFile::Access::Write); result.failed()) return result;
    readAgain = identity() != read;
    return {};
}

IoResult DictionaryFile::openForAppending() {
    if (IoResult result = open(OpenedFile::Access::Write); result.failed()) return result;
    return startAppending();
}

IoResult DictionaryFile::startAppending() {
    if (mode_ != Mode::Reading) return kFileNotOpen;
    bool readAgain = false;
    IoResult result = lockForAppending(readAgain);
    if (!result.failed() && readAgain) result = kFileChanged;
    // The lock binds only this program: since the file was locked, an editor may have written it or
    // saved another in its place. Appending then would join the word to a line without its end, or
    // add it to a file that has lost its name.
    bool unchanged = false;
    if (!result.failed()) result = file_.check(unchanged);
    if (!result.failed() && !unchanged) result = kFileChanged;
    if (!result.failed()) {
        appender_.emplace(fs_, file_);
        mode_ = Mode::Appending;
        result = appender_->start();
    }
    if (result.failed()) release();
    return result;
}

IoResult DictionaryFile::create() {
    if (mode_ != Mode::Appending) return kFileNotOpen;
    appender_.reset();
    replaced_ = false;
    IoResult result;
    bool keepsFile = false;
    // A second name would go on naming the old content after a rename.
    if (file_.status().st_nlink == 1) {
        replacement_.emplace(fs_, file_, progress_);
        result = replacement_->start(keepsFile);
        if (!keepsFile) replacement_.reset();
    }
    if (replacement_) {
        mode_ = Mode::Replacing;
    } else {
        rewrite_.emplace(fs_, file_, progress_);
        mode_ = Mode::Rewriting;
        result = rewrite_->start();
    }
    if (result.failed()) release();
    return result;
}

IoResult DictionaryFile::checkReading() const {
    if (mode_ != Mode::Reading) return mode_ == Mode::Closed ? kFileNotOpen : kNotOpenForInput;
    return {};
}

IoResult DictionaryFile::findWord(std::string_view word, bool& found) {
    found = false;
    if (IoResult result = checkReading(); result.failed()) return result;
    return reader_.findWord(word, found);
}

IoResult DictionaryFile::writeWord(std::string_view word) {
    switch (mode_) {
        case Mode::Appending:
            return appender_->writeWord(word);
        case Mode::Replacing:
            return replacement_->writeWord(word);
        case Mode::Rewriting:
            return rewrite_->writeWord(word);
        case Mode::Reading:
            return kNotOpenForOutput;
        case Mode::Closed:
            break;
    }
    return kFileNotOpen;
}

IoResult DictionaryFile::close() {
    IoResult result;
    switch (mode_) {
        case Mode::Closed:
            return kFileNotOpen;
        case Mode::Reading:
            result = closeReading();
            break;
        case Mode::Appending:
            result = closeAppending();
            break;
        case Mode::Replacing:
            result = closeReplacing();
            break;
        case Mode::Rewriting:
            result = rewrite_->finish();
            written_ = rewrite_->written();
            break;
    }
    release();
    return result;
}

// A reader holds no lock, so the file is looked at once more: the words read are one version's only
// when it is still the one opened.
IoResult DictionaryFile::closeReading() {
    bool unchanged = false;
    readOneVersion_ = !file_.check(unchanged).failed() && unchanged;
    return file_.close();
}

IoResult DictionaryFile::closeAppending() {
    if (IoResult result = appender_->finish(); result.failed()) return result;
    written_ = appender_->written();
    appender_.reset();
    // Once on disk, the lines stand: a close that fails now cannot take them back.
    return file_.close();
}

IoResult DictionaryFile::closeReplacing() {
    const IoResult result = replacement_->finish();
    replaced_ = replacement_->replaced();
    written_ = replacement_->placed();
    return result;
}

void DictionaryFile::release() {
    if (appender_) appender_->undo();
    appender_.reset();
    replacement_.reset();
    rewrite_.reset();
    // The last descriptor of a replaced file: its close frees that file's blocks and drops its pages
    // from the cache, which for a large dictionary takes longer than reading the new one back, and
    // tells nobody anything.
    if (replaced_ && file_.isOpen()) {
        fs_.closeInBackground(file_.release());
    } else {
        (void)file_.close();
    }
    mode_ = Mode::Closed;
    openForWriting_ = false;
}
