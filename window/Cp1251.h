#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

// Words are Windows-1251 bytes everywhere but on screen, where Qt wants Unicode. These two
// conversions are the only crossing, one for each direction. They run on the C library's converter,
// opened once at start; without it they still carry ASCII, which both encodings write alike, so the
// window stays usable for Latin words and shows every other letter as a question mark.

// Opens a conversion as iconv_open does: (iconv_t)-1 with errno set when the C library has none.
using ConversionOpener = iconv_t (*)(const char* to, const char* from);

// Opens both conversions with `open`, in place of any opened before; the program calls it once at
// start, before any word is converted. Returns the text to tell the user when either cannot be
// opened (the C library's character-set modules are missing, say): then, as before the first call,
// the conversions carry ASCII only.
[[nodiscard]] std::optional<std::string> openCp1251Conversions(ConversionOpener open);

// The Windows-1251 bytes of UTF-8 `text`; none when a character has no Windows-1251 byte, so that
// no dictionary line can hold it, or, without the converter, when it is not ASCII.
[[nodiscard]] std::optional<std::string> utf8ToCp1251(std::string_view text);

// The UTF-8 text of Windows-1251 `bytes`. Byte 0x98, the one that Windows-1251 leaves unassigned,
// shows as U+FFFD, so every listed word can be painted; without the converter, every byte outside
// ASCII shows as "?".
[[nodiscard]] std::string cp1251ToUtf8(std::string_view bytes);
