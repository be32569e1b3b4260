#pragma once

#include <string>
#include <string_view>

// What the commands tell the user in the warning box.
namespace warning {
inline constexpr std::string_view kWordPresent = "Слово уже есть в словаре";
inline constexpr std::string_view kWordAbsent = "Слова нет в словаре";
inline constexpr std::string_view kWordTooLong = "Слово длиннее 25 символов";
inline constexpr std::string_view kWordInvalid = "Слово содержит недопустимые символы";
inline constexpr std::string_view kOpenFirst = "Сначала откройте словарь";
inline constexpr std::string_view kListReloaded =
    "Список не совпадал с файлом словаря и прочитан из него заново. Выберите слово ещё раз";
inline constexpr std::string_view kRolledBack =
    "Удаление слова из словаря было прервано. Словарь восстановлен из безопасной копии в прежнем виде";
inline constexpr std::string_view kLockTakenOver = "Оставленная блокировка словаря устарела и снята";

// A lock file that the program on `host`, as process `process`, left behind, taken over.
[[nodiscard]] inline std::string lockTakenOverFrom(const std::string& host, long process) {
    return "Блокировка словаря, оставленная программой на компьютере " + host + " (процесс " +
           std::to_string(process) + "), устарела и снята";
}
}  // namespace warning
