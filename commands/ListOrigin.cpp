/*
 * Moves the list's origin between no file, one copy and repeated readings.
 */
#include "commands/ListOrigin.h"

void ListOrigin::read(const FileIdentity& file, Read read, bool intoEmptyList) {
    if (read == Read::CutShort || !(intoEmptyList || origin_ == file)) {
        diverged();
        return;
    }
    // A second whole read of the same version keeps the origin but clears copy_, as each word is
    // then listed twice.
    copy_ = intoEmptyList;
    origin_ = file;
}

void ListOrigin::becameCopyOf(const FileIdentity& file) {
    origin_ = file;
    copy_ = true;
}

void ListOrigin::wordAppended(const FileIdentity& before, const std::optional<FileIdentity>& after) {
    if (isCopyOf(before) && after) {
        origin_ = after;
    } else {
        diverged();
    }
}
