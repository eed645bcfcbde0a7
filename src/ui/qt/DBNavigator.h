#pragma once
#include <QToolButton>
#include <QWidget>
#include <array>

namespace driftsort {

class ResultsDataset;

// DBNavigator1: First, Prior, Next, Last on the results dataset, without
// hints. The grid follows the dataset's cursor, so the buttons only move it.
class DBNavigator final : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last };

    DBNavigator(ResultsDataset& dataset, QWidget* parent = nullptr);

    QToolButton* ButtonAt(Button b) const { return buttons_[b]; }
    // Enables the buttons that can move the cursor from where it is.
    void UpdateButtons();

private:
    void Click(Button b);

    ResultsDataset& dataset_;
    std::array<QToolButton*, 4> buttons_{};
};

}  // namespace driftsort
