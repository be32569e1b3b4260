#pragma once

#include <string>
#include <string_view>

// What a Delete that must write its file over in place says when no private folder can take the
// safety copy: the first folder it tried, and what is wrong with that folder.
[[nodiscard]] inline std::string noPlaceForSafetyCopy(const std::string& folder, std::string_view why) {
    return "No private folder can take the safety copy for rewriting the dictionary in place: " + folder +
           " " + std::string(why);
}
