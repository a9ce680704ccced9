/*
 * A filter on qApp sees activations before their widgets do and passes them to noteActivated,
 * which reorders the list that windows() reads.
 */
#include "app/WindowOrder.h"

#include <QApplication>
#include <QEvent>

WindowOrder::WindowOrder(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

WindowOrder::~WindowOrder()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

QList<QWidget*> WindowOrder::windows() const
{
    QList<QWidget*> result;
    for (const QPointer<QWidget>& window : order_) {
        if (window)
            result.append(window.data());
    }
    return result;
}

void WindowOrder::noteActivated(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return;
    // Removing the old entry first prevents duplicates: with A, B, C, activating C gives C, A, B.
    order_.removeIf([window](const QPointer<QWidget>& entry) { return !entry || entry.data() == window; });
    order_.prepend(window);
}

bool WindowOrder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType())
        noteActivated(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}
