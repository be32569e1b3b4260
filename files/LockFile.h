#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "files/FileProgress.h"
#include "files/FileSystem.h"
#include "files/Result.h"

// A lock file beside a dictionary in a shared folder, where the file system grants the write lock on
// every machine at once (see FolderKind): made only where no other is, which that folder does keep
// apart between machines, so that one writer of the program at a time holds it. It is named
// ".NAME.trovelin-lock" for the dictionary NAME, says which host, boot and process holds it, and is
// touched every few seconds while held, so that one left by a crash can be told from one in use:
// a lock file of this machine's whose process is gone, or another machine's that nobody touched for
// a minute, is taken over. It goes when its holder lets it go.
class LockFile {
  public:
    LockFile(FileSystem& fileSystem, std::string dictionary, FileProgress* progress)
        : fs_(fileSystem),
          path_(nameFor(dictionary)),
          dictionary_(std::move(dictionary)),
          progress_(progress) {}
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Makes the lock file, waiting for a holder that is alive, telling the progress who it is, for
    // as long as a lock file let go of can take to be seen gone on another machine; then fails with
    // FileInUse. Gives the holder of a lock file left behind that it took over, if it took one over.
    // Fails with UnguardedFolder where the folder let a second lock file be made beside the first.
    [[nodiscard]] Result<std::optional<LockHolder>> take();

    // The lock file's path for the dictionary at `dictionary`.
    [[nodiscard]] static std::string nameFor(const std::string& dictionary);

  private:
    // Makes the lock file if none is there; gives whether it did.
    Result<bool> make();
    // Touches the lock file every few seconds until it is let go.
    void keepTouching();
    void release();

    FileSystem& fs_;
    std::string path_;
    std::string dictionary_;
    FileProgress* progress_;
    int fd_ = -1;
    std::string content_;
    // Whether a folder that refused the lock file with no lock file there was asked once more.
    bool askedAgain_ = false;
    std::thread toucher_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
};
