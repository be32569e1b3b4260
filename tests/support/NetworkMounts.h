#pragma once

#include <filesystem>
#include <string>

// One folder mounted twice for the test's lifetime, as two machines mount one network folder: served
// by a server of the test's own, each mount made by the client as a user sets it up. A script beside
// this file keeps them (two-mounts.bash says how); it cleans up when this object ends, and when the
// test process ends without ending it (a crash, a kill by the test runner).
class NetworkMounts {
  public:
    enum class Client {
        // sshfs from an sshd on 127.0.0.1.
        sshfs,
        // smbnetfs from a samba server, both in a network namespace of their own.
        smbnetfs,
    };

    // Mounts both, or leaves refusal() saying why this machine cannot; throws std::runtime_error when
    // the set-up fails on a machine that has what it needs.
    explicit NetworkMounts(Client client);
    // Returns once both are unmounted, their processes ended and their folders removed.
    ~NetworkMounts();
    NetworkMounts(const NetworkMounts&) = delete;
    NetworkMounts& operator=(const NetworkMounts&) = delete;

    // Why the folder could not be mounted here (no /dev/fuse, a package missing); empty once mounted.
    [[nodiscard]] const std::string& refusal() const { return refusal_; }
    // The folder as the server holds it.
    [[nodiscard]] const std::filesystem::path& served() const { return served_; }
    // The folder as each of the two machines sees it.
    [[nodiscard]] const std::filesystem::path& firstMachine() const { return first_; }
    [[nodiscard]] const std::filesystem::path& secondMachine() const { return second_; }
    // The folder that holds the served folder, both mounts and the server's files: gone once this
    // object is.
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    // The server's port, where this machine can see it; 0 where it cannot.
    [[nodiscard]] int port() const { return port_; }

  private:
    // Closed to tell the script to clean up; it closes `report_` when it is done.
    int lifetime_ = -1;
    int report_ = -1;
    std::filesystem::path folder_;
    std::filesystem::path served_;
    std::filesystem::path first_;
    std::filesystem::path second_;
    int port_ = 0;
    std::string refusal_;
};
