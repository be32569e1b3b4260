#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// Windows-1251 bytes written as the text they stand for: "кот\r\n"_cp1251 is the bytes EA EE F2 0D 0A,
// so that a test's data reads as words. The conversion is the system's own; a character that
// Windows-1251 has no byte for is a mistake in the test and throws.
[[nodiscard]] inline std::string toWindows1251(std::string_view utf8) {
    const iconv_t converter = ::iconv_open("WINDOWS-1251", "UTF-8");
    // iconv_open reports failure as (iconv_t)-1; there is no other way to test for it.
    if (converter == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr)
        throw std::runtime_error("no Windows-1251 converter");
    // No character takes more bytes in Windows-1251 than in UTF-8.
    std::string bytes(utf8.size(), '\0');
    // iconv takes a non-const input pointer but never writes through it.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = bytes.data();
    std::size_t outLeft = bytes.size();
    const std::size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || converted > 0) {
        throw std::invalid_argument("not Windows-1251 text: " + std::string(utf8));
    }
    bytes.resize(bytes.size() - outLeft);
    return bytes;
}

[[nodiscard]] inline std::string operator""_cp1251(const char* utf8, std::size_t size) {
    return toWindows1251({utf8, size});
}
