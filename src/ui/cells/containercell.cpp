#include "ui/cells/containercell.h"

#include <QMouseEvent>

TContainerCell::TContainerCell(QWidget *parent) : QWidget(parent) {}

void TContainerCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
