#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Dictionaries as large as a user's, made by the test that needs them.

// `words` random words of 2 to 12 lowercase Windows-1251 letters, one a line with CR LF, in no order:
// the same bytes for the same seed on every run.
[[nodiscard]] std::string randomDictionary(std::size_t words, std::uint32_t seed);

// The file that Delete writes from a list of `words`, in their order.
[[nodiscard]] std::string linesOf(const std::vector<std::string>& words);
