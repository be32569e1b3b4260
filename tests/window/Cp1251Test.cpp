/*
 * Checks the conversion between UTF-8 and Windows-1251 both ways. A table of words drives the
 * encoding test, refused text included; the other tests decode single bytes, a byte without a
 * character and a long text, mostly encoding the result again to compare it with the start.
 */
#include <gtest/gtest.h>

#include "support/RowName.h"
#include "window/Cp1251.h"

namespace {

struct Encoding {
    const char* name;
    std::string_view utf8;
    // Empty when the text must be refused as a whole: "кот日" yields nothing, not the bytes of its
    // first three letters.
    std::optional<std::string_view> cp1251;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Encoding.
void PrintTo(const Encoding& encoding, std::ostream* out) { *out << encoding.name; }

class Cp1251Encoding : public ::testing::TestWithParam<Encoding> {};

TEST_P(Cp1251Encoding, encodesTheTypedWord) {
    const Encoding& expected = GetParam();
    const std::optional<std::string> bytes = utf8ToCp1251(expected.utf8);
    // Stops the test on a mismatch, so that both optionals hold a value where they are
    // dereferenced below.
    ASSERT_EQ(bytes.has_value(), expected.cp1251.has_value());
    if (bytes) {
        EXPECT_EQ(*bytes, *expected.cp1251);
    }
}

// The "empty" row expects an empty result, not a refusal. The control bytes need an explicit
// length, as a plain literal would end at its leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Words, Cp1251Encoding,
    ::testing::Values(Encoding{"empty", "", std::string_view()}, Encoding{"latin", "dict_1", "dict_1"},
                      Encoding{"cyrillic", "Новое_слово", "\xCD\xEE\xE2\xEE\xE5_\xF1\xEB\xEE\xE2\xEE"},
                      Encoding{"yo", "ёЁ", "\xB8\xA8"}, Encoding{"euroSign", "€", "\x88"},
                      Encoding{"controlBytes", std::string_view("\0\r\n", 3), std::string_view("\0\r\n", 3)},
                      Encoding{"cjk", "кот日", std::nullopt},
                      Encoding{"emoji", "\xF0\x9F\x98\x80", std::nullopt},
                      Encoding{"c1Control", "\xC2\x98", std::nullopt}),
    RowName{});

// Every assigned byte survives the trip to the screen and back, so a listed word typed again matches.
TEST(Cp1251, everyAssignedByte_roundTrips) {
    for (int byte = 0; byte < 256; ++byte) {
        // 0x98 decodes to U+FFFD, which has no Windows-1251 byte to go back to.
        if (byte == 0x98) continue;
        const std::string original(1, static_cast<char>(byte));
        EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(original)), original) << "byte " << byte;
    }
}

TEST(Cp1251, unassignedByte_decodesAsReplacementCharacter) {
    // Decoding goes on past the bad byte: 0xE0 gives "а", 0x98 gives U+FFFD, 0xE1 gives "б".
    EXPECT_EQ(cp1251ToUtf8("\xE0\x98\xE1"), "\xD0\xB0\xEF\xBF\xBD\xD0\xB1");
}

// Longer than iconv's working chunk, so the conversion is carried on across chunks.
TEST(Cp1251, longText_convertsWhole) {
    // 0xFF is "я", two bytes in UTF-8, so the 5000 bytes grow to 10000 and shrink back.
    const std::string bytes(5000, '\xFF');
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "\xD1\x8F";
    EXPECT_EQ(cp1251ToUtf8(bytes), text);
    EXPECT_EQ(utf8ToCp1251(text), bytes);
}

}  // namespace
