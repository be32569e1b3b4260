#pragma once

#include <filesystem>
#include <string>

// One folder mounted twice with sshfs for the test's lifetime, as two machines mount one network
// folder: served by an sshd of the test's own on 127.0.0.1, each mount with the options a user gives.
// The sshfs-mounts script beside this file keeps them; it cleans up when this object ends, and when
// the test process ends without ending it (a crash, a kill by the test runner).
class SshfsMounts {
  public:
    // Mounts both, or leaves refusal() saying why this machine cannot; throws std::runtime_error when
    // the set-up fails on a machine that has what it needs.
    SshfsMounts();
    // Returns once both are unmounted, their processes ended and their folders removed.
    ~SshfsMounts();
    SshfsMounts(const SshfsMounts&) = delete;
    SshfsMounts& operator=(const SshfsMounts&) = delete;

    // Why the folder could not be mounted here (no /dev/fuse, a package missing); empty once mounted.
    [[nodiscard]] const std::string& refusal() const { return refusal_; }
    // The folder as the server holds it.
    [[nodiscard]] std::filesystem::path served() const { return base_ / "shared"; }
    // The folder as each of the two machines sees it.
    [[nodiscard]] std::filesystem::path firstMachine() const { return base_ / "one"; }
    [[nodiscard]] std::filesystem::path secondMachine() const { return base_ / "two"; }
    // The folder that holds the served folder, both mounts and the keys: gone once this object is.
    [[nodiscard]] const std::filesystem::path& folder() const { return base_; }
    // The sshd's port on 127.0.0.1.
    [[nodiscard]] int port() const { return port_; }

  private:
    // Closed to tell the script to clean up; it closes `report_` when it is done.
    int lifetime_ = -1;
    int report_ = -1;
    std::filesystem::path base_;
    int port_ = 0;
    std::string refusal_;
};
