/*
 * Gives the painted cells an accessibility interface and a cheap test for whether they need
 * repainting. A factory, installed once, serves screen readers a CellAccessible that reads
 * stateName() and stateDescription() afresh each time. Every paint and every repaintCell() go
 * through announceState(), which saves a fingerprint of what is painted and raises events only for
 * texts that changed. refreshIfChanged() compares the current fingerprint with the saved one.
 */
#include "ui/cells/containercell.h"

#include "model/analysis.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {
// The cells paint their text themselves; this interface gives that text to
// screen readers, read fresh from the cell each time it is asked.
class CellAccessible : public QAccessibleWidget {
public:
    explicit CellAccessible(TContainerCell *cell) : QAccessibleWidget(cell, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        const auto *cell = static_cast<const TContainerCell *>(widget());
        switch (t) {
        case QAccessible::Name:
            return cell->stateName();
        case QAccessible::Description:
            return cell->stateDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *cellFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TContainerCell") && object && object->isWidgetType())
        if (auto *cell = qobject_cast<TContainerCell *>(object))
            return new CellAccessible(cell);
    return nullptr;
}
} // namespace

TContainerCell::TContainerCell(QWidget *parent) : QWidget(parent)
{
    // The static initializer runs once per process, so only the first cell constructed installs
    // the factory.
    static const bool installed = [] {
        QAccessible::installFactory(cellFactory);
        return true;
    }();
    (void)installed;
}

void TContainerCell::repaintCell()
{
    update();
    announceState();
}

QString TContainerCell::paintedState() const
{
    // Without the 0x1F separators, name "AB" with description "C" would give the same key as "A"
    // with "BC". The colour is added as "r,g,b" only when there is an analysis, and a final '*' or
    // '-' records the blink phase.
    QString key = stateName() + QChar(0x1F) + stateDescription() + QChar(0x1F);
    if (analysis)
        key += QStringLiteral("%1,%2,%3").arg(analysis->curColor.r).arg(analysis->curColor.g).arg(analysis->curColor.b);
    key += sparkling && sparklingStatus ? QLatin1Char('*') : QLatin1Char('-');
    return key;
}

void TContainerCell::refreshIfChanged()
{
    // An unchanged cell costs only the building of its key.
    if (paintedState() != paintedState_)
        repaintCell();
}

void TContainerCell::announceState()
{
    // Both the painting and every requested repaint come here.
    paintedState_ = paintedState();
    const QString name = stateName();
    const QString description = stateDescription();
    const bool nameChanged = name != announcedName_;
    const bool descriptionChanged = description != announcedDescription_;
    announcedName_ = name;
    announcedDescription_ = description;
    // The remembered texts are updated even while no assistive technology is active, so one that
    // starts later is told only of changes made after that.
    if (!QAccessible::isActive())
        return;
    if (nameChanged) {
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
    if (descriptionChanged) {
        QAccessibleEvent e(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&e);
    }
}

void TContainerCell::mousePressEvent(QMouseEvent *event)
{
    // A left press is consumed and reported with the cell itself; other buttons go on to QWidget.
    if (event->button() == Qt::LeftButton) {
        emit clicked(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
