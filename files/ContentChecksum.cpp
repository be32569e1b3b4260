#include "files/ContentChecksum.h"

#include <bit>

namespace {

constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCD;
constexpr std::uint64_t kFinal = 0xC4CEB9FE1A85EC53;

// Eight bytes as a number, the first lowest: one load where the machine is little-endian.
std::uint64_t wordAt(const char* at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < sizeof word; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
    return word;
}

}  // namespace

void ContentChecksum::mix(std::uint64_t word) {
    state_ = std::rotl(state_ ^ (word * kMultiplier), 29) * kMultiplier;
}

void ContentChecksum::add(std::string_view bytes) {
    size_ += bytes.size();
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    // Bytes go into words in file order, whatever the pieces, so that a word may span two of them.
    while (pendingBytes_ != 0 && left != 0) {
        pending_ |= std::uint64_t{static_cast<unsigned char>(*at++)} << (8 * pendingBytes_++);
        --left;
        if (pendingBytes_ == sizeof pending_) {
            mix(pending_);
            pending_ = 0;
            pendingBytes_ = 0;
        }
    }
    for (; left >= sizeof(std::uint64_t); at += sizeof(std::uint64_t), left -= sizeof(std::uint64_t)) {
        mix(wordAt(at));
    }
    for (; left != 0; --left)
        pending_ |= std::uint64_t{static_cast<unsigned char>(*at++)} << (8 * pendingBytes_++);
}

std::uint64_t ContentChecksum::value() const {
    std::uint64_t state = state_;
    // The bytes of a last word that is not whole, and the length, so that trailing NULs count.
    state = std::rotl(state ^ (pending_ * kMultiplier), 29) * kMultiplier;
    state ^= size_;
    state ^= state >> 33;
    state *= kFinal;
    state ^= state >> 33;
    return state;
}
