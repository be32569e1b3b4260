#include "window/WordListModel.h"

#include "window/Cp1251.h"

WordListModel::WordListModel(WordList& list, QObject* parent) : QAbstractListModel(parent), list_(list) {
    list_.setObserver(this);
}

WordListModel::~WordListModel() { list_.setObserver(nullptr); }

int WordListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(list_.count());
}

QVariant WordListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    // The view asks while it paints, where an exception would end the program: a row that cannot be
    // made, for want of memory, shows as a question mark, which costs no allocation.
    try {
        return QString::fromStdString(cp1251ToUtf8(list_.at(index.row())));
    } catch (...) {
        return QStringLiteral("?");
    }
}

void WordListModel::wordListAboutToReset() { beginResetModel(); }

void WordListModel::wordListReset() { endResetModel(); }

void WordListModel::wordListAboutToRemove(std::size_t position) {
    const int row = static_cast<int>(position);
    beginRemoveRows({}, row, row);
}

void WordListModel::wordListRemoved() { endRemoveRows(); }

void WordListModel::wordListSelectionChanged(std::optional<std::size_t> selected) {
    emit listSelectionChanged(selected ? index(static_cast<int>(*selected)) : QModelIndex());
}
