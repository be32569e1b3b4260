// The pages of the list's large blocks as the system holds them: populating ahead of a writer makes
// just the pages ahead of it resident, and never touches memory that is no longer the block's.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "SystemBlocks.h"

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

// Where the machine puts huge pages itself, one of them may reach past what was asked for.
constexpr std::size_t kHugePage = 2 * kMiB;

TEST(PopulateAhead, makesThePagesAheadOfTheWriterResident_halfWayAsksForMore_neverPastTheBlock) {
    constexpr std::size_t kBlock = 64 * kMiB;
    void* block = system_blocks::allocate(kBlock);
    const std::size_t asked = system_blocks::populateAhead(block, kBlock, 0, 0, 8 * kMiB);
    EXPECT_EQ(asked, 8 * kMiB);
    EXPECT_EQ(system_blocks::populateAhead(block, kBlock, asked, 3 * kMiB, 8 * kMiB), asked)
        << "not half way";
    const std::size_t more = system_blocks::populateAhead(block, kBlock, asked, 5 * kMiB, 8 * kMiB);
    EXPECT_EQ(more, 13 * kMiB);
    // A resize waits for the populating threads to end.
    block = system_blocks::resize(block, kBlock, kBlock + kHugePage);
    const std::size_t resident = residentBytes(block, kBlock);
    EXPECT_GE(resident, 13 * kMiB);
    EXPECT_LE(resident, 13 * kMiB + kHugePage);

    EXPECT_EQ(system_blocks::populateAhead(block, kBlock, 0, kBlock - kMiB, 8 * kMiB), kBlock);
    system_blocks::release(block, kBlock + kHugePage);
}

TEST(PopulateAhead, smallBlocksAndEmptyRangesAskForNothing) {
    constexpr std::size_t kSmall = system_blocks::kLargeBytes / 2;
    std::vector<char> small(kSmall);
    EXPECT_EQ(system_blocks::populateAhead(small.data(), kSmall, 0, 0, kSmall), 0U);
    void* block = system_blocks::allocate(4 * kMiB);
    EXPECT_EQ(system_blocks::populateAhead(block, 4 * kMiB, 4 * kMiB, 4 * kMiB, kMiB), 4 * kMiB);
    system_blocks::release(block, 4 * kMiB);
}

TEST(PopulateAhead, aReleasedBlocksAddressesAreNeverTouchedAfterwards) {
    // The system tends to map the next block of a size where the last one was: the threads of a
    // released block must have ended by then, or they would fault in the new mapping's pages.
    constexpr std::size_t kBlock = 64 * kMiB;
    int reused = 0;
    for (int round = 0; round < 20; ++round) {
        void* block = system_blocks::allocate(kBlock);
        (void)system_blocks::populateAhead(block, kBlock, 0, 0, kBlock);
        system_blocks::release(block, kBlock);
        void* next = ::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(next, MAP_FAILED);
        reused += next == block ? 1 : 0;
        // Time for threads that were left running to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(residentBytes(next, kBlock), 0U) << "round " << round;
        ::munmap(next, kBlock);
    }
    EXPECT_GT(reused, 0) << "no round met the released block's addresses";
}

}  // namespace
