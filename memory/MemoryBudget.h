#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// How much memory the word list's blocks may take in all: the lower of half the machine's physical
// memory, what the address-space limit (RLIMIT_AS) leaves and what the memory limit of the process's
// control group leaves. Past it the kernel would refuse the memory, or, since untouched pages are
// promised freely, end the program when they are touched: a read must stop before that.
//
// Where the process's control groups are told: the process's own list of them, and the mount of their
// limit files. A test points them at a layout of its own.
struct ControlGroupFiles {
    std::string selfCgroup = "/proc/self/cgroup";
    std::string root = "/sys/fs/cgroup";
};

// Worked out while the list holds no block, so that the process's memory then is all its own: what it
// has mapped and what it holds resident are taken off the limits, with a margin for the window's own
// needs and the sort's threads.
[[nodiscard]] std::size_t memoryBudgetBytes(const ControlGroupFiles& groups = {});

// The memory limit of the control group that /proc/self/cgroup's text `selfCgroup` names, mounted
// under `root` (/sys/fs/cgroup): version 2's memory.max or version 1's memory.limit_in_bytes, the lowest
// on the way up to the root, since each group is held to its parents' limits. None where no limit is set.
[[nodiscard]] std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& selfCgroup,
                                                             const std::string& root);
