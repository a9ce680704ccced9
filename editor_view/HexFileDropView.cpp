/*
 * Gives drag enter and drag move the same answer, and passes a drop on together with the widget
 * itself and the handler stored in it.
 */
#include "editor_view/HexFileDropView.h"

#include "base/MainThread.h"

#include <QDragEnterEvent>
#include <QDropEvent>

HexFileDropView::HexFileDropView(QWidget* parent) : QWidget(parent)
{
    assertMainThread();
    // Without this Qt would deliver no drag or drop events to the widget.
    setAcceptDrops(true);
}

void HexFileDropView::dragEnterEvent(QDragEnterEvent* event)
{
    answerFileDrag(event);
}

void HexFileDropView::dragMoveEvent(QDragMoveEvent* event)
{
    answerFileDrag(event);
}

void HexFileDropView::dropEvent(QDropEvent* event)
{
    performFileDrop(event, this, fileDropHandler_);
}
