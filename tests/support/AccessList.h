#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>

// A file's POSIX access list, in the kernel's own format (a version, then each entry's tag,
// permissions and id, in tag order), read and written as the extended attribute that holds it.
inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";

// Gives `path` an access list as `mode` has it, with one more user who may read and write; false
// where the file system keeps no access lists.
[[nodiscard]] inline bool addReadingUser(const std::string& path, mode_t mode) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint32_t kNoId = ~std::uint32_t{0};
    const auto bits = [](mode_t shifted) { return static_cast<std::uint16_t>(shifted & 07); };
    const Entry entries[] = {{0x01, bits(mode >> 6), kNoId},
                             {0x02, 06, 1234},
                             {0x04, bits(mode >> 3), kNoId},
                             {0x10, bits(mode >> 3), kNoId},
                             {0x20, bits(mode), kNoId}};
    std::string value(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(path.c_str(), kAccessListAttribute, value.data(), value.size(), 0) == 0;
}

// The access list of `path` as the kernel gives it; empty when it has none.
[[nodiscard]] inline std::string accessListOf(const std::string& path) {
    char value[256];
    const ssize_t got = ::getxattr(path.c_str(), kAccessListAttribute, value, sizeof value);
    return got > 0 ? std::string(value, static_cast<std::size_t>(got)) : std::string();
}
