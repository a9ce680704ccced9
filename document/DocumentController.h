#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class Document;

// The ordered list of open documents, in the order they were added. A hidden
// document without a window counts. One per process, never destroyed; main
// thread only.
class DocumentController {
public:
    using DocumentFactory = std::function<std::shared_ptr<Document>()>;
    // Whether two paths name the same file (the core's same-file test).
    using SameFileTest = std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>;
    using DocumentFilter = std::function<bool(const Document&)>;

    static DocumentController& shared();

    DocumentController() = default;
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
    // Adds at the end; a document already listed is not added twice.
    void addDocument(std::shared_ptr<Document> document);
    // Removes it from the list (it lives on while others hold it).
    void removeDocument(const Document* document);
    bool contains(const Document* document) const;

    // How untitled documents are made (the application registers its document type).
    void setDocumentFactory(DocumentFactory factory) { factory_ = std::move(factory); }
    // A new document from the factory, added to documents() without windows; with
    // display also makeWindowControllers() and showWindows(). Null without a factory.
    std::shared_ptr<Document> openUntitledDocumentAndDisplay(bool display);

    // The first document, in list order, whose file is the given one: first by
    // equal paths after weakly_canonical (byte for byte), then by the same-file
    // test. Untitled documents and those the filter refuses are skipped.
    std::shared_ptr<Document> documentForPath(const std::filesystem::path& path, const SameFileTest& sameFile,
                                              const DocumentFilter& filter = {}) const;

    // The lowest untitled number no listed document uses (1 gives "Untitled").
    int nextUntitledNumber() const;

    // Recently opened or saved files, most recent first, without repeats, at most
    // maximumRecentDocumentCount. Kept in memory only.
    static constexpr int maximumRecentDocumentCount = 10;
    void noteNewRecentDocumentURL(const std::filesystem::path& path);
    const std::vector<std::filesystem::path>& recentDocumentURLs() const { return recentPaths_; }
    void clearRecentDocuments() { recentPaths_.clear(); }

private:
    std::vector<std::shared_ptr<Document>> documents_;
    std::vector<std::filesystem::path> recentPaths_;
    DocumentFactory factory_;
};
