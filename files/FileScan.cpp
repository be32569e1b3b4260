#include "files/FileScan.h"

Result<> FileScan::open() {
    if (Result<> opened = file_.open(OpenedFile::Access::Read, progress_); opened.failed()) return opened;
    reader_.start(file_.fd(), openedSize(), progress_);
    return {};
}

// A reader holds no lock, so the file is looked at once more: the words read are one version's only
// when it is still the one opened.
Result<Scanned> FileScan::finish() {
    const Result<bool> unchanged = file_.isUnchanged();
    const Scanned scanned{identity(), !unchanged.failed() && *unchanged};
    if (Result<> closed = file_.close(); closed.failed()) return closed.error();
    return scanned;
}
