#include "files/FileScan.h"

#include "files/FolderKind.h"

Result<> FileScan::open() {
    const FolderKind kind = folderKindOf(fs_, file_.path());
    if (Result<> opened = file_.open(OpenedFile::Access::Read, progress_, kind); opened.failed())
        return opened;
    checksum_ = ContentChecksum();
    reader_.start(file_.fd(), openedSize(), progress_, contentIsTheProof(kind) ? &checksum_ : nullptr);
    return {};
}

bool FileScan::readsInParts() const { return !contentIsTheProof(file_.kind()); }

Result<> FileScan::openAgainAfter(std::chrono::milliseconds pause) {
    fs_.sleepFor(pause);
    return open();
}

// A reader holds no lock, so the file is looked at once more: the words read are one version's only
// when it is still the one opened.
Result<Scanned> FileScan::finish() {
    const Result<bool> unchanged = file_.isUnchanged();
    Scanned scanned{identity(), !unchanged.failed() && *unchanged};
    if (contentIsTheProof(file_.kind())) scanned.file.content = checksum_.mark();
    if (Result<> closed = file_.close(); closed.failed()) return closed.error();
    return scanned;
}
