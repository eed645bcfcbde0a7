#include "ui/qt/ResultsWindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "store/ResultsDataset.h"
#include "ui/GridColumns.h"
#include "ui/TForm1.h"
#include "ui/qt/DBNavigator.h"
#include "ui/qt/ResultsModel.h"

namespace driftsort {

namespace {

// A failing row stays red when it is the selected one: the colour of the
// row replaces the selection's text colour, as the red font does in a
// Windows grid.
class RowColourDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
    }
};

// "MS Sans Serif" is on no Linux station; these draw closest to it, and
// fontconfig supplies the Chinese glyphs from whatever covers them.
QFont FormFont()
{
    QFont::insertSubstitutions(ResultsWindow::FontFamily, {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial",
                                                           "Nimbus Sans", "Nimbus Sans L", "DejaVu Sans"});
    QFont font(ResultsWindow::FontFamily);
    font.setPointSize(ResultsWindow::FontPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

ResultsWindow::ResultsWindow(ResultsDataset& dataset, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dataset_(dataset)
{
    setObjectName("TForm1");
    setWindowTitle(QString::fromUtf8(TForm1::Caption));
    setFixedSize(TForm1::ClientWidth, TForm1::ClientHeight);
    setFont(FormFont());

    model_ = new ResultsModel(dataset_, this);

    menu_ = new QMenu(this);
    menu_->setObjectName("pm1");
    show1_ = menu_->addAction(QString::fromUtf8("显        示"));
    show1_->setObjectName("Show1");
    n1_ = menu_->addAction(QString::fromUtf8("退出系统"));
    n1_->setObjectName("N1");
    connect(show1_, &QAction::triggered, this, &ResultsWindow::Show1Clicked);
    connect(n1_, &QAction::triggered, this, &ResultsWindow::N1Clicked);

    connect(model_, &ResultsModel::CurrentRowChanged, this, &ResultsWindow::FollowCursor);
    behind_ = true;
}

ResultsWindow::~ResultsWindow() = default;

void ResultsWindow::Build()
{
    if (grid_) return;
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGrid1");
    grid_->setGeometry(8, 8, 601, 721);
    grid_->setModel(model_);
    grid_->setItemDelegate(new RowColourDelegate(grid_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(true);
    grid_->setWordWrap(false);
    grid_->setCornerButtonEnabled(false);
    grid_->setShowGrid(true);

    const int rowHeight = qMax(17, grid_->fontMetrics().height() + 4);
    auto* titles = grid_->horizontalHeader();
    titles->setMinimumSectionSize(8);
    titles->setDefaultSectionSize(DefaultColumnWidth);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(false);
    titles->setFixedHeight(rowHeight + 2);
    auto* indicator = grid_->verticalHeader();
    indicator->setMinimumSectionSize(8);
    indicator->setDefaultSectionSize(rowHeight);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    indicator->setHighlightSections(false);
    indicator->setSectionsClickable(false);
    indicator->setFixedWidth(12);
    for (int i = 0; i < int(GridColumns.size()); ++i)
        if (GridColumns[i].width > 0) grid_->setColumnWidth(i, GridColumns[i].width);
    grid_->installEventFilter(this);

    navigator_ = new DBNavigator(dataset_, this);
    navigator_->setGeometry(8, 731, 600, 18);

    for (const auto& [column, width] : widths_)
        grid_->setColumnWidth(column, width);
    widths_.clear();
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!following_ && current.isValid() && dataset_.IsOpen()) dataset_.MoveTo(current.row());
    });
    behind_ = true;
    FollowCursor(model_->IndicatedRow());
}

// Making the grid changes nothing the window shows.
QTableView* ResultsWindow::DBGrid1() const
{
    const_cast<ResultsWindow*>(this)->Build();
    return grid_;
}

DBNavigator* ResultsWindow::DBNavigator1() const
{
    const_cast<ResultsWindow*>(this)->Build();
    return navigator_;
}

void ResultsWindow::setVisible(bool visible)
{
    if (visible) Build();
    QWidget::setVisible(visible);
}

// A hidden grid is not laid out, scrolled or selected for each move of a
// batch (its layout would measure every header section each time); it is
// brought to the dataset's state once, when the window is shown.
void ResultsWindow::FollowCursor(int row)
{
    if (!grid_ || !isVisible()) {
        behind_ = true;
        return;
    }
    behind_ = false;
    following_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        const QModelIndex index =
            model_->index(row, grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0);
        grid_->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        grid_->scrollTo(index);
    }
    following_ = false;
    navigator_->UpdateButtons();
}

// Centred once, like a form placed at the screen's centre; later shows keep
// the place the user moved it to. Never above the top of the screen, so that
// the title bar stays in reach on a small one.
void ResultsWindow::ShowWindow()
{
    if (!placed_) {
        if (auto* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(qMax(area.left(), area.left() + (area.width() - width()) / 2),
                 qMax(area.top(), area.top() + (area.height() - height()) / 2));
        }
        placed_ = true;
    }
    show();
    raise();
}

void ResultsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->SetShown(true);  // follows the cursor when the rows or the cursor changed
    if (behind_) FollowCursor(model_->IndicatedRow());
}

void ResultsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    model_->SetShown(false);
}

void ResultsWindow::HideWindow() { hide(); }
bool ResultsWindow::IsWindowVisible() const { return isVisible(); }

void ResultsWindow::SetForeground()
{
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void ResultsWindow::SetColumnTitle(int column, const std::string& title)
{
    model_->SetTitle(column, QString::fromStdString(title));
}

void ResultsWindow::SetColumnWidth(int column, int width)
{
    if (grid_)
        grid_->setColumnWidth(column, width);
    else
        widths_.emplace_back(column, width);
}

void ResultsWindow::PopupMenuAtCursor() { menu_->popup(QCursor::pos()); }

bool ResultsWindow::ConfirmDelete()
{
    QMessageBox box(QMessageBox::Question, "Confirm", DeleteQuestion, QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName("ConfirmDelete");
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void ResultsWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Q_EMIT CloseRequested();
}

bool ResultsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (grid_ && watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
            Q_EMIT DeleteRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace driftsort
