#pragma once

#include "search/SearchRequest.h"

#include <QObject>
#include <QPointer>

#include <optional>

class WindowContext;
class PanelWindow;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QTabBar;
class QWidget;

enum class PanelKind { find, replace };

// The Find or the Replace panel of one document window: a small non-modal
// window, kept above its document window, in which the user builds a search
// request and starts a search or a replacement in that window's document. It
// holds no search state of its own: every button reads the request from the
// controls, every opening refills them from the window's last request. Cancel
// and Escape only hide it; its close button closes it (closed() is emitted)
// and the window then forgets it. Main thread only.
//
// The panel window is a child of the document window, so a document window
// deleted first takes its panels with it; the controller then holds nothing.
class FindReplacePanelController final : public QObject {
    Q_OBJECT
public:
    // The owner is the document window behind the context; the panel stops
    // reaching it once the context's lifetime object is gone.
    FindReplacePanelController(PanelKind kind, WindowContext& owner);
    ~FindReplacePanelController() override;
    FindReplacePanelController(const FindReplacePanelController&) = delete;
    FindReplacePanelController& operator=(const FindReplacePanelController&) = delete;

    const PanelKind kind;

    // Shows the request in the controls.
    void apply(const SearchRequest& request);
    // Reads the controls: none when the search text is empty (text mode: as
    // typed; other modes: after trimming).
    std::optional<SearchRequest> buildRequest() const;
    SearchMode selectedMode() const;
    // The encoding row and the case check box show only in text mode.
    void refreshVisibility();
    // Centred over the owner's window, kept inside the visible part of its screen.
    void positionRelativeToOwner();
    // Places, shows, raises and activates the panel; the search field takes the focus.
    void showWindow();
    // The panel window; none once it is gone.
    QWidget* window() const;
    // Closes the panel window (emitting closed unless disconnected first).
    void close();

    // The controls, for the owner and for tests.
    QTabBar* tabView = nullptr;
    QComboBox* searchField = nullptr;
    QComboBox* replaceField = nullptr;
    QLabel* searchLabel = nullptr;
    QLabel* replaceLabel = nullptr;
    QGroupBox* optionsBox = nullptr;
    QGroupBox* directionBox = nullptr;
    QWidget* encodingRow = nullptr;
    QLabel* encodingLabel = nullptr;
    QComboBox* encodingPopup = nullptr;
    QCheckBox* caseSensitiveCheckbox = nullptr;
    QCheckBox* promptCheckbox = nullptr;
    QRadioButton* allRadio = nullptr;
    QRadioButton* forwardRadio = nullptr;
    QRadioButton* backwardRadio = nullptr;
    QPushButton* primaryButton = nullptr;
    QPushButton* secondaryButton = nullptr;
    QPushButton* cancelButton = nullptr;

Q_SIGNALS:
    // The panel window is closing through its close button (or close()).
    void closed(FindReplacePanelController* panel);
    // The buttons, each with the request read from the controls while the owner
    // lives. Find panel: OK finds (advancing when the owner's selection is not
    // empty), the secondary button searches all. Replace panel: OK replaces one,
    // the secondary button replaces all.
    void findRequested(const SearchRequest& request, bool advanceFromCurrentSelection);
    void searchAllRequested(const SearchRequest& request);
    void replaceRequested(const SearchRequest& request);
    void replaceAllRequested(const SearchRequest& request);

public Q_SLOTS:
    void handlePrimaryAction();
    void handleSecondaryAction();
    void handleCancel();
    void handleDirectionSelection();

private:
    QLayout* makeFormRow(QLabel* label, QComboBox* field);
    static void install(QBoxLayout* stack, QGroupBox* box);
    void buildUI();
    // The request, or none after the beep.
    std::optional<SearchRequest> requestOrBeep() const;

    QPointer<PanelWindow> window_;
    WindowContext* owner_;
    QPointer<QObject> ownerLifetime_;
    QButtonGroup* directionGroup_ = nullptr;
};
