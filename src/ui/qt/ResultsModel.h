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

    // Whether the view is on screen. While it is not, changes of the rows and
    // moves of the cursor are kept here and the view is told nothing;
    // SetShown(true) tells it of them at once, in one reset.
    void SetShown(bool shown);
    int IndicatedRow() const { return indicated_; }

    // DatasetObserver
    void RowsChanged() override;
    void CursorMoved() override;
    void RowChanged(int row) override;

Q_SIGNALS:
    void CurrentRowChanged(int row);

private:
    int Column(int section) const;  // dataset column of a grid column, -1 when absent
    int CurrentRow() const;
    void FinishReset();

    ResultsDataset& dataset_;
    QStringList titles_;
    int rows_ = 0;
    int indicated_ = -1;  // the row whose indicator is drawn
    bool open_ = false;   // whether the rows the view was last told of came from an open dataset
    bool shown_ = false;
    bool behind_ = false;     // the view was not told of changes made while it was not shown
    bool resetting_ = false;  // a reset was begun when the dataset closed; its open ends it
};

}  // namespace driftsort
