#pragma once

#include <optional>
#include <string>
#include <string_view>

// Names of the files that the program makes beside a dictionary or for it: a fixed prefix and random
// letters, a shape that no user's file is likely to have, so that those a crash left can be
// recognised.

// `prefix` followed by random letters; none, with errno set, when the system has no random source.
[[nodiscard]] std::optional<std::string> randomNameAfter(std::string_view prefix);

// Whether `name` is one of randomNameAfter(prefix).
[[nodiscard]] bool isRandomNameAfter(std::string_view prefix, std::string_view name);
