/*
 * Makes names from the kernel's random bytes, and recognises them by length, prefix and alphabet.
 */
#include "files/TemporaryName.h"

#include <sys/random.h>

#include <cstddef>

#include "files/SystemCall.h"

namespace {

constexpr std::size_t kRandomLetters = 16;
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz234567";

}  // namespace

std::optional<std::string> randomNameAfter(std::string_view prefix) {
    unsigned char random[kRandomLetters];
    for (std::size_t got = 0; got < sizeof random;) {
        const ssize_t more = retry([&] { return ::getrandom(random + got, sizeof random - got, 0); });
        if (more < 0) return std::nullopt;
        got += static_cast<std::size_t>(more);
    }
    std::string name(prefix);
    // 256 is a multiple of the 32 letters, so each is equally likely; byte 37 gives index 5, 'f'.
    for (const unsigned char byte : random) name += kLetters[byte % kLetters.size()];
    return name;
}

bool isRandomNameAfter(std::string_view prefix, std::string_view name) {
    // The size test comes first, which keeps substr() within the name.
    return name.size() == prefix.size() + kRandomLetters && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}
