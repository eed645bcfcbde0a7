#include "ui/qt/DBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "store/ResultsDataset.h"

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
        const auto b = Button(i);
        auto* button = new QToolButton(this);
        button->setObjectName(names[i]);
        button->setIcon(Glyph(b, palette().color(QPalette::ButtonText)));
        button->setIconSize(QSize(12, 10));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
    if (!dataset_.IsOpen()) return;
    switch (b) {
    case First: dataset_.First(); break;
    case Prior: dataset_.Prior(); break;
    case Next: dataset_.Next(); break;
    case Last: dataset_.Last(); break;
    }
    UpdateButtons();
}

void DBNavigator::UpdateButtons()
{
    const bool open = dataset_.IsOpen() && dataset_.RecordCount() > 0;
    const int row = open ? dataset_.RecNo() : -1;
    const bool up = open && row > 0;
    const bool down = open && row < dataset_.RecordCount() - 1;
    buttons_[First]->setEnabled(up);
    buttons_[Prior]->setEnabled(up);
    buttons_[Next]->setEnabled(down);
    buttons_[Last]->setEnabled(down);
}

}  // namespace driftsort
