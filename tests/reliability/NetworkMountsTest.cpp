// The two mounts of one folder that the network-folder tests run on, by each client: they show one
// folder as a FUSE file system of that client, and leave nothing behind, whether the test ends them
// or is killed.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/NetworkMounts.h"
#include "support/RowName.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file system type that the mount table gives for the mount that holds `path`.
std::string mountTypeOf(const fs::path& path) {
    std::ifstream table("/proc/self/mounts");
    std::string type;
    std::size_t longest = 0;
    for (std::string source, point, itsType, rest;
         table >> source >> point >> itsType && std::getline(table, rest);) {
        const bool holds = path.string() == point || path.string().starts_with(point + "/");
        if (holds && point.size() >= longest) {
            longest = point.size();
            type = itsType;
        }
    }
    return type;
}

// What is left of the mounts in `folder`, whose server listened on `port` (0 for none that this
// machine sees): the folder, a mount in it, a process that names it, a socket of that port that is
// still open. Empty when nothing is.
std::vector<std::string> leftBehind(const fs::path& folder, int port) {
    std::vector<std::string> left;
    if (fs::exists(folder)) left.push_back("the folder " + folder.string());
    std::ifstream table("/proc/self/mounts");
    for (std::string line; std::getline(table, line);) {
        if (line.find(folder.string()) != std::string::npos) left.push_back("the mount " + line);
    }
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string command = contentOf(entry.path() / "cmdline");
        if (command.find(folder.string()) == std::string::npos) continue;
        std::replace(command.begin(), command.end(), '\0', ' ');
        left.push_back("the process " + entry.path().filename().string() + ": " + command);
    }
    // A socket's ports are hex in /proc/net/tcp; 06 is TIME_WAIT, which the kernel keeps alone.
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    std::ifstream sockets("/proc/net/tcp");
    for (std::string line; port != 0 && std::getline(sockets, line);) {
        std::istringstream fields(line);
        std::string number, local, remote, state;
        fields >> number >> local >> remote >> state;
        const bool ours = local.ends_with(hexPort) || remote.ends_with(hexPort);
        if (ours && state != "06") left.push_back(line);
    }
    return left;
}

// Polls leftBehind() for up to twenty seconds, as the clean-up runs in a process of its own.
std::vector<std::string> leftBehindOnceCleanedUp(const fs::path& folder, int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> left = leftBehind(folder, port);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = leftBehind(folder, port);
    }
    return left;
}

// A client, and the file system type that the mount table gives for its mounts.
struct ClientCase {
    const char* name;
    NetworkMounts::Client client;
    const char* mountType;
};

void PrintTo(const ClientCase& row, std::ostream* out) { *out << row.name; }

class MountsBy : public testing::TestWithParam<ClientCase> {};

TEST_P(MountsBy, showOneFolderTwiceAndLeaveNothingBehind) {
    fs::path folder;
    int port = 0;
    {
        const NetworkMounts mounts(GetParam().client);
        if (!mounts.refusal().empty()) GTEST_SKIP() << mounts.refusal();
        folder = mounts.folder();
        port = mounts.port();
        for (const fs::path& machine : {mounts.firstMachine(), mounts.secondMachine()}) {
            SCOPED_TRACE(machine.string());
            EXPECT_EQ(mountTypeOf(machine), GetParam().mountType);
            struct statfs system = {};
            ASSERT_EQ(::statfs(machine.c_str(), &system), 0);
            EXPECT_EQ(system.f_type, FUSE_SUPER_MAGIC);
        }
        std::ofstream(mounts.firstMachine() / "seen.txt", std::ios::binary) << "from one\r\n";

        EXPECT_EQ(contentOf(mounts.secondMachine() / "seen.txt"), "from one\r\n");
        EXPECT_EQ(contentOf(mounts.served() / "seen.txt"), "from one\r\n");
    }
    EXPECT_EQ(leftBehind(folder, port), std::vector<std::string>{});
}

// A test process killed with its mounts up, with the current folder in one of them, runs no clean-up
// of its own: the script's does it all.
TEST_P(MountsBy, killedTest_leavesNothingBehind) {
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(told[0]);
        const NetworkMounts mounts(GetParam().client);
        std::string said = mounts.refusal().empty()
                               ? std::to_string(mounts.port()) + " " + mounts.folder().string()
                               : "skip " + mounts.refusal();
        if (mounts.refusal().empty()) fs::current_path(mounts.firstMachine());
        if (::write(told[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(1);
        ::raise(SIGKILL);
    }
    ::close(told[1]);
    std::string said;
    char chunk[256];
    for (ssize_t got; (got = ::read(told[0], chunk, sizeof chunk)) > 0;) said.append(chunk, got);
    ::close(told[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the test process was not killed: " << said;
    if (said.starts_with("skip ")) GTEST_SKIP() << said.substr(5);
    const std::size_t space = said.find(' ');
    ASSERT_NE(space, std::string::npos) << said;

    EXPECT_EQ(leftBehindOnceCleanedUp(said.substr(space + 1), std::stoi(said.substr(0, space))),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(NetworkMounts, MountsBy,
                         testing::Values(ClientCase{"sshfs", NetworkMounts::Client::sshfs, "fuse.sshfs"},
                                         ClientCase{"smbnetfs", NetworkMounts::Client::smbnetfs,
                                                    "fuse.smbnetfs"}),
                         RowName{});

}  // namespace
