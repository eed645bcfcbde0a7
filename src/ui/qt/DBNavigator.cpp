/*
 * Builds a row of four cursor buttons, forwards each click to the shared navigator logic and greys
 * out buttons by the state that logic reports. No cursor position is kept here: each refresh asks
 * the dataset again. Code that moves the cursor by another way must therefore call UpdateButtons
 * afterwards, as ResultsWindow::FollowCursor does.
 */
#include "ui/qt/DBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "store/ResultsDataset.h"
#include "ui/Navigator.h"

namespace driftsort {

namespace {

// The classic navigator glyphs, drawn rather than taken from a font so that
// they look the same whatever fonts the station has.
QIcon Glyph(DBNavigator::Button b, const QColor& colour)
{
    QPixmap pixmap(12, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const bool left = b == DBNavigator::First || b == DBNavigator::Prior;
    const bool bar = b == DBNavigator::First || b == DBNavigator::Last;
    QPolygon triangle;
    // The bar shifts the triangle one pixel away from it: Prior has its tip at x 3 and base at 8,
    // First at 4 and 9, leaving x 1 to 3 for the bar.
    if (left)
        triangle << QPoint(bar ? 4 : 3, 5) << QPoint(bar ? 9 : 8, 0) << QPoint(bar ? 9 : 8, 10);
    else
        triangle << QPoint(bar ? 7 : 8, 5) << QPoint(bar ? 2 : 3, 0) << QPoint(bar ? 2 : 3, 10);
    p.drawPolygon(triangle);
    if (bar) p.drawRect(left ? QRect(1, 0, 2, 10) : QRect(9, 0, 2, 10));
    p.end();
    return QIcon(pixmap);
}

}  // namespace

DBNavigator::DBNavigator(ResultsDataset& dataset, QWidget* parent) : QWidget(parent), dataset_(dataset)
{
    setObjectName("DBNavigator1");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const char* names[] = {"First", "Prior", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        // The index is at once the Button value and the slot in buttons_, so the names must keep
        // the order of the enum.
        const auto b = Button(i);
        auto* button = new QToolButton(this);
        button->setObjectName(names[i]);
        button->setIcon(Glyph(b, palette().color(QPalette::ButtonText)));
        button->setIconSize(QSize(12, 10));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Keyboard focus stays on the grid after a click, so Ctrl+Delete still reaches it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(b == Prior || b == Next);
        connect(button, &QToolButton::clicked, this, [this, b] { Click(b); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    UpdateButtons();
}

void DBNavigator::Click(Button b)
{
    // The cast goes by number, so both enums must list the buttons with equal values.
    NavigatorClick(dataset_, NavigatorButton(b));
    UpdateButtons();
}

void DBNavigator::UpdateButtons()
{
    const NavigatorState state = NavigatorButtons(dataset_);
    buttons_[First]->setEnabled(state.Enabled(NavigatorButton::First));
    buttons_[Prior]->setEnabled(state.Enabled(NavigatorButton::Prior));
    buttons_[Next]->setEnabled(state.Enabled(NavigatorButton::Next));
    buttons_[Last]->setEnabled(state.Enabled(NavigatorButton::Last));
}

}  // namespace driftsort
