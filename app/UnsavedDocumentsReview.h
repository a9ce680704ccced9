#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class Document;

// The review of unsaved documents before quitting: each edited document in
// turn comes forward and is asked about ("Save", "Don't Save", "Cancel").
// Saves are asynchronous; the review goes on only once a save has succeeded,
// and a failed or cancelled save ends it unreviewed. Main thread only.
class UnsavedDocumentsReview : public QObject {
    Q_OBJECT
public:
    // Edited documents, by the edited-state model; a document still being read
    // for its window is never edited.
    static bool hasEditedDocuments();
    static bool needsReview(const Document& document);

    // Starts the review; done(didReviewAll) runs once, on the main thread.
    void start(std::function<void(bool didReviewAll)> done);
    bool isRunning() const { return running_; }

private:
    void reviewNext();
    void finish(bool didReviewAll);

    std::vector<std::weak_ptr<Document>> documents_;
    std::size_t next_ = 0;
    std::function<void(bool)> done_;
    bool running_ = false;
};
