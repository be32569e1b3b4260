#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/CommandProgress.h"

// A command's progress without a dialog: it counts the reports, keeps the last, and plays a user who
// presses Cancel at the report the test chose. It holds no more for a long command than for a short
// one, so that benchmarks can use it too.
class ScriptedProgress final : public CommandProgress {
  public:
    struct Report {
        std::string fileName;
        std::uint64_t done = 0;
        std::uint64_t expected = 0;
    };

    // The report, counting from 1, at which the user presses Cancel; 0 never. A press while Cancel is
    // not offered does nothing.
    std::size_t cancelAt = 0;
    std::size_t reports = 0;
    // The reports at which Cancel was offered.
    std::size_t cancellable = 0;
    Report last;
    // The reports of words being sorted, and the one of them, counting from 1, at which the user
    // presses Cancel; 0 never.
    std::size_t sortings = 0;
    std::size_t cancelAtSorting = 0;
    // The file the command last waited for, if any, and how often it was told of a wait.
    std::string waitedFor;
    std::size_t waits = 0;
    // Who held the file at the last wait report, where a lock file said.
    std::optional<LockHolder> heldBy;
    // The wait report, counting from 1, at which the user presses Cancel; 0 never.
    std::size_t cancelWaitAt = 0;

    void advance(std::string_view fileName, std::uint64_t done, std::uint64_t expected) override {
        ++reports;
        last = {std::string(fileName), done, expected};
        if (!cancellable_) return;
        ++cancellable;
        if (reports == cancelAt) throw CommandCancelled();
    }
    void sorting(std::uint64_t /*done*/, std::uint64_t /*words*/) override {
        ++sortings;
        if (cancellable_ && sortings == cancelAtSorting) throw CommandCancelled();
    }
    void waitingForFile(std::string_view fileName, const std::optional<LockHolder>& holder) override {
        waitedFor = std::string(fileName);
        heldBy = holder;
        if (++waits == cancelWaitAt && cancellable_) throw CommandCancelled();
    }
    void endCancelling() override { cancellable_ = false; }

  private:
    bool cancellable_ = true;
};
