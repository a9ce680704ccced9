/*
 * Holds the open documents in the order they were added and finds the one that stands for a path.
 * Documents from the factory join the list before their windows are made, and Document::close()
 * takes them out. Untitled numbers live in the documents and are read from the list on each
 * request. Recent paths are kept newest first.
 */
#include "document/DocumentController.h"

#include "base/MainThread.h"
#include "document/Document.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/CanonicalPath.h"

namespace fs = std::filesystem;

namespace {


} // namespace

DocumentController& DocumentController::shared()
{
    // Never destroyed: documents may still release reservations at exit.
    static auto* controller = new DocumentController;
    return *controller;
}

void DocumentController::addDocument(std::shared_ptr<Document> document)
{
    assertMainThread();
    // Refusing a second entry matters to removeDocument, which takes out only the first match.
    if (!document || contains(document.get()))
        return;
    documents_.push_back(std::move(document));
}

void DocumentController::removeDocument(const Document* document)
{
    assertMainThread();
    // Move it out first: its destruction must not run while the list is being changed.
    std::shared_ptr<Document> removed;
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() == document) {
            removed = std::move(*it);
            documents_.erase(it);
            break;
        }
    }
}

bool DocumentController::contains(const Document* document) const
{
    return std::any_of(documents_.begin(), documents_.end(),
                       [document](const std::shared_ptr<Document>& d) { return d.get() == document; });
}

std::shared_ptr<Document> DocumentController::openUntitledDocumentAndDisplay(bool display)
{
    assertMainThread();
    if (!factory_)
        return nullptr;
    std::shared_ptr<Document> document = factory_();
    if (!document)
        return nullptr;
    // Added before its windows exist, because nextUntitledNumber counts only listed documents and
    // a window title may take a number.
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

std::shared_ptr<Document> DocumentController::documentForPath(const fs::path& path, const SameFileTest& sameFile,
                                                              const DocumentFilter& filter) const
{
    assertMainThread();
    if (path.empty())
        return nullptr;
    // Untitled documents have no path to match; an empty filter accepts the rest.
    const auto considered = [&filter](const Document& d) { return !d.filePath().empty() && (!filter || filter(d)); };
    const fs::path wanted = canonicalFilePath(path);
    for (const auto& document : documents_)
        if (considered(*document) && canonicalFilePath(document->filePath()) == wanted)
            return document;
    if (!sameFile)
        return nullptr;
    // Tried only after every canonical path has failed, so a path match wins even over an earlier
    // document that sameFile would accept.
    for (const auto& document : documents_)
        if (considered(*document) && sameFile(path, document->filePath()))
            return document;
    return nullptr;
}

int DocumentController::nextUntitledNumber() const
{
    std::set<int> used;
    for (const auto& document : documents_)
        if (document->untitledNumber() > 0)
            used.insert(document->untitledNumber());
    // With 1 and 3 in use the answer is 2. Nothing is reserved here: the number counts as used
    // once a listed document stores it.
    int number = 1;
    while (used.count(number))
        ++number;
    return number;
}

void DocumentController::noteNewRecentDocumentURL(const fs::path& path)
{
    if (path.empty())
        return;
    // Removing the old entry first moves a known path to the front instead of listing it twice: a,
    // b, c with c noted again becomes c, a, b.
    std::erase(recentPaths_, path);
    recentPaths_.insert(recentPaths_.begin(), path);
    if (recentPaths_.size() > size_t(maximumRecentDocumentCount))
        recentPaths_.resize(size_t(maximumRecentDocumentCount));
}
