#pragma once

#include <optional>
#include <string>
#include <string_view>

// Words are Windows-1251 bytes everywhere but on screen, where Qt wants Unicode. These two
// conversions are the only crossing, one for each direction.

// The Windows-1251 bytes of UTF-8 `text`; none when a character has no Windows-1251 byte, so that
// no dictionary line can hold it.
[[nodiscard]] std::optional<std::string> utf8ToCp1251(std::string_view text);

// The UTF-8 text of Windows-1251 `bytes`. Byte 0x98, the one that Windows-1251 leaves unassigned,
// shows as U+FFFD, so every listed word can be painted.
[[nodiscard]] std::string cp1251ToUtf8(std::string_view bytes);
