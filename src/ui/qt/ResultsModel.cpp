#include "ui/qt/ResultsModel.h"

#include <QBrush>
#include <QColor>

#include "ui/GridColumns.h"
#include "ui/TForm1.h"

namespace driftsort {

namespace {
// The row indicator of the current row.
const QString Indicator = QString::fromUtf8("▶");
}  // namespace

ResultsModel::ResultsModel(ResultsDataset& dataset, QObject* parent) : QAbstractTableModel(parent), dataset_(dataset)
{
    for (const auto& c : GridColumns)
        titles_ << QString::fromUtf8(c.initialTitle);
    open_ = dataset_.IsOpen();
    rows_ = open_ ? dataset_.RecordCount() : 0;
    indicated_ = CurrentRow();
    dataset_.SetObserver(this);
}

ResultsModel::~ResultsModel()
{
    dataset_.SetObserver(nullptr);
    if (resetting_) endResetModel();
}

int ResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(GridColumns.size());
}

int ResultsModel::Column(int section) const
{
    if (section < 0 || section >= int(GridColumns.size())) return -1;
    return dataset_.FieldIndex(GridColumns[section].field);
}

int ResultsModel::CurrentRow() const { return dataset_.IsOpen() ? dataset_.RecNo() : -1; }

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !dataset_.IsOpen() || index.row() >= dataset_.RecordCount()) return {};
    switch (role) {
    case Qt::DisplayRole: {
        const int column = Column(index.column());
        if (column < 0) return {};
        return QString::fromStdString(ValueText(dataset_.ValueAt(index.row(), column)));
    }
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::ForegroundRole: {
        // Guarded: a query without jy draws every row in the normal colour.
        const int jy = dataset_.FieldIndex("jy");
        if (jy < 0) return {};
        if (auto rgb = TForm1::DBGrid1DrawColumnCell(ValueText(dataset_.ValueAt(index.row(), jy))))
            return QBrush(QColor::fromRgb(QRgb(*rgb)));
        return {};
    }
    default: return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole) return section == indicated_ ? Indicator : QString();
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole) return section >= 0 && section < titles_.size() ? titles_[section] : QVariant();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // no cell editing
}

void ResultsModel::SetTitle(int column, const QString& title)
{
    // A batch retitles the grid each time, mostly with the titles it has.
    if (column < 0 || column >= titles_.size() || titles_[column] == title) return;
    titles_[column] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString ResultsModel::Title(int column) const
{
    return column >= 0 && column < titles_.size() ? titles_[column] : QString();
}

void ResultsModel::SetShown(bool shown)
{
    if (shown == shown_) return;
    FinishReset();
    shown_ = shown;
    if (!shown_ || !behind_) return;
    behind_ = false;
    beginResetModel();
    open_ = dataset_.IsOpen();
    rows_ = open_ ? dataset_.RecordCount() : 0;
    indicated_ = CurrentRow();
    endResetModel();
    Q_EMIT CurrentRowChanged(indicated_);
}

// A reopen closes and opens the dataset in one go: the reset begun at the
// close is ended by the open, so that the view is reset once. A close that
// no open follows ends it when the event loop next runs.
void ResultsModel::RowsChanged()
{
    const bool open = dataset_.IsOpen();
    const int rows = open ? dataset_.RecordCount() : 0;
    if (!shown_) {
        // Kept, so that the model answers for the dataset as it is; the view
        // hears of it when it is shown.
        open_ = open;
        rows_ = rows;
        indicated_ = CurrentRow();
        behind_ = true;
        return;
    }
    if (!resetting_ && open && open_ && rows == rows_) {
        // The same number of rows with other values (a reopen): the view
        // keeps its place and selection and draws them again.
        if (rows_ > 0) Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
        CursorMoved();
        return;
    }
    if (!resetting_) beginResetModel();
    resetting_ = true;
    open_ = open;
    rows_ = rows;
    indicated_ = CurrentRow();
    if (!open) {
        QMetaObject::invokeMethod(this, &ResultsModel::FinishReset, Qt::QueuedConnection);
        return;
    }
    FinishReset();
}

void ResultsModel::RowChanged(int row)
{
    if (!shown_) {
        behind_ = true;
        return;
    }
    if (resetting_ || row < 0 || row >= rows_) {
        RowsChanged();
        return;
    }
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ResultsModel::FinishReset()
{
    if (!resetting_) return;
    resetting_ = false;
    endResetModel();
    Q_EMIT CurrentRowChanged(indicated_);
}

void ResultsModel::CursorMoved()
{
    const int before = indicated_;
    indicated_ = CurrentRow();
    if (!shown_) {
        behind_ = behind_ || before != indicated_;
        return;
    }
    if (before == indicated_ || resetting_) return;
    for (int row : {before, indicated_})
        if (row >= 0 && row < rows_) Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    Q_EMIT CurrentRowChanged(indicated_);
}

}  // namespace driftsort
