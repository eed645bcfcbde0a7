#pragma once
#include <QAbstractTableModel>
#include <QStringList>

#include "store/ResultsDataset.h"

namespace driftsort {

// The grid's view of the results dataset: one row per dataset row, the
// seven result columns, failing rows in pure red, and the row indicator on
// the dataset's current row.
class ResultsModel final : public QAbstractTableModel, public DatasetObserver {
    Q_OBJECT
public:
    explicit ResultsModel(ResultsDataset& dataset, QObject* parent = nullptr);
    ~ResultsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetTitle(int column, const QString& title);
    QString Title(int column) const;

    // DatasetObserver
    void RowsChanged() override;
    void CursorMoved() override;

Q_SIGNALS:
    void CurrentRowChanged(int row);

private:
    int Column(int section) const;  // dataset column of a grid column, -1 when absent
    int CurrentRow() const;

    ResultsDataset& dataset_;
    QStringList titles_;
    int rows_ = 0;
    int indicated_ = -1;  // the row whose indicator is drawn
};

}  // namespace driftsort
