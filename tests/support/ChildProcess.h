#pragma once

#include <functional>
#include <optional>
#include <string>

// Runs `body` in a forked child and returns the text it produced; none when the child threw, failed to
// send the text, or died (a kill included). For what must not change the test process itself: its
// limits, its user, its memory high-water mark.
[[nodiscard]] std::optional<std::string> textFromChild(const std::function<std::string()>& body);
