#pragma once

#include <QAbstractListModel>

#include "list/WordList.h"

// ListBox1's rows: the word list itself, followed through its observer, never copied. A row is
// decoded from Windows-1251 only when the view asks for it, so a long list costs nothing to show.
class WordListModel final : public QAbstractListModel, private WordListObserver {
    Q_OBJECT

  public:
    // Observes `list` until destroyed; `list` must outlive the model.
    explicit WordListModel(WordList& list, QObject* parent = nullptr);
    ~WordListModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  signals:
    // The list's selected entry changed: its row, or an invalid index when none is selected.
    void listSelectionChanged(const QModelIndex& selected);

  private:
    void wordListAboutToReset() override;
    void wordListReset() override;
    void wordListAboutToRemove(std::size_t position) override;
    void wordListRemoved() override;
    void wordListSelectionChanged(std::optional<std::size_t> selected) override;

    WordList& list_;
};
