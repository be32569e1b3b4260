#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/WindowState.h"
#include "support/ScriptedProgress.h"
#include "support/Windows1251.h"
#include "support/WordListContents.h"

// The window state without a window: the test sets the name and the word, and reads back the steps
// field, every warning the command showed and every progress report.
class MemoryWindowState : public WindowState {
  public:
    std::string name;
    // Windows-1251 bytes; none stands for a typed word that Windows-1251 cannot encode.
    std::optional<std::string> typed = std::string("Новое_слово"_cp1251);
    std::string steps;
    std::vector<std::string> warnings;
    WordList list;
    ListOrigin origin;
    ScriptedProgress progressed;

    [[nodiscard]] std::string dictionaryName() const override { return name; }
    [[nodiscard]] std::optional<std::string> word() const override { return typed; }
    void setSteps(std::string_view text) override { steps = text; }
    [[nodiscard]] WordList& wordList() override { return list; }
    [[nodiscard]] ListOrigin& listOrigin() override { return origin; }
    void showWarning(std::string_view text) override { warnings.emplace_back(text); }
    [[nodiscard]] CommandProgress& progress() override { return progressed; }

    // The listed words in list order.
    [[nodiscard]] std::vector<std::string> entries() const { return entriesOf(list); }
};
