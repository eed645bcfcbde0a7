/*
 * Lets the shared window tests operate and inspect the Qt results window without knowing Qt,
 * answering from real widgets, their model or pictures of them. Mouse, key and tray input is made
 * up here and handed straight to the objects, so no real pointer or tray is needed. Questions
 * about drawn ink read two images that Redraw takes together and that stay until the next Redraw,
 * so a test must redraw after a change. A Delete press runs beside a timer that answers the
 * message box, which would otherwise hold up the call.
 */
#include "QtWindowDriver.h"

#include <QImage>
#include <QPointer>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "ui/TForm1.h"
#include "ui/qt/DBNavigator.h"
#include "ui/qt/FormConnections.h"
#include "ui/qt/QtTrayIcon.h"

namespace driftsort::test {

namespace {

Place PlaceOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The switch names the four buttons without a default; the return after it only serves a value
// outside the enumeration.
DBNavigator::Button QtButton(NavigatorButton b)
{
    switch (b) {
    case NavigatorButton::First: return DBNavigator::First;
    case NavigatorButton::Prior: return DBNavigator::Prior;
    case NavigatorButton::Next: return DBNavigator::Next;
    case NavigatorButton::Last: return DBNavigator::Last;
    }
    return DBNavigator::First;
}

// The tolerance takes in shades near pure red, as on the blended edges of letters: (220,60,60)
// counts, (255,128,128) does not.
bool Red(const QColor& c) { return c.red() >= 200 && c.green() <= 70 && c.blue() <= 70; }

// Where the pixels unlike the rectangle's own background lie, a few pixels in from its edges.
InkMargins Margins(const QImage& image, const QRect& r)
{
    // Staying three pixels inside keeps a grid line or border from being taken for the background
    // or for ink.
    const int inset = 3;
    // A rectangle that is partly outside the picture has no full set of pixels to read, so it gets
    // the default margins.
    if (!image.rect().contains(r)) return {};
    const QRgb background = image.pixel(r.left() + inset, r.top() + inset);
    int first = -1, last = -1;
    // Goes column by column and leaves a column at its first differing pixel, since only the
    // outermost columns with ink matter. With r from 100 to 199 and ink from 120 to 180 the result
    // is {20, 19}.
    for (int x = r.left() + inset; x <= r.right() - inset; ++x)
        for (int y = r.top() + inset; y <= r.bottom() - inset; ++y)
            if (image.pixel(x, y) != background) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    if (first < 0) return {};
    return {first - r.left(), r.right() - last};
}

// Presses answer in the next message box, as a user would, and keeps what
// the box showed; meanwhile runs while the box is open, before the answer.
// Stops looking when it goes or after two seconds.
class MessageBoxAnswerer {
public:
    // Must be built before the action that opens the box: a modal box keeps its caller waiting in
    // an event loop of its own, and this timer still fires in that loop.
    MessageBoxAnswerer(QMessageBox::StandardButton answer, std::function<void()> meanwhile)
        : answer_(answer), meanwhile_(std::move(meanwhile))
    {
        clock_.start();
        timer_.setInterval(10);
        // The callback holds this, so the object has to stay where it was built; the connection
        // ends with timer_, which is a member.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

    // Keeps its initial values when no box turned up.
    DeleteQuestion seen;

private:
    void Look()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.shown = true;
            seen.title = box->windowTitle().toStdString();
            seen.text = box->text().toStdString();
            seen.okAndCancel = box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel);
            // Stopped before meanwhile runs: if that handles events, another tick would enter Look
            // again and answer the box too early.
            timer_.stop();
            if (meanwhile_) meanwhile_();
            // A box without the wanted button is rejected, so that its event loop ends and the
            // test goes on.
            if (auto* button = box->button(answer_))
                button->click();
            else
                box->reject();
        } else if (clock_.elapsed() > 2000) {
            timer_.stop();
        }
    }

    QMessageBox::StandardButton answer_;
    std::function<void()> meanwhile_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// The window-contract suite's driver for the Qt window: real widgets on the
// offscreen platform.
class QtWindowDriver final : public WindowDriver {
public:
    QtWindowDriver(ResultsDataset& dataset, AppControl& app, Log& log)
        : window_(dataset), form_(dataset, window_, tray_, app, log)
    {
        // The sender is the application, which outlives this driver, so the connection is kept for
        // the destructor to cut.
        lastWindowClosedConnection_ =
            QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { ++lastWindowClosed_; });
    }

    ~QtWindowDriver() override
    {
        // Cut before the windows are hidden, so that no late signal reaches a driver that is being
        // taken apart.
        QObject::disconnect(lastWindowClosedConnection_);
        window_.hide();
        window_.pm1()->hide();
    }

    void Settle() override
    {
        // Handling one event can post others, such as a layout or a repaint; the further passes
        // pick those up.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    std::string Title() override { return window_.windowTitle().toStdString(); }
    bool Visible() override { return window_.isVisible(); }
    // A hidden window still counts as alive. What counts against it is a destroyed object, an
    // attribute that would delete it on close, or Qt having announced that the last window closed,
    // which by default ends the application.
    bool Alive() override
    {
        return !alive_.isNull() && !window_.testAttribute(Qt::WA_DeleteOnClose) && lastWindowClosed_ == 0;
    }

    Place ClientSize() override { return {0, 0, window_.width(), window_.height()}; }
    Place Frame() override { return PlaceOf(window_.frameGeometry()); }
    // Joins the corner of the frame with the size of the client area. A frame of 608 by 430 at
    // (100,80) around a client area of 600 by 400 gives {100, 80, 600, 400}.
    Place CentredPart() override
    {
        const QRect frame = window_.frameGeometry();
        return {frame.x(), frame.y(), window_.width(), window_.height()};
    }

    Place WorkArea() override { return PlaceOf(QGuiApplication::primaryScreen()->availableGeometry()); }
    // For a top-level window move places the corner of the frame, not of the client area, which
    // matches what Frame reports.
    void MoveFrameTo(int x, int y) override { window_.move(x, y); }
    bool FixedSize() override
    {
        return window_.minimumSize() == window_.size() && window_.maximumSize() == window_.size();
    }

    bool HasMinimiseOrMaximise() override
    {
        return window_.windowFlags().testFlag(Qt::WindowMinimizeButtonHint) ||
               window_.windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
    }

    bool OnTop() override { return window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    // A utility window has no task-bar entry.
    bool InTaskBar() override { return window_.windowType() != Qt::Tool; }
    // The first two values are the font as requested for the window; the last is the size of the
    // font Qt really found for the grid.
    FontSeen Font() override
    {
        return {window_.font().family().toStdString(), window_.font().pointSize(),
                QFontInfo(window_.DBGrid1()->font()).pointSizeF()};
    }

    // A widget's geometry is relative to its parent, so it is a place in this window only when the
    // window is the parent; otherwise the place is left empty.
    Place GridPlace() override
    {
        QWidget* grid = window_.DBGrid1();
        return grid->parentWidget() == &window_ ? PlaceOf(grid->geometry()) : Place{};
    }

    Place NavigatorPlace() override
    {
        QWidget* navigator = window_.DBNavigator1();
        return navigator->parentWidget() == &window_ ? PlaceOf(navigator->geometry()) : Place{};
    }

    std::string NavigatorButtonName(NavigatorButton b) override
    {
        return window_.DBNavigator1()->ButtonAt(QtButton(b))->objectName().toStdString();
    }

    Place NavigatorButtonPlace(NavigatorButton b) override
    {
        return PlaceOf(window_.DBNavigator1()->ButtonAt(QtButton(b))->geometry());
    }

    // click() does nothing on a disabled button, just as a real click would.
    void Click(NavigatorButton b) override { window_.DBNavigator1()->ButtonAt(QtButton(b))->click(); }
    bool Enabled(NavigatorButton b) override { return window_.DBNavigator1()->ButtonAt(QtButton(b))->isEnabled(); }
    int ColumnCount() override { return window_.DBGrid1()->model()->columnCount(); }
    std::string ColumnTitle(int column) override
    {
        return window_.DBGrid1()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    }

    int ColumnWidth(int column) override { return window_.DBGrid1()->columnWidth(column); }
    // An alignment given by the model takes precedence over the header's default, as it does when
    // the header paints. The comparison is exact: horizontal centring alone does not pass.
    bool ColumnTitleCentred(int column) override
    {
        const QVariant own = window_.DBGrid1()->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
        const int alignment =
            own.isValid() ? own.toInt() : int(window_.DBGrid1()->horizontalHeader()->defaultAlignment());
        return alignment == int(Qt::AlignCenter);
    }

    void DragColumnWidth(int column, int width) override { window_.DBGrid1()->setColumnWidth(column, width); }
    // The rows the view shows: what the model told it, not what the dataset holds.
    int RowCount() override { return window_.DBGrid1()->verticalHeader()->count(); }
    std::string CellText(int row, int column) override
    {
        return window_.DBGrid1()->model()->index(row, column).data().toString().toStdString();
    }

    // A cell for which the model gives no alignment reads as 0 and so counts as not centred.
    bool CellCentred(int row, int column) override
    {
        return window_.DBGrid1()->model()->index(row, column).data(Qt::TextAlignmentRole).toInt() ==
               int(Qt::AlignCenter);
    }

    // The model's colour serves selected rows too: the grid's delegate draws the
    // selected text in it.
    std::optional<std::uint32_t> TextColour(int row, bool) override
    {
        auto* model = window_.DBGrid1()->model();
        std::optional<std::uint32_t> first;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QVariant brush = model->index(row, column).data(Qt::ForegroundRole);
            // The mask drops the alpha byte, so opaque red 0xFFFF0000 becomes 0xFF0000. No brush
            // gives nullopt, which is compared like a colour: a row with only some cells coloured
            // counts as disagreeing. The value returned for that is one above the largest colour,
            // so it can equal none.
            const std::optional<std::uint32_t> colour =
                brush.isValid() ? std::optional<std::uint32_t>(brush.value<QBrush>().color().rgb() & 0xFFFFFFu)
                                : std::nullopt;
            if (column == 0)
                first = colour;
            else if (colour != first)
                return 0x1000000u;  // cells of one row disagree: no colour a grid could draw
        }
        return first;
    }

    int RedPixels(int row, int column) override
    {
        if (grid_.isNull()) Redraw();
        QTableView* grid = window_.DBGrid1();
        // Clipped to the picture, so a cell scrolled out of view gives an empty rectangle and a
        // count of 0.
        const QRect cell = grid->visualRect(grid->model()->index(row, column)).intersected(grid_.rect());
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                red += Red(grid_.pixelColor(x, y));
        return red;
    }

    // The section's viewport position allows for sideways scrolling, so it fits the picture of the
    // header, whose x starts at the viewport's edge.
    InkMargins TitleInk(int column) override
    {
        if (header_.isNull()) Redraw();
        QHeaderView* header = window_.DBGrid1()->horizontalHeader();
        return Margins(
            header_, QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height()));
    }

    // Not clipped as in RedPixels: margins of a cut-off cell would mislead, so a cell partly out
    // of view gets the default ones.
    InkMargins CellInk(int row, int column) override
    {
        if (grid_.isNull()) Redraw();
        QTableView* grid = window_.DBGrid1();
        return Margins(grid_, grid->visualRect(grid->model()->index(row, column)));
    }

    void Redraw() override
    {
        // Pending changes must reach the widgets first, or the pictures would show the state
        // before them.
        Settle();
        grid_ = window_.DBGrid1()->viewport()->grab().toImage();
        header_ = window_.DBGrid1()->horizontalHeader()->viewport()->grab().toImage();
    }

    int CurrentRow() override { return window_.DBGrid1()->currentIndex().row(); }
    std::vector<int> SelectedRows() override
    {
        QTableView* grid = window_.DBGrid1();
        std::vector<int> rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->selectionModel()->isRowSelected(r, {})) rows.push_back(r);
        // A selected cell in a row that is not selected as a whole adds a single -1, so that a
        // partial selection cannot pass for a proper one. Row 2 selected whole and one cell of row
        // 5 give {2, -1}.
        for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
            if (!grid->selectionModel()->isRowSelected(i.row(), {})) {
                rows.push_back(-1);
                break;
            }
        return rows;
    }

    // The model marks a row by giving it text in the vertical header, so a non-empty text stands
    // for the indicator.
    std::optional<std::vector<int>> IndicatedRows() override
    {
        auto* model = window_.DBGrid1()->model();
        std::vector<int> rows;
        for (int r = 0; r < model->rowCount(); ++r)
            if (!model->headerData(r, Qt::Vertical).toString().isEmpty()) rows.push_back(r);
        return rows;
    }

    bool RowOnScreen(int row) override
    {
        QTableView* grid = window_.DBGrid1();
        // The first and the last column together span the row; a row cut off at the bottom or the
        // side is not on screen.
        const QRect r =
            grid->visualRect(grid->model()->index(row, 0)).united(grid->visualRect(grid->model()->index(row, 6)));
        return grid->viewport()->rect().contains(r);
    }

    void ClickRow(int row) override
    {
        QTableView* grid = window_.DBGrid1();
        const QRect cell = grid->visualRect(grid->model()->index(row, 3));
        const QPoint at = cell.center(), global = grid->viewport()->mapToGlobal(at);
        // An item view takes its mouse input through the viewport, so the events go there and not
        // to the grid. During the press the left button is held, at the release no button is;
        // sendEvent returns only when each has been handled.
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &release);
    }

    void TryToEdit(int row, int column) override
    {
        QTableView* grid = window_.DBGrid1();
        const QModelIndex index = grid->model()->index(row, column);
        // F2 acts on the current cell, so the cell is made current first. The attempts follow one
        // another without a check; the caller asks Editing afterwards whether an editor opened.
        grid->setCurrentIndex(index);
        grid->edit(index);
        Press(Qt::NoModifier, Qt::Key_F2);
        Press(Qt::NoModifier, Qt::Key_5);
        const QRect cell = grid->visualRect(index);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, cell.center(), grid->viewport()->mapToGlobal(cell.center()),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dbl);
    }

    // An open editor shows up either as a line edit somewhere below the grid or as the widget set
    // on the current cell.
    bool Editing() override
    {
        QTableView* grid = window_.DBGrid1();
        return !grid->findChildren<QLineEdit*>().isEmpty() || grid->indexWidget(grid->currentIndex()) != nullptr;
    }

    bool CellEditable(int row, int column) override
    {
        auto* model = window_.DBGrid1()->model();
        return model->flags(model->index(row, column)).testFlag(Qt::ItemIsEditable);
    }

    DeleteQuestion PressDelete(bool ctrl, bool shift, bool ok, const std::function<void()>& meanwhile) override
    {
        // Has to be running before the key is pressed: with a modal box open, Press does not
        // return until the box has been answered.
        MessageBoxAnswerer answerer(ok ? QMessageBox::Ok : QMessageBox::Cancel, meanwhile);
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (ctrl) modifiers |= Qt::ControlModifier;
        if (shift) modifiers |= Qt::ShiftModifier;
        Press(modifiers, Qt::Key_Delete);
        Settle();
        return answerer.seen;
    }

    // True means that the close was accepted, whichever way it was asked for.
    bool RequestClose(CloseRequest request) override
    {
        switch (request) {
        case CloseRequest::CloseBox: return window_.close();
        case CloseRequest::WindowSystem: {
            // A new event starts out accepted, so only a handler that ignores it makes this false.
            // Sent directly, it asks the question without the hiding that close() does after a
            // yes.
            QCloseEvent event;
            QApplication::sendEvent(&window_, &event);
            return event.isAccepted();
        }
        // Qt asks the window's form, as the session manager's question reaches it.
        case CloseRequest::SessionEnd: return form_.FormCloseQuery();
        }
        return true;
    }

    std::string TrayTip() override { return tray_.Icon().toolTip().toStdString(); }
    // Emits the icon's own signal in place of the platform, so the handlers run within this call.
    // Unknown stands for a mouse move, as it names no click.
    void Tray(TrayEvent event) override
    {
        switch (event) {
        case TrayEvent::LeftButton: Q_EMIT tray_.Icon().activated(QSystemTrayIcon::Trigger); break;
        case TrayEvent::DoubleClick: Q_EMIT tray_.Icon().activated(QSystemTrayIcon::DoubleClick); break;
        case TrayEvent::MiddleButton: Q_EMIT tray_.Icon().activated(QSystemTrayIcon::MiddleClick); break;
        case TrayEvent::MouseMove: Q_EMIT tray_.Icon().activated(QSystemTrayIcon::Unknown); break;
        }
    }

    TrayMenuSeen RightClickTray() override
    {
        Q_EMIT tray_.Icon().activated(QSystemTrayIcon::Context);
        Settle();
        TrayMenuSeen seen;
        QMenu* menu = window_.pm1();
        seen.opened = menu->isVisible();
        // Two pixels of slack let a menu that opens just beside the cursor count: for a menu whose
        // left edge is at 100, a cursor at x 98 passes and one at 97 does not.
        seen.atCursor = menu->geometry().adjusted(-2, -2, 2, 2).contains(QCursor::pos());
        seen.where = "menu at " + std::to_string(menu->geometry().x()) + "," + std::to_string(menu->geometry().y()) +
                     ", cursor at " + std::to_string(QCursor::pos().x()) + "," + std::to_string(QCursor::pos().y());
        // Hidden only after everything has been read, so that the next step of a test does not
        // start with an open menu.
        menu->hide();
        Settle();
        return seen;
    }

    bool MenuOpen() override { return window_.pm1()->isVisible(); }
    std::vector<std::pair<std::string, std::string>> MenuEntries() override
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const QAction* a : window_.pm1()->actions())
            entries.emplace_back(a->objectName().toStdString(), a->text().toStdString());
        return entries;
    }

    // Matches the object name, not the visible text. An unknown name triggers nothing, and neither
    // does a disabled entry.
    void Choose(const std::string& entry) override
    {
        for (QAction* a : window_.pm1()->actions())
            if (a->objectName().toStdString() == entry) a->trigger();
    }

    // Sent to the grid itself, so it arrives there whichever widget has the focus.
    void Press(Qt::KeyboardModifiers modifiers, Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(window_.DBGrid1(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(window_.DBGrid1(), &release);
    }

    ResultsWindow& Window() { return window_; }
    TForm1& Form() override { return form_; }
    ResultsView& View() override { return window_; }

private:
    // Members are built in this order and destroyed in reverse. The form needs the window and the
    // tray icon, and the connections need all three, so the connections go first at the end.
    ResultsWindow window_;
    QtTrayIcon tray_;
    TForm1 form_;
    FormConnections formConnections_{window_, tray_, form_};
    // Becomes null by itself when the window object is destroyed.
    QPointer<ResultsWindow> alive_{&window_};
    int lastWindowClosed_ = 0;
    QMetaObject::Connection lastWindowClosedConnection_;
    QImage grid_, header_;  // as drawn at the last Redraw
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver(ResultsDataset& dataset, AppControl& app, Log& log)
{
    return std::make_unique<QtWindowDriver>(dataset, app, log);
}

// The cast is unchecked, so the driver must be one that MakeWindowDriver above has made.
ResultsWindow& QtWindowOf(WindowDriver& driver) { return static_cast<QtWindowDriver&>(driver).Window(); }

}  // namespace driftsort::test
