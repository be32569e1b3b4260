// The list's large blocks as the system holds them: a shrink gives back the pages past the new size,
// and a block of hundreds of megabytes goes back on a thread of its own, counted against the budget
// until it has.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "memory/SystemBlocks.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1024} * 1024;
const auto kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

std::size_t residentBytes(void* block, std::size_t bytes) {
    std::vector<unsigned char> pages((bytes + kPage - 1) / kPage);
    if (::mincore(block, bytes, pages.data()) != 0) return 0;
    return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(),
                                                  [](unsigned char page) { return (page & 1) != 0; })) *
           kPage;
}

TEST(SystemBlocks, aShrinkGivesBackThePagesPastTheNewSize) {
    // Both sizes lie in the same 2 MiB unit, so the shrink keeps the mapping and gives pages back.
    constexpr std::size_t kBlock = 64 * kMiB;
    constexpr std::size_t kShrunk = 63 * kMiB;
    void* block = system_blocks::allocate(kBlock);
    std::memset(block, 1, kBlock);
    block = system_blocks::resize(block, kBlock, kShrunk);
    EXPECT_EQ(residentBytes(static_cast<char*>(block) + kShrunk, kBlock - kShrunk), 0U);
    system_blocks::release(block, kShrunk);
}

TEST(SystemBlocks, aVeryLargeBlockGoesBackSoon_countedUntilThen) {
    const std::size_t before = system_blocks::roomLeft();
    constexpr std::size_t kBlock = 512 * kMiB;
    if (before < kBlock) GTEST_SKIP() << "the budget has no room for the block";
    void* block = system_blocks::allocate(kBlock);
    std::memset(block, 1, 64 * kMiB);
    system_blocks::release(block, kBlock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (system_blocks::roomLeft() < before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(system_blocks::roomLeft(), before);
}

}  // namespace
