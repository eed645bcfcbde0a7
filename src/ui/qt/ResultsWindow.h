#pragma once
#include <QMenu>
#include <QTableView>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/WindowPorts.h"

namespace driftsort {

class DBNavigator;
class ResultsDataset;
class ResultsModel;

// TForm1 as Qt draws it: the grid, the navigator and the tray menu. What the
// user asks of it leaves as signals; the window does not act on it itself.
class ResultsWindow final : public QWidget, public ResultsView {
    Q_OBJECT
public:
    static constexpr const char* FontFamily = "MS Sans Serif";
    static constexpr int FontPointSize = 8;
    static constexpr int DefaultColumnWidth = 64;
    static constexpr const char* DeleteQuestion = "Delete record?";

    explicit ResultsWindow(ResultsDataset& dataset, QWidget* parent = nullptr);
    ~ResultsWindow() override;

    // ResultsView
    void ShowWindow() override;
    void HideWindow() override;
    bool IsWindowVisible() const override;
    void SetForeground() override;
    std::string Caption() const override { return windowTitle().toStdString(); }
    void SetCaption(const std::string& caption) override { setWindowTitle(QString::fromStdString(caption)); }
    void SetColumnTitle(int column, const std::string& title) override;
    void SetColumnWidth(int column, int width) override;
    void PopupMenuAtCursor() override;
    bool ConfirmDelete() override;
    void setVisible(bool visible) override;

    // Made when first asked for or shown: a window that stays hidden measures no fonts.
    QTableView* DBGrid1() const;
    DBNavigator* DBNavigator1() const;
    QMenu* pm1() const { return menu_; }
    QAction* Show1() const { return show1_; }
    QAction* N1() const { return n1_; }
    ResultsModel* Model() const { return model_; }

Q_SIGNALS:
    // Every close request (title-bar button, Alt+F4, the window system's);
    // the window stays: what a close does is up to the receiver.
    void CloseRequested();
    void Show1Clicked();
    void N1Clicked();
    void DeleteRequested();  // Ctrl+Delete on the grid

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void FollowCursor(int row);

    ResultsDataset& dataset_;
    ResultsModel* model_;
    QTableView* grid_ = nullptr;
    DBNavigator* navigator_ = nullptr;
    std::vector<std::pair<int, int>> widths_;  // column, width: set before the grid was made
    QMenu* menu_;
    QAction* show1_;
    QAction* n1_;
    bool placed_ = false;
    bool following_ = false;
    bool behind_ = false;  // the cursor moved while the window was hidden
};

}  // namespace driftsort
