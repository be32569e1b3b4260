#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The size and checksum of one content of a file.
struct ContentMark {
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;

    friend bool operator==(const ContentMark&, const ContentMark&) = default;
};

// A checksum of a file's bytes, fed in pieces of any size: the same bytes give the same value however
// they are split. It tells one content from another by accident, with the size beside
// it; it is no defence against someone who makes two contents alike on purpose.
class ContentChecksum {
  public:
    void add(std::string_view bytes);
    [[nodiscard]] std::uint64_t value() const;
    [[nodiscard]] std::uint64_t size() const { return size_; }
    [[nodiscard]] ContentMark mark() const { return {size_, value()}; }

  private:
    void mix(std::uint64_t word);

    std::uint64_t state_ = 0x9E3779B97F4A7C15;
    std::uint64_t size_ = 0;
    // The bytes of a word not yet whole, and how many there are.
    std::uint64_t pending_ = 0;
    std::size_t pendingBytes_ = 0;
};
