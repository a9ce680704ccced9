#include "editor_view/FileDrop.h"

#include "platform/MainThread.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

std::optional<std::filesystem::path> firstDroppedFile(const QMimeData* mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mimeData->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Linux names are bytes: decode the percent-encoding ourselves instead of
        // toLocalFile(), which would damage names that are not valid UTF-8.
        const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
        if (encoded.isEmpty() || encoded.endsWith('/'))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(encoded);
        if (path.isEmpty() || path.contains('\0'))
            continue;
        // File managers send folders without a trailing slash, so ask the file
        // system. A path that cannot be examined is still chosen; opening it
        // reports why.
        struct stat status {};
        if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return std::filesystem::path(path.toStdString());
    }
    return std::nullopt;
}

void answerFileDrag(QDragMoveEvent* event)
{
    assertMainThread();
    if (firstDroppedFile(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void performFileDrop(QDropEvent* event, QObject* context, const FileDropHandler& handler)
{
    assertMainThread();
    const auto file = firstDroppedFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (handler)
        QTimer::singleShot(0, context, [h = handler, p = *file] { h(p); });
}
