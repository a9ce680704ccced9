/*
 * Builds drag payloads from file URLs and checks which path is picked from them, then sends the
 * same payloads to widgets as drag and drop events. The helper for one gesture installs a handler,
 * sends the enter event and the drop, and only then runs the event loop, because the views queue
 * the handler call instead of making it during the drop. Its result separates what was known at
 * the drop from what arrived later. The payload has to stay alive while the events are sent, since
 * Qt's drag events keep only a pointer to it.
 */
#include "ViewHarness.h"
#include "editor_view/FileDrop.h"
#include "editor_view/HexFileDropView.h"
#include "support/TempDir.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Encodes byte by byte, so a name byte 0xFF becomes %FF and the URL text is pure ASCII, which
// fromLatin1 carries without loss. The slash is excluded from encoding so that the path separators
// survive.
QUrl fileUrl(const fs::path& p)
{
    // Percent-encode the raw bytes, as a file manager does for any name.
    return QUrl(QStringLiteral("file://") + QString::fromLatin1(QByteArray(p.c_str()).toPercentEncoding("/")));
}

// The caller owns the result and must keep it until the events that point to it have been handled.
std::unique_ptr<QMimeData> mimeWith(const QList<QUrl>& urls)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

TEST(FileDrop, ChoosesTheFirstFileThatIsNotAFolder)
{
    TempDir dir;
    const fs::path file = dir.write("a.bin", std::string("x"));
    const fs::path second = dir.write("b.bin", std::string("y"));
    const fs::path folder = dir.file("folder");
    fs::create_directory(folder);
    const fs::path linkToFolder = dir.file("link");
    // The choice has to look through the link: its target is a folder, so the link is passed over
    // like the folder itself.
    fs::create_directory_symlink(folder, linkToFolder);
    // Never created on disk. The table still expects this path back, so choosing a file must not
    // depend on its existence.
    const fs::path missing = dir.file("missing.bin");
    // 0xFF and 0xFE cannot occur in UTF-8, so the name comes back intact only if it is handled as
    // bytes and not as decoded text.
    const fs::path oddName = dir.write(std::string("\xFF\xFE name.bin"), std::string("z"));

    struct Case {
        const char* name;
        QList<QUrl> urls;
        // Empty when the list holds nothing that can be handed over.
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"one file", {fileUrl(file)}, file},
        {"several files: the first", {fileUrl(second), fileUrl(file)}, second},
        {"folder without a slash", {fileUrl(folder)}, std::nullopt},
        {"folder with a slash", {QUrl(fileUrl(folder).toString() + "/")}, std::nullopt},
        {"link to a folder", {fileUrl(linkToFolder)}, std::nullopt},
        {"folder first, then a file", {fileUrl(folder), fileUrl(file)}, file},
        {"not a local file", {QUrl(QStringLiteral("https://example.invalid/a.bin")), fileUrl(file)}, file},
        {"a missing file is chosen", {fileUrl(missing)}, missing},
        {"name bytes that are not UTF-8", {fileUrl(oddName)}, oddName},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mime = mimeWith(c.urls);
        EXPECT_EQ(firstDroppedFile(mime.get()), c.expected);
    }
    QMimeData text;
    // Text that looks like a path is not a URL list, so it must not be taken for a dropped file.
    text.setText(QStringLiteral("/etc/passwd"));
    EXPECT_EQ(firstDroppedFile(&text), std::nullopt);
    EXPECT_EQ(firstDroppedFile(nullptr), std::nullopt);
    fs::remove(oddName); // QTemporaryDir cannot name it
}

// The defaults describe a refused drag. callsDuringDrop is counted before the event loop runs,
// handled is complete only after it.
struct DropOutcome {
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    int callsDuringDrop = 0;
    std::vector<fs::path> handled;
};

// Sends the drop even when the enter event was refused, so a refusal by the drop code is checked
// separately from one by the enter code.
DropOutcome dragAndDrop(QWidget* target, const QList<QUrl>& urls, bool withHandler,
                        const std::function<void(FileDropHandler)>& install,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    DropOutcome outcome;
    install(withHandler ? FileDropHandler([&outcome](const fs::path& p) { outcome.handled.push_back(p); })
                        : FileDropHandler());
    const auto mime = mimeWith(urls);
    QDragEnterEvent enter(QPoint(20, 20), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.enterAction = enter.dropAction();
    QDropEvent drop(QPointF(20, 20), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    outcome.dropAccepted = drop.isAccepted();
    // Must be read before processEvents, or a queued call could not be told from an immediate one.
    outcome.callsDuringDrop = int(outcome.handled.size());
    QApplication::processEvents();
    // The installed handler refers to the local outcome, so it is taken out before this function
    // returns.
    install({});
    return outcome;
}

TEST(FileDrop, BothViewsHandTheFileOverAfterTheDrop)
{
    TempDir dir;
    const fs::path file = dir.write("a.bin", std::string("x"));
    const fs::path folder = dir.file("folder");
    fs::create_directory(folder);

    ViewHarness h;
    HexFileDropView dropView;
    dropView.resize(200, 200);
    struct Target {
        const char* name;
        QWidget* widget;
        std::function<void(FileDropHandler)> install;
    };
    // Events for the editor go to its viewport, where a Qt scroll area receives them, while the
    // handler is set on the view itself.
    const Target targets[] = {
        {"drop view", &dropView, [&](FileDropHandler f) { dropView.setFileDropHandler(std::move(f)); }},
        {"editor view", h.view->viewport(), [&](FileDropHandler f) { h.view->setFileDropHandler(std::move(f)); }},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        auto o = dragAndDrop(t.widget, {fileUrl(file)}, true, t.install);
        EXPECT_TRUE(o.enterAccepted);
        EXPECT_EQ(o.enterAction, Qt::CopyAction);
        EXPECT_TRUE(o.dropAccepted);
        EXPECT_EQ(o.callsDuringDrop, 0); // queued: it may open modal alerts
        EXPECT_EQ(o.handled, std::vector<fs::path>{file});

        o = dragAndDrop(t.widget, {fileUrl(folder)}, true, t.install);
        EXPECT_FALSE(o.enterAccepted);
        EXPECT_FALSE(o.dropAccepted);
        EXPECT_TRUE(o.handled.empty());

        // Without a handler the drop is still accepted, and the empty function must not be called.
        o = dragAndDrop(t.widget, {fileUrl(file)}, false, t.install);
        EXPECT_TRUE(o.dropAccepted);

        // A source that offers no copy gets no copy cursor.
        o = dragAndDrop(t.widget, {fileUrl(file)}, true, t.install, Qt::MoveAction);
        EXPECT_FALSE(o.enterAccepted);
    }

    // A busy window still gets the file; its handler decides.
    h.view->setEditingEnabled(false);
    const auto o = dragAndDrop(h.view->viewport(), {fileUrl(file)}, true,
                               [&](FileDropHandler f) { h.view->setFileDropHandler(std::move(f)); });
    EXPECT_EQ(o.handled, std::vector<fs::path>{file});

    // Turning drops off on the view or on its viewport (window closing) refuses them.
    for (QWidget* off : {static_cast<QWidget*>(h.view), h.view->viewport()}) {
        // Runs through four pairs: either widget turned off, with the events sent to either one.
        // Each pair has to refuse both the enter event and the drop.
        off->setAcceptDrops(false);
        for (QWidget* target : {static_cast<QWidget*>(h.view), h.view->viewport()}) {
            const auto refused = dragAndDrop(target, {fileUrl(file)}, true,
                                             [&](FileDropHandler f) { h.view->setFileDropHandler(std::move(f)); });
            EXPECT_FALSE(refused.enterAccepted);
            EXPECT_FALSE(refused.dropAccepted);
            EXPECT_TRUE(refused.handled.empty());
        }
        // Restored so that the next pass has only one of the two widgets turned off.
        off->setAcceptDrops(true);
    }
}

TEST(FileDrop, QueuedHandlerDoesNotOutliveItsView)
{
    TempDir dir;
    const fs::path file = dir.write("a.bin", std::string("x"));
    int calls = 0;
    {
        // The inner scope destroys the view after the drop has queued its call but before the
        // event loop runs. The pending call has to vanish with the view, so the count stays 0.
        HexFileDropView dropView;
        dropView.setFileDropHandler([&](const fs::path&) { ++calls; });
        const auto mime = mimeWith({fileUrl(file)});
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dropView, &drop);
    }
    QApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
