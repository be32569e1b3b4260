// Dictionaries as other programs and other users leave them: edited behind the program's back, on file
// systems without owners, without a /proc or with a false one, named after devices and FIFOs, beside
// other users' files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/ChildProcess.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/RowName.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

const std::string kBerries = "berry\r\ncherry\r\nplum\r\n";
const std::string kBerriesWithoutPlum = "berry\r\ncherry\r\n";

class ForeignFiles : public testing::Test, protected DictionaryFolder {
  protected:
    // berry, cherry, plum listed, plum selected.
    void openBerriesSelectingPlum() {
        dir.write("dict.txt", kBerries);
        openDictionary(window, FileSystem::system());
        window.list.select(2);
    }

    std::string deleteThrough(FileSystem& fileSystem) {
        return raisedBy([&] { deleteSelectedWord(window, fileSystem); }).value_or("-");
    }

    [[nodiscard]] ino_t inode() const {
        struct stat status = {};
        return ::stat(dir.file("dict.txt").c_str(), &status) == 0 ? status.st_ino : 0;
    }
};

// An edit of the same size written in place, with the modification time put back afterwards: device,
// inode, size and modification time are as opened, but the change time is not, so Delete does not
// write the list over the edit.
TEST_F(ForeignFiles, sameSizeEditWithTheOldModificationTime_isNotWrittenOver) {
    openBerriesSelectingPlum();
    struct stat opened = {};
    ASSERT_EQ(::stat(dir.file("dict.txt").c_str(), &opened), 0);
    const int fd = ::open(dir.file("dict.txt").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "BERRY", 5, 0), 5);
    const timespec times[2] = {opened.st_atim, opened.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    const std::string edited = "BERRY" + kBerries.substr(5);

    EXPECT_EQ(deleteThrough(FileSystem::system()), "-");

    EXPECT_EQ(dir.read("dict.txt"), edited);
    EXPECT_EQ(window.warnings, std::vector<std::string>{std::string(warning::kListReloaded)});
}

struct OwnerRefusal {
    const char* name;
    int error;
    // Whether the file is then written over in place, its owner kept, rather than replaced.
    bool inPlace;
};

void PrintTo(const OwnerRefusal& row, std::ostream* out) { *out << row.name; }

class OwnersRefused : public ForeignFiles, public testing::WithParamInterface<OwnerRefusal> {};

// A file system without owners or modes (FAT) says so with ENOSYS, EOPNOTSUPP or EINVAL where a user
// who may not give the file away hears EPERM: there is nothing to keep, and the file is replaced; a
// refused owner is kept by writing the file over in place.
TEST_P(OwnersRefused, deleteStillWorks) {
    openBerriesSelectingPlum();
    const ino_t before = inode();
    FaultyFileSystem fileSystem;
    fileSystem.failAt(Call::Fchown, 1, GetParam().error);
    if (!GetParam().inPlace) fileSystem.failAt(Call::Fchmod, 1, GetParam().error);

    EXPECT_EQ(deleteThrough(fileSystem), "-");

    EXPECT_EQ(fileSystem.struck(Call::Fchown), 1);
    EXPECT_EQ(dir.read("dict.txt"), kBerriesWithoutPlum);
    EXPECT_EQ(inode() == before, GetParam().inPlace);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Replacing, OwnersRefused,
                         testing::Values(OwnerRefusal{"ENOSYS", ENOSYS, false},
                                         OwnerRefusal{"EOPNOTSUPP", EOPNOTSUPP, false},
                                         OwnerRefusal{"EINVAL", EINVAL, false},
                                         OwnerRefusal{"EPERM", EPERM, true}),
                         RowName{});

// Hard-links another file in wherever the program links its new file in, as a /proc that is not the
// kernel's could make it do.
class FalseLinks final : public FaultyFileSystem {
  public:
    explicit FalseLinks(std::string other) : other_(std::move(other)) {}

    int linkat(int /*fromFolder*/, const char* /*from*/, int toFolder, const char* to, int flags) override {
        return FaultyFileSystem::linkat(AT_FDCWD, other_.c_str(), toFolder, to, flags);
    }

  private:
    std::string other_;
};

// The new file is linked in by a name that the program makes, and that name is looked at: one that
// leads to another file is refused, and only the name the program made goes.
TEST_F(ForeignFiles, linkInOfAnotherFile_isRefused) {
    openBerriesSelectingPlum();
    dir.write("other.txt", "other\r\n");
    FalseLinks fileSystem(dir.file("other.txt"));

    EXPECT_EQ(deleteThrough(fileSystem), "File was changed by another program");

    EXPECT_EQ(dir.read("dict.txt"), kBerries);
    EXPECT_EQ(dir.read("other.txt"), "other\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dict.txt", "other.txt"}));
}

struct ProcCase {
    const char* name;
    // Sets up /proc in the child's own mount namespace; returns why it could not.
    std::string (*arrange)(const std::string& other);
};

void PrintTo(const ProcCase& row, std::ostream* out) { *out << row.name; }

std::string withoutProc(const std::string& /*other*/) {
    return ::umount2("/proc", MNT_DETACH) == 0 ? "" : "cannot unmount /proc";
}

// A /proc whose every descriptor entry leads to another file.
std::string withFalseProc(const std::string& other) {
    if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return "cannot mount a tmpfs on /proc";
    std::error_code failed;
    fs::create_directories("/proc/self/fd", failed);
    for (int fd = 0; fd < 256 && !failed; ++fd)
        fs::create_symlink(other, "/proc/self/fd/" + std::to_string(fd), failed);
    return failed ? "cannot fill the false /proc" : "";
}

class ProcAsItIs : public ForeignFiles, public testing::WithParamInterface<ProcCase> {};

// In a sandbox without /proc, or with one that is not the kernel's, Delete makes its new file under a
// name from the start: it works, and no other file is linked in as the dictionary.
TEST_P(ProcAsItIs, deleteWorksWithoutIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
    openBerriesSelectingPlum();
    dir.write("other.txt", "other\r\n");
    const std::string other = dir.file("other.txt");

    const auto seen = textFromChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return "skip: no mount namespace of its own";
        }
        if (const std::string refusal = GetParam().arrange(other); !refusal.empty())
            return "skip: " + refusal;
        return deleteThrough(FileSystem::system());
    });

    ASSERT_TRUE(seen) << "the child died";
    if (seen->starts_with("skip: ")) GTEST_SKIP() << seen->substr(6);
    EXPECT_EQ(*seen, "-");
    EXPECT_EQ(dir.read("dict.txt"), kBerriesWithoutPlum);
    EXPECT_EQ(dir.read("other.txt"), "other\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dict.txt", "other.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Replacing, ProcAsItIs,
                         testing::Values(ProcCase{"withoutProc", withoutProc},
                                         ProcCase{"withFalseProc", withFalseProc}),
                         RowName{});

struct NotAFile {
    const char* name;
    // Makes the dictionary's name lead to something other than a regular file; returns the name.
    std::string (*arrange)(TempDir& dir);
};

// A command's name for a dictionary, and what it raises on a name that is no regular file.
struct NamedCommand {
    const char* name;
    void (*run)(WindowState& window, FileSystem& fileSystem);
    const char* failure;
};

// A command run on a name that is no regular file.
struct NotAFileRow {
    NotAFile notAFile;
    NamedCommand command;
    std::string name;
};

void PrintTo(const NotAFileRow& row, std::ostream* out) { *out << row.name; }

class NeverOpened : public ForeignFiles, public testing::WithParamInterface<NotAFileRow> {};

// A device, a FIFO or a link to a device is looked at and refused before anything is opened, so no
// device acts on an open and no FIFO waits for a writer.
TEST_P(NeverOpened, isRefusedWithoutAnOpen) {
    const NotAFile& notAFile = GetParam().notAFile;
    const NamedCommand& command = GetParam().command;
    window.name = notAFile.arrange(dir);
    FaultyFileSystem fileSystem;

    EXPECT_EQ(raisedBy([&] { command.run(window, fileSystem); }).value_or("-"), command.failure);

    EXPECT_EQ(fileSystem.calls(Call::Open), 0);
}

const std::vector<NotAFileRow> kNotAFileRows = crossed<NotAFileRow>(
    std::vector<NotAFile>{
        // 25 characters, so that the file-name rule adds no ending.
        NotAFile{"deviceByItsName", [](TempDir&) { return std::string("/dev/////////////////null"); }},
        NotAFile{"fifo",
                 [](TempDir& dir) {
                     ::mkfifo(dir.file("fifo.txt").c_str(), 0600);
                     return std::string("fifo");
                 }},
        NotAFile{"linkToADevice",
                 [](TempDir& dir) {
                     fs::create_symlink("/dev/////null", dir.file("dict.txt"));
                     return std::string("dict");
                 }}},
    std::vector<NamedCommand>{
        NamedCommand{"open", [](WindowState& w, FileSystem& f) { openDictionary(w, f); }, "-"},
        NamedCommand{"add", addWord, "-"}, NamedCommand{"delete", deleteSelectedWord, "File access denied"}},
    [](const NotAFile& notAFile, const NamedCommand& command) {
        return NotAFileRow{notAFile, command, std::string(notAFile.name) + "_" + command.name};
    });

INSTANTIATE_TEST_SUITE_P(Commands, NeverOpened, testing::ValuesIn(kNotAFileRows), RowName{});

// A FAT volume mounted through FUSE for the test's lifetime: a file system without owners or modes.
class FatVolume {
  public:
    explicit FatVolume(const TempDir& dir) : mountPoint_(dir.path() / "fat") {
        const fs::path image = dir.path() / "fat.img";
        if (!fs::exists("/dev/fuse")) {
            refusal_ = "no /dev/fuse on this machine";
            return;
        }
        fs::create_directory(mountPoint_);
        std::ofstream(image).close();
        fs::resize_file(image, std::uintmax_t{8} * 1024 * 1024);
        if (std::system(("mkfs.fat " + image.string() + " >/dev/null 2>&1").c_str()) != 0) {
            refusal_ = "mkfs.fat is missing (tools/install-deps installs dosfstools)";
        } else if (std::system(
                       ("fusefat -o rw+ " + image.string() + " " + mountPoint_.string() + " >/dev/null 2>&1")
                           .c_str()) != 0) {
            refusal_ = "fusefat is missing or could not mount (tools/install-deps installs it, and fuse3)";
        } else {
            mounted_ = true;
        }
    }
    ~FatVolume() {
        // Lazily: a descriptor that a command closes on a thread of its own may still hold the mount.
        if (mounted_) (void)std::system(("fusermount3 -u -z " + mountPoint_.string()).c_str());
    }
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    [[nodiscard]] const std::string& refusal() const { return refusal_; }
    [[nodiscard]] const fs::path& path() const { return mountPoint_; }

  private:
    fs::path mountPoint_;
    std::string refusal_;
    bool mounted_ = false;
};

// A real FAT volume, whose file system says ENOSYS or the like to every change of owner: Delete works.
TEST_F(ForeignFiles, fatVolume_deleteWorks) {
    FatVolume fat(dir);
    if (!fat.refusal().empty()) GTEST_SKIP() << fat.refusal();
    std::ofstream(fat.path() / "dict.txt", std::ios::binary) << kBerries;
    window.name = "fat/dict";
    openDictionary(window, FileSystem::system());
    ASSERT_EQ(window.list.count(), 3u);
    window.list.select(2);

    EXPECT_EQ(deleteThrough(FileSystem::system()), "-");

    std::ifstream in(fat.path() / "dict.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kBerriesWithoutPlum);
    // FUSE keeps a file that was renamed over under a hidden name of its own while a descriptor still
    // holds it (the replaced file's, closed in the background); nothing else may be left.
    for (const auto& entry : fs::directory_iterator(fat.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "dict.txt" || name.starts_with(".fuse_hidden")) << name << " was left";
    }
}

// What a crash may leave beside the dictionary, by the name shape of the program's temporary files.
constexpr const char* kOwnLeftover = ".dict.txt.new-abcdefghijklmnop";
constexpr const char* kOthersLeftover = ".dict.txt.new-qrstuvwxyz234567";
constexpr const char* kFolderOfThatShape = ".dict.txt.new-aaaaaaaaaaaaaaaa";
constexpr const char* kLinkOfThatShape = ".dict.txt.new-bbbbbbbbbbbbbbbb";
// The user's own files that only begin as the program's do: too short, and with a letter that the
// random part never has.
constexpr const char* kUsersNotes = ".dict.txt.new-notes";
constexpr const char* kUsersOtherShape = ".dict.txt.new-abcdefghijklmno1";

// The sweep of leftovers removes only the running user's own regular files of the exact shape: another
// user's file, a folder or a link of that shape in a folder the user owns stays.
TEST_F(ForeignFiles, leftoverSweep_removesOnlyTheUsersOwnFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's file";
    openBerriesSelectingPlum();
    dir.write(kOwnLeftover, "old\r\n");
    dir.write(kOthersLeftover, "theirs\r\n");
    ASSERT_EQ(::chown(dir.file(kOthersLeftover).c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
    fs::create_directory(dir.file(kFolderOfThatShape));
    fs::create_symlink("dict.txt", dir.file(kLinkOfThatShape));

    EXPECT_EQ(deleteThrough(FileSystem::system()), "-");

    EXPECT_EQ(dir.read("dict.txt"), kBerriesWithoutPlum);
    EXPECT_EQ(dir.read(kOthersLeftover), "theirs\r\n");
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{kFolderOfThatShape, kLinkOfThatShape, kOthersLeftover, "dict.txt"}));
}

// Only a name of the exact shape is a leftover: the user's own files that merely begin as one stay.
TEST_F(ForeignFiles, leftoverSweep_keepsTheUsersFilesOfOtherShapes) {
    openBerriesSelectingPlum();
    dir.write(kOwnLeftover, "old\r\n");
    dir.write(kUsersNotes, "notes\r\n");
    dir.write(kUsersOtherShape, "mine\r\n");

    EXPECT_EQ(deleteThrough(FileSystem::system()), "-");

    EXPECT_EQ(dir.read(kUsersNotes), "notes\r\n");
    EXPECT_EQ(dir.read(kUsersOtherShape), "mine\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{kUsersOtherShape, kUsersNotes, "dict.txt"}));
}

}  // namespace
