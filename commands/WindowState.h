#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/CommandProgress.h"
#include "commands/ListOrigin.h"
#include "list/WordList.h"

// The window as the dictionary commands see it. A command reads the dictionary name and the word
// afresh each time it needs them; the user cannot change either while a command runs.
class WindowState {
  public:
    virtual ~WindowState() = default;

    // The dictionary name exactly as typed or picked, untrimmed, in the file system's encoding (UTF-8).
    [[nodiscard]] virtual std::string dictionaryName() const = 0;

    // The typed word exactly as typed, untrimmed, as Windows-1251 bytes; none when it holds a character
    // that Windows-1251 cannot encode, so no dictionary can hold it.
    [[nodiscard]] virtual std::optional<std::string> word() const = 0;

    // Replaces the text of the read-only steps field.
    virtual void setSteps(std::string_view text) = 0;

    [[nodiscard]] virtual WordList& wordList() = 0;

    // What the word list is of a dictionary file (see ListOrigin): the commands tell it of every
    // change that they make to the list.
    [[nodiscard]] virtual ListOrigin& listOrigin() = 0;

    // Shows `text` (UTF-8) in the modal warning box and returns once the user has closed it.
    virtual void showWarning(std::string_view text) = 0;

    // Where the running command tells how far its file work has come, and learns that the user
    // stopped it.
    [[nodiscard]] virtual CommandProgress& progress() = 0;
};
