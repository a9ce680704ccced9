#include "editor_view/FileDrop.h"

#include "base/MainThread.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

bool isFolderOnFileSystem(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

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
        std::filesystem::path file(path.toStdString());
        if (isFolderOnFileSystem(file))
            continue;
        return file;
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
