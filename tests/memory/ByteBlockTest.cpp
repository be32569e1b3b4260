// A large block of the list's bytes as a word added to the loaded list finds it: with room in place.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "memory/ByteBlock.h"
#include "memory/SystemBlocks.h"

namespace {

// Bytes of a list loaded whole, as the read leaves them: in a block from the system, cut to their
// size.
ByteBlock loaded(std::size_t size) {
    ByteBlock bytes;
    const std::string chunk(4096, 'w');
    while (bytes.size() < size) bytes.append(chunk.data(), chunk.size());
    bytes.shrinkToFit();
    return bytes;
}

TEST(ByteBlock, fewBytesMore_takeTheRoomTheBlockMapsAlready) {
    ByteBlock bytes = loaded(std::size_t{3} * 1024 * 1024);
    const char* const before = bytes.data();
    const std::size_t room = system_blocks::roomLeft();
    bytes.reserveInPlace(bytes.size() + 5);
    EXPECT_EQ(bytes.data(), before) << "the block moved for five bytes";
    // The system may grow a mapping where it lies: the budget tells that it did not grow at all.
    EXPECT_EQ(system_blocks::roomLeft(), room) << "the block grew for five bytes";
    EXPECT_GE(bytes.capacity(), bytes.size() + 5);
    bytes.append("added", 5);
    EXPECT_EQ(std::string(bytes.data() + bytes.size() - 6, 6), "wadded");
}

TEST(ByteBlock, moreThanTheBlockMaps_growsIt) {
    ByteBlock bytes = loaded(std::size_t{3} * 1024 * 1024);
    const std::size_t wanted = bytes.size() + std::size_t{4} * 1024 * 1024;
    bytes.reserveInPlace(wanted);
    EXPECT_GE(bytes.capacity(), wanted);
    EXPECT_EQ(bytes.data()[0], 'w');
    EXPECT_EQ(bytes.data()[bytes.size() - 1], 'w');
}

}  // namespace
