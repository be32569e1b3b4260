// The pages of the list's large blocks as the system holds them: populating ahead of a writer makes
// just the pages ahead of it resident, and never touches memory that is no longer the block's.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// Where the machine puts huge pages itself, one of them may reach past what was asked for.
constexpr std::size_t kHugePage = 2 * kMiB;

// The resident bytes of the block once they reach `bytes`, or after ten seconds.
std::size_t residentOnceAtLeast(void* block, std::size_t blockBytes, std::size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (residentBytes(block, blockBytes) < bytes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return residentBytes(block, blockBytes);
}

TEST(PopulateAhead, makesThePagesAheadOfTheWriterResident_halfWayAsksForMore_neverPastTheBlock) {
    constexpr std::size_t kBlock = 64 * kMiB;
    void* block = system_blocks::allocate(kBlock);
    const std::size_t asked = system_blocks::populateAhead(block, kBlock, 0, 0, 8 * kMiB);
    EXPECT_EQ(asked, 8 * kMiB);
    EXPECT_EQ(system_blocks::populateAhead(block, kBlock, asked, 3 * kMiB, 8 * kMiB), asked)
        << "not half way";
    const std::size_t more = system_blocks::populateAhead(block, kBlock, asked, 5 * kMiB, 8 * kMiB);
    EXPECT_EQ(more, 13 * kMiB);
    EXPECT_GE(residentOnceAtLeast(block, kBlock, 13 * kMiB), 13 * kMiB);
    // Time for any page past what was asked for to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(residentBytes(block, kBlock), 13 * kMiB + kHugePage);

    EXPECT_EQ(system_blocks::populateAhead(block, kBlock, 0, kBlock - kMiB, 8 * kMiB), kBlock);
    system_blocks::release(block, kBlock);
}

TEST(PopulateAhead, aShrinkDropsWhatIsStillAsked_andGivesBackThePagesPastTheNewSize) {
    // Both sizes lie in the same 2 MiB unit, so the shrink keeps the mapping and gives pages back.
    constexpr std::size_t kBlock = 64 * kMiB;
    constexpr std::size_t kShrunk = 63 * kMiB;
    void* block = system_blocks::allocate(kBlock);
    (void)system_blocks::populateAhead(block, kBlock, 0, 0, kBlock);
    block = system_blocks::resize(block, kBlock, kShrunk);
    // Time for steps that were left waiting to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(residentBytes(static_cast<char*>(block) + kShrunk, kBlock - kShrunk), 0U);
    system_blocks::release(block, kShrunk);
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

// Whether the test runs under AddressSanitizer.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif

TEST(PopulateAhead, aChildOfForkPopulatesOnItsOwn_whateverTheParentLeftUnderWay) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator stays locked in a child of fork() when one of the "
                        "parent's threads was still starting, so the child's threads could not start";
    }
    constexpr std::size_t kBlock = 64 * kMiB;
    void* block = system_blocks::allocate(kBlock);
    // The threads start on a first part; the rest is under way as the process forks.
    const std::size_t asked = system_blocks::populateAhead(block, kBlock, 0, 0, 4 * kMiB);
    ASSERT_GE(residentOnceAtLeast(block, kBlock, asked), asked);
    (void)system_blocks::populateAhead(block, kBlock, asked, asked, kBlock);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // A child that waited for the parent's threads, or for a lock one of them held, would hang.
        ::alarm(10);
        system_blocks::release(block, kBlock);
        void* own = system_blocks::allocate(kBlock);
        (void)system_blocks::populateAhead(own, kBlock, 0, 0, 4 * kMiB);
        const bool populated = residentOnceAtLeast(own, kBlock, 4 * kMiB) >= 4 * kMiB;
        system_blocks::release(own, kBlock);
        ::_exit(populated ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    system_blocks::release(block, kBlock);
}

}  // namespace
