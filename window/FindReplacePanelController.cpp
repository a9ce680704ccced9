/*
 * Builds one dialog that serves as either a find or a replace panel, and translates between its
 * controls and a SearchRequest. It does no searching itself: apply() fills the controls,
 * buildRequest() reads them back, and the button handlers send the result out as signals. The
 * widgets belong to the dialog, which belongs to the owner's window, so they can vanish before the
 * controller does; methods therefore test window_ before touching a control, and ownerLifetime_
 * before using owner_. Cancel hides the panel and keeps its contents, whereas closing it emits
 * closed(), whose receiver may delete the controller.
 */
#include "window/FindReplacePanelController.h"

#include "core/HexSelection.h"
#include "core/HexStorage.h"
#include "editor_view/HexEditorView.h"
#include "base/MainThread.h"
#include "interaction/Interaction.h"
#include "window/WindowContext.h"
#include "window/WindowWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

// The panel's window. Escape and Cancel reach reject(), which only hides it;
// the close button closes it, and only then is the controller told.
class PanelWindow final : public QDialog {
public:
    // CustomizeWindowHint turns off the default title bar buttons, so only the title and the close
    // button listed here remain.
    PanelWindow(FindReplacePanelController* owner, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
        , owner_(owner)
    {
    }

    // True only while closed() is being delivered. The controller's destructor reads it to choose
    // between deleting the window at once and deferring that.
    bool isHandlingClose() const { return handlingClose_; }

protected:
    // Does not call the base class, whose handler would go through reject(). The window is hidden
    // before the signal goes out, so receivers find it already off screen.
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        hide();
        handlingClose_ = true;
        // The controller may already be gone, in which case nobody is told. A receiver may also
        // delete it during this emit; the destructor then uses deleteLater(), so this window is
        // still alive for the assignment that follows.
        if (QPointer<FindReplacePanelController> owner = owner_.data())
            Q_EMIT owner->closed(owner);
        handlingClose_ = false;
    }

private:
    QPointer<FindReplacePanelController> owner_;
    bool handlingClose_ = false;
};

namespace {

// An editable combo box that is only a text field: no list, no completion,
// Return inserts nothing, and no length limit below the 4,194,305 characters
// every text field takes (a line edit cuts at 32,767 by default, silently).
QComboBox* makeTextField(QWidget* parent, const QString& name)
{
    auto* field = new QComboBox(parent);
    field->setObjectName(name);
    field->setEditable(true);
    field->setInsertPolicy(QComboBox::NoInsert);
    field->setCompleter(nullptr);
    field->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    field->setMinimumWidth(370);
    return field;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QString& name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

template <typename Widget>
Widget* named(Widget* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The lifetime object is stored beside the raw owner pointer because the pointer alone cannot show
// that the context has been destroyed. The window is a child of the owner's window, so Qt may
// delete it first.
FindReplacePanelController::FindReplacePanelController(PanelKind panelKind, WindowContext& owner)
    : kind(panelKind)
    , owner_(&owner)
    , ownerLifetime_(owner.lifetime())
{
    assertMainThread();
    window_ = new PanelWindow(this, owner.window());
    window_->setObjectName(kind == PanelKind::find ? QStringLiteral("findPanel") : QStringLiteral("replacePanel"));
    window_->setWindowTitle(kind == PanelKind::find ? QStringLiteral("Find") : QStringLiteral("Replace"));
    // The replace panel is 42 pixels taller, to make room for its second text row and the prompt
    // checkbox.
    window_->setFixedSize(540, kind == PanelKind::find ? 330 : 372);
    buildUI();
}

// If the owner's window was destroyed first, it took this window with it and window_ reads null,
// so nothing is deleted twice.
FindReplacePanelController::~FindReplacePanelController()
{
    if (!window_)
        return;
    // Never delete a widget inside its own close event.
    if (window_->isHandlingClose()) {
        window_->hide();
        window_->deleteLater();
    } else {
        delete window_.data();
    }
}

// Creates every control for both kinds of panel, so apply() and buildRequest() need no test of the
// kind before using one. Only the layout and some captions differ. Signals are connected after the
// first tab is set, and the closing refreshVisibility() call brings the rows into line with it.
void FindReplacePanelController::buildUI()
{
    QWidget* w = window_;
    const bool replacing = kind == PanelKind::replace;

    tabView = named(new QTabBar(w), QStringLiteral("tabView"));
    const QString tabTitles[] = {QStringLiteral("Text-string"), QStringLiteral("Hex-values"),
                                 QStringLiteral("Integer number"), QStringLiteral("Floating point number")};
    // Tab order is part of the contract: selectedMode() maps positions 1 to 3 to modes, and
    // apply() uses a mode's numeric value as a position. Reordering the titles means changing
    // both.
    for (int raw = 0; raw < 4; ++raw)
        tabView->setTabData(tabView->addTab(tabTitles[raw]), raw);
    tabView->setFixedHeight(36);
    tabView->setCurrentIndex(0);

    searchField = makeTextField(w, QStringLiteral("searchField"));
    replaceField = makeTextField(w, QStringLiteral("replaceField"));
    searchLabel = makeLabel(w, QStringLiteral("Search for:"), QStringLiteral("searchLabel"));
    replaceLabel = makeLabel(w, QStringLiteral("Replace with:"), QStringLiteral("replaceLabel"));
    optionsBox = named(new QGroupBox(QStringLiteral("Options"), w), QStringLiteral("optionsBox"));
    directionBox = named(new QGroupBox(QStringLiteral("Search direction"), w), QStringLiteral("directionBox"));
    // Encoding label and popup share one container, so refreshVisibility() can show or hide the
    // pair with a single call.
    encodingRow = named(new QWidget(optionsBox), QStringLiteral("encodingRow"));
    encodingLabel = makeLabel(encodingRow, QStringLiteral("Text encoding:"), QStringLiteral("encodingLabel"));
    encodingPopup = named(new QComboBox(encodingRow), QStringLiteral("encodingPopup"));
    // Item index = the encoding's raw value.
    encodingPopup->addItems({QStringLiteral("(Editor encoding)"), QStringLiteral("UTF-8"), QStringLiteral("ASCII"),
                             QStringLiteral("UTF-16 LE"), QStringLiteral("UTF-16 BE")});
    encodingPopup->setCurrentIndex(0);
    encodingPopup->setMinimumWidth(180);
    caseSensitiveCheckbox =
        named(new QCheckBox(QStringLiteral("Case sensitive"), optionsBox), QStringLiteral("caseSensitiveCheckbox"));
    promptCheckbox =
        named(new QCheckBox(QStringLiteral("Prompt on replace"), w), QStringLiteral("promptCheckbox"));
    allRadio = named(new QRadioButton(QStringLiteral("All"), directionBox), QStringLiteral("allRadio"));
    forwardRadio = named(new QRadioButton(QStringLiteral("Forward"), directionBox), QStringLiteral("forwardRadio"));
    backwardRadio = named(new QRadioButton(QStringLiteral("Backward"), directionBox), QStringLiteral("backwardRadio"));
    // The group belongs to the controller rather than to the window, unlike the radio buttons it
    // manages.
    directionGroup_ = new QButtonGroup(this);
    directionGroup_->setExclusive(true);
    for (QRadioButton* radio : {allRadio, forwardRadio, backwardRadio}) {
        directionGroup_->addButton(radio);
        // clicked fires only for user action, so the setChecked() calls here and in apply() do not
        // reach the handler.
        connect(radio, &QRadioButton::clicked, this, &FindReplacePanelController::handleDirectionSelection);
    }
    forwardRadio->setChecked(true);

    primaryButton = named(new QPushButton(QStringLiteral("OK"), w), QStringLiteral("primaryButton"));
    secondaryButton = named(new QPushButton(replacing ? QStringLiteral("Replace all") : QStringLiteral("Search all"), w),
                            QStringLiteral("secondaryButton"));
    cancelButton = named(new QPushButton(QStringLiteral("Cancel"), w), QStringLiteral("cancelButton"));
    // Return presses OK whichever button has the focus: a dialog's buttons are
    // otherwise each the default while focused.
    for (QPushButton* button : {primaryButton, secondaryButton, cancelButton}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(96);
    }
    primaryButton->setDefault(true);
    connect(primaryButton, &QPushButton::clicked, this, &FindReplacePanelController::handlePrimaryAction);
    connect(secondaryButton, &QPushButton::clicked, this, &FindReplacePanelController::handleSecondaryAction);
    connect(cancelButton, &QPushButton::clicked, this, &FindReplacePanelController::handleCancel);
    // Passing this as the context object drops the connection when the controller is destroyed, so
    // the lambda never runs on a dead controller.
    connect(tabView, &QTabBar::currentChanged, this, [this] { refreshVisibility(); });

    // Form: one row per field.
    auto* form = new QVBoxLayout;
    form->setSpacing(10);
    form->addLayout(makeFormRow(searchLabel, searchField));
    if (replacing) {
        form->addLayout(makeFormRow(replaceLabel, replaceField));
    } else {
        // Kept, filled and read, but never shown: a child in no layout would show at (0, 0).
        replaceLabel->hide();
        replaceField->hide();
        promptCheckbox->hide();
    }

    // Giving the widget to the constructor installs the layout on it at once; the option and
    // direction stacks are attached later by install().
    auto* encodingStack = new QHBoxLayout(encodingRow);
    encodingStack->setContentsMargins(0, 0, 0, 0);
    encodingStack->setSpacing(8);
    encodingStack->addWidget(encodingLabel, 0, Qt::AlignVCenter);
    encodingStack->addWidget(encodingPopup, 0, Qt::AlignVCenter);
    encodingStack->addStretch(1);

    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    options->addWidget(encodingRow);
    options->addWidget(caseSensitiveCheckbox);
    // The checkbox was created as a child of the window. Installing this layout moves it into the
    // options box; in a find panel it stays a hidden child of the window.
    if (replacing)
        options->addWidget(promptCheckbox);
    install(options, optionsBox);

    auto* directions = new QVBoxLayout;
    directions->setSpacing(7);
    directions->addWidget(allRadio);
    directions->addWidget(forwardRadio);
    directions->addWidget(backwardRadio);
    install(directions, directionBox);

    // Both boxes get the same height, so their lower edges line up although they hold different
    // numbers of rows.
    const int boxHeight = replacing ? 130 : 116;
    optionsBox->setFixedHeight(boxHeight);
    directionBox->setFixedHeight(boxHeight);
    directionBox->setFixedWidth(158);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(14);
    // Stretch 1 gives the options box all the width left beside the direction box, which is fixed
    // at 158.
    boxes->addWidget(optionsBox, 1, Qt::AlignTop);
    boxes->addWidget(directionBox, 0, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(primaryButton, 0, Qt::AlignVCenter);
    buttons->addWidget(secondaryButton, 0, Qt::AlignVCenter);
    buttons->addWidget(cancelButton, 0, Qt::AlignVCenter);

    auto* root = new QVBoxLayout(w);
    root->setSpacing(14);
    root->setContentsMargins(18, 14, 18, 16);
    root->addWidget(tabView);
    root->addLayout(form);
    root->addLayout(boxes);
    // The spare height of the fixed window goes above the buttons, which keep the bottom inset.
    root->addStretch(1);
    root->addLayout(buttons);

    refreshVisibility();
}

// The fixed label width makes the text fields of both rows start at the same x, and the stretch
// lets the field take the remaining width. The caller must add the returned row to a layout, which
// then owns it.
QLayout* FindReplacePanelController::makeFormRow(QLabel* label, QComboBox* field)
{
    label->setFixedWidth(96);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addWidget(field, 1, Qt::AlignVCenter);
    return row;
}

// The trailing stretch keeps the rows packed at the top when the box is taller than they need.
// setLayout() hands the stack to the box and makes the stack's widgets its children. Without a box
// the stack is left untouched and still belongs to the caller.
void FindReplacePanelController::install(QBoxLayout* stack, QGroupBox* box)
{
    if (!box)
        return;
    stack->setContentsMargins(10, 10, 10, 10);
    stack->addStretch(1);
    box->setLayout(stack);
}

QWidget* FindReplacePanelController::window() const
{
    return window_.data();
}

SearchMode FindReplacePanelController::selectedMode() const
{
    // The tab bar dies with the window, so it must not be read once window_ is null.
    if (!window_)
        return SearchMode::textString;
    switch (tabView->currentIndex()) {
    case 1:
        return SearchMode::hexValues;
    case 2:
        return SearchMode::integerNumber;
    case 3:
        return SearchMode::floatingPointNumber;
    // Covers tab 0 and also -1, which Qt reports when no tab is current.
    default:
        return SearchMode::textString;
    }
}

// Encoding and case apply to text searches only. The controls are hidden but not reset, so their
// values survive a change of tab and still go into the request.
void FindReplacePanelController::refreshVisibility()
{
    if (!window_)
        return;
    const bool text = selectedMode() == SearchMode::textString;
    encodingRow->setVisible(text);
    caseSensitiveCheckbox->setVisible(text);
}

// Loads a saved or prepared request into the controls, the reverse of buildRequest(). It emits no
// request, so filling the panel never starts a search.
void FindReplacePanelController::apply(const SearchRequest& request)
{
    assertMainThread();
    if (!window_)
        return;
    tabView->setCurrentIndex(int(request.mode));
    searchField->setEditText(request.searchText);
    replaceField->setEditText(request.replaceText);
    // The encoding's raw value is the popup index, so the items must stay in raw-value order.
    encodingPopup->setCurrentIndex(int(request.textEncoding));
    caseSensitiveCheckbox->setChecked(request.caseSensitive);
    promptCheckbox->setChecked(request.promptOnReplace);
    // The button group is exclusive, so checking one radio clears the other two.
    switch (request.direction) {
    case SearchDirection::all:
        allRadio->setChecked(true);
        break;
    case SearchDirection::forward:
        forwardRadio->setChecked(true);
        break;
    case SearchDirection::backward:
        backwardRadio->setChecked(true);
        break;
    }
    // Needed even though a tab change refreshes too: currentChanged is not emitted when the
    // requested tab is already current.
    refreshVisibility();
}

// Returns nothing when the window is gone or there is nothing to search for. It checks only for
// emptiness; whether the text is valid hex or a valid number is not decided here.
std::optional<SearchRequest> FindReplacePanelController::buildRequest() const
{
    if (!window_)
        return std::nullopt;
    SearchRequest request;
    request.searchText = searchField->currentText();
    request.mode = selectedMode();
    // Text is searched as typed, so spaces alone are a search; numbers and hex are trimmed.
    if (request.mode == SearchMode::textString ? request.searchText.isEmpty()
                                               : request.searchText.trimmed().isEmpty())
        return std::nullopt;
    // Read in a find panel too, where the hidden field still holds whatever apply() put there. An
    // empty replacement is accepted.
    request.replaceText = replaceField->currentText();
    const int encoding = encodingPopup->currentIndex();
    // The range test comes before the dereference, so the conversion is asked only for values 1 to
    // 4. Index 0 and the -1 of an empty choice both mean the editor's encoding.
    request.textEncoding = encoding >= 1 && encoding <= 4 ? *searchTextEncodingFromRaw(encoding)
                                                          : SearchTextEncoding::editor;
    // Forward is the fallback, so a direction results even if no radio were checked.
    request.direction = allRadio->isChecked()        ? SearchDirection::all
                        : backwardRadio->isChecked() ? SearchDirection::backward
                                                     : SearchDirection::forward;
    request.caseSensitive = caseSensitiveCheckbox->isChecked();
    request.promptOnReplace = promptCheckbox->isChecked();
    return request;
}

// Shared by both buttons, so an empty search field gives the same beep whichever one is pressed.
std::optional<SearchRequest> FindReplacePanelController::requestOrBeep() const
{
    std::optional<SearchRequest> request = buildRequest();
    if (!request)
        interaction().beep();
    return request;
}

// The request is tested first, so an empty field beeps even when the owner is gone. owner_ may be
// used only after the lifetime test has passed.
void FindReplacePanelController::handlePrimaryAction()
{
    assertMainThread();
    const std::optional<SearchRequest> request = requestOrBeep();
    if (!request || !ownerLifetime_)
        return;
    if (kind == PanelKind::replace) {
        Q_EMIT replaceRequested(*request);
        return;
    }
    // Read now: pressing OK again after a match searches on from it.
    const HexSelection selection = owner_->editor().selection().normalized(owner_->storage().count());
    // The flag tells the receiver whether bytes are selected at this moment. A bare caret has
    // length 0 and gives false; a four-byte match left selected by the previous search gives true.
    Q_EMIT findRequested(*request, selection.length > 0);
}

// Only signals are sent here, but the owner's lifetime is still tested, so no request goes out for
// a window that has closed.
void FindReplacePanelController::handleSecondaryAction()
{
    assertMainThread();
    const std::optional<SearchRequest> request = requestOrBeep();
    if (!request || !ownerLifetime_)
        return;
    if (kind == PanelKind::replace)
        Q_EMIT replaceAllRequested(*request);
    else
        Q_EMIT searchAllRequested(*request);
}

// Hides instead of closing, so closed() is not emitted and the next showWindow() finds the fields
// as they were left.
void FindReplacePanelController::handleCancel()
{
    assertMainThread();
    if (window_)
        window_->hide();
}

void FindReplacePanelController::handleDirectionSelection()
{
    assertMainThread();
    // The group is exclusive: the clicked radio is on, the other two off.
    if (auto* radio = qobject_cast<QRadioButton*>(sender()))
        radio->setChecked(true);
}

// Centers the panel over the owner's frame, then moves it just far enough to fit the available
// area of the owner's screen. Without that screen it uses the primary one, and failing that the
// owner's own frame.
void FindReplacePanelController::positionRelativeToOwner()
{
    if (!window_ || !ownerLifetime_ || !owner_->window())
        return;
    QWidget* ownerWindow = owner_->window();
    const QRect ownerFrame = ownerWindow->frameGeometry();
    QRect bounds;
    if (QScreen* screen = ownerWindow->screen())
        bounds = screen->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        bounds = primary->availableGeometry();
    else
        bounds = ownerFrame;
    const QSize size = window_->frameGeometry().size();
    // In Qt's coordinates (y down): a panel larger than the bounds sits at their
    // left and top edges, with its title bar reachable.
    auto clamp = [](int proposed, int minimum, int extent, int panelExtent) {
        // With bounds from 0 to 1920 and a panel 540 wide, x may be at most 1380, so an owner at
        // 1500 that is 800 wide proposes 1630 and gets 1380. The inner max keeps that limit from
        // falling below the minimum when the panel is wider than the bounds.
        return std::min(std::max(proposed, minimum), std::max(minimum, minimum + extent - panelExtent));
    };
    const int x = ownerFrame.x() + ownerFrame.width() / 2 - size.width() / 2;
    const int y = ownerFrame.y() + ownerFrame.height() / 2 - size.height() / 2;
    window_->move(clamp(x, bounds.x(), bounds.width(), size.width()),
                  clamp(y, bounds.y(), bounds.height(), size.height()));
}

// Also serves a panel that is already open: it is centered again, raised and activated. The move
// comes before show(), so a hidden panel does not appear in its old place first.
void FindReplacePanelController::showWindow()
{
    assertMainThread();
    if (!window_)
        return;
    positionRelativeToOwner();
    window_->show();
    window_->raise();
    window_->activateWindow();
    searchField->setFocus();
}

// Takes the same route as the close button, so closed() may be emitted and this controller deleted
// before the call returns. Nothing may touch a member after it.
void FindReplacePanelController::close()
{
    if (window_)
        window_->close();
}
