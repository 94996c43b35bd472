/*
 * Builds and runs the unit window: a menu list on the left, and on the right the settings list, a
 * no-answer line and the buttons, with File, Commands, Refresh and Window menus above. A
 * VisualsClass made in BuildWindow fills both lists from the config handler, so BuildWindow has to
 * run before ConnectHandler, which wires handler signals to it. OpenUnit and OpenSerialDevice make
 * a unit the handler's current one, choose which commands show and end in ResetForOpening; closing
 * the window clears the current unit. The maximized or normal state is kept in Main.WindowSize,
 * saved when it changes and applied by ApplyLayout.
 */
#include "gui/unit/TFormUnitInfo.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/PendingChanges.h"
#include "gui/unit/SettingsTreeWidget.h"
#include "gui/unit/UnitWindowDialogs.h"
#include "gui/unit/VisualsClass.h"
#include "gui/update/UnitJobWindows.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int MENU_FRAME_WIDTH = 170;
// ApplyLayout picks the normal or the maximized pair of font size and button height from
// Main.WindowSize.
constexpr int NORMAL_FONT_SIZE = 10;
constexpr int MAXIMIZED_FONT_SIZE = 12;
constexpr int NORMAL_BUTTON_HEIGHT = 26;
constexpr int MAXIMIZED_BUTTON_HEIGHT = 33;
constexpr int TIMER_INTERVAL_MS = 1000;

// Tip for items built disabled; ConnectSerialDeviceWindows enables "Q7 Radiotest" and clears its
// tip.
const QString LATER_VERSION_TIP = QStringLiteral("Not available in this version");

// Sets the font only when the size differs. The settings list remeasures every row on each font
// change, so repeated ApplyLayout calls with the same size cost nothing.
void SetPointSize(QWidget* widget, int size) {
    QFont font = widget->font();
    if (font.pointSize() != size) {
        font.setPointSize(size);
        widget->setFont(font);
    }
}

} // namespace

TFormUnitInfo::TFormUnitInfo(MainClass& main, QWidget* parent)
    : QMainWindow(parent), Main(main), Handler(main.ConfigHandler()),
      DefaultDialogs(std::make_unique<UnitWindowDialogs>()) {
    setWindowTitle(QStringLiteral("Unit Info"));
    // View is made in BuildWindow and the command actions in BuildMenus. ConnectHandler and the
    // open methods rely on both, so this order has to stay.
    BuildWindow();
    BuildMenus();
    ConnectHandler();
    WatchReplies();
    // Firmware upload, backup and restore: the File menu items and the "Update Firmware" buttons.
    new UnitJobWindows(*this, Handler);

    // Parented to the window; it ticks every second from construction on, and closeEvent does not
    // stop it.
    RefreshTimer = new QTimer(this);
    RefreshTimer->setInterval(TIMER_INTERVAL_MS);
    connect(RefreshTimer, &QTimer::timeout, this, &TFormUnitInfo::RefreshTimerTick);
    RefreshTimer->start();

    resize(1040, 660);
    setMinimumSize(640, 420);
    // Starts with the menu list shown; OnFullScreenClick and OnNormalScreenClick reuse the last
    // choice.
    ApplyLayout(true);
}

TFormUnitInfo::~TFormUnitInfo() {
    // The editors die with the window; the key records only hold weak pointers to them.
    View->DeleteAllEditors();
}

void TFormUnitInfo::BuildWindow() {
    auto* central = new QWidget(this);
    // Editors that are not in a row wait here, hidden.
    Parking = new QWidget(central);
    // SettingsTreeWidget::Park moves editors here, so a parked editor stays a child of the window
    // and is destroyed with it.
    Parking->hide();

    MenuFrame = new QGroupBox(QStringLiteral("Menu"));
    MenuList = new QListWidget;
    MenuList->setSelectionMode(QAbstractItemView::SingleSelection);
    MenuList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MenuList->setSpacing(2);
    // The delegate bolds the count held in COUNT_ROLE, while the item text stays the menu's name.
    MenuList->setItemDelegate(new PendingCountDelegate(MenuList));
    auto* menuLayout = new QVBoxLayout(MenuFrame);
    menuLayout->setContentsMargins(6, 6, 6, 6);
    menuLayout->addWidget(MenuList);

    InfoFrame = new QGroupBox(QStringLiteral("Info"));
    SettingsList = new SettingsTreeWidget(Parking);
    auto* infoLayout = new QVBoxLayout(InfoFrame);
    infoLayout->setContentsMargins(6, 6, 6, 6);
    infoLayout->addWidget(SettingsList);

    RefreshButton = new QPushButton(QStringLiteral("Refresh"));
    SendButton = new QPushButton(QStringLiteral("Send New Settings"));
    CloseButton = new QPushButton(QStringLiteral("Close"));
    EpanIdButton = new QPushButton(QStringLiteral("SET EPAN ID"));
    // Hidden until SetEpanIdButtonVisible shows it.
    EpanIdButton->hide();
    RefreshButton->setShortcut(QKeySequence(Qt::Key_F5));
    RefreshButton->setToolTip(QStringLiteral("F5"));
    SendButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    SendButton->setToolTip(QStringLiteral("Ctrl+Enter"));
    // Send is pressed only by a click or Ctrl+Enter, not by a plain Enter, which the settings list
    // uses to copy a row's value.
    SendButton->setDefault(false);
    SendButton->setAutoDefault(false);

    // Refresh under the left edge of the settings list, Send in its middle, Close at the right.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RefreshButton);
    buttons->addStretch(1);
    buttons->addWidget(SendButton);
    buttons->addWidget(EpanIdButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(InfoFrame, 1);
    // Said in words, not only by colour, and kept until the unit answers.
    NoAnswerLine = new QLabel;
    NoAnswerLine->setWordWrap(true);
    // Selectable so the message can be copied.
    NoAnswerLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont lineFont = NoAnswerLine->font();
    lineFont.setBold(true);
    NoAnswerLine->setFont(lineFont);
    NoAnswerLine->hide();
    rightLayout->addWidget(NoAnswerLine);
    rightLayout->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(MenuFrame);
    splitter->addWidget(right);
    // The menu side keeps its width when the window is resized, and neither side can be dragged
    // shut.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({MENU_FRAME_WIDTH, 870});
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(splitter);
    setCentralWidget(central);

    View = new VisualsClass(Handler, *MenuList, *SettingsList, this);
    // Read before ApplyLayout changes the buttons' font and minimum height, so it follows the
    // constructor's default font.
    View->MemoHeight = SendButton->sizeHint().height();

    connect(RefreshButton, &QPushButton::clicked, this, &TFormUnitInfo::OnRefreshClick);
    connect(SendButton, &QPushButton::clicked, this, &TFormUnitInfo::OnSendNewSettingsClick);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(EpanIdButton, &QPushButton::clicked, this, &TFormUnitInfo::OnSetEpanIdClick);

    // The menu list reacts to the mouse and to the arrow keys alike: a press on any row (the current
    // one included, which re-requests it) and a change of row by keyboard each count as one click.
    connect(MenuList, &QListWidget::currentRowChanged, this, [this](int row) {
        // A change of row made with the mouse also emits this while a button is down; those are
        // left to itemPressed, so one click counts once. Row -1 (an emptied list) is ignored.
        // Example: moving down from row 1 to row 2 with the arrow key and no button held gives one
        // click.
        if (row >= 0 && QGuiApplication::mouseButtons() == Qt::NoButton)
            View->MenuListViewClick();
    });
    connect(MenuList, &QListWidget::itemPressed, this,
            [this](QListWidgetItem*) { View->MenuListViewClick(); });

    // Ctrl+C copies to the clipboard as everywhere else; putting the value into the row's editor
    // has a key of its own.
    auto* copyClipboard = new QAction(QStringLiteral("Copy to Clipboard"), SettingsList);
    copyClipboard->setShortcut(QKeySequence::Copy);
    // Active only while the list itself has focus, so Ctrl+C inside a row's editor copies the
    // editor's own text.
    copyClipboard->setShortcutContext(Qt::WidgetShortcut);
    SettingsList->addAction(copyClipboard);
    connect(copyClipboard, &QAction::triggered, this,
            [this]() { CopyRowToClipboard(SettingsList->currentItem()); });
    auto* copyValue = new QAction(QStringLiteral("Copy Value"), SettingsList);
    copyValue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    copyValue->setShortcutContext(Qt::WidgetShortcut);
    SettingsList->addAction(copyValue);
    connect(copyValue, &QAction::triggered, this, [this]() { CopyValueOfRow(SettingsList->currentItem()); });
    connect(SettingsList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row, int) { CopyValueOfRow(row); });
    // Only rows under a group are copied; the group rows are top level and carry no value.
    connect(SettingsList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row, int) {
        // Enter on a row copies its value too, so the list works without a mouse.
        if (row != nullptr && row->parent() != nullptr)
            CopyValueOfRow(row);
    });
    connect(SettingsList, &SettingsTreeWidget::mouseEnteredOrLeft, this,
            [this]() { View->UpdateComponents(false); });

    connect(View, &VisualsClass::pendingChangesChanged, this, &TFormUnitInfo::ShowPendingCount);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TFormUnitInfo::OnEscapePressed);
    // The View sets the frame title; SettingsCaption reads it back.
    connect(View, &VisualsClass::settingsCaptionChanged, InfoFrame, &QGroupBox::setTitle);
    connect(View, &VisualsClass::layoutRequested, this, &TFormUnitInfo::ApplyLayout);
    connect(View, &VisualsClass::statusViewRequested, this, &TFormUnitInfo::statusViewRequested);
    connect(View, &VisualsClass::findNewRepeaterRequested, this, &TFormUnitInfo::OnFindNewRepeaterClick);
}

void TFormUnitInfo::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    QAction* backup = file->addAction(QStringLiteral("Backup Settings"));
    QAction* restore = file->addAction(QStringLiteral("Restore Settings"));
    // Backup and restore come with the settings-file support; until then the items only say so.
    for (QAction* action : {backup, restore}) {
        action->setEnabled(false);
        action->setToolTip(LATER_VERSION_TIP);
    }
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    QMenu* commands = menuBar()->addMenu(QStringLiteral("Commands"));
    DiscardAction = commands->addAction(QStringLiteral("Discard changes"));
    DiscardAction->setEnabled(false);
    DiscardAction->setToolTip(QStringLiteral("Empties every New Value editor of this unit (Escape twice)"));
    connect(DiscardAction, &QAction::triggered, this, &TFormUnitInfo::OnDiscardChangesClick);
    ChangePasswordAction = commands->addAction(QStringLiteral("Change password\u2026"));
    connect(ChangePasswordAction, &QAction::triggered, this, &TFormUnitInfo::OnChangePasswordClick);
    commands->addSeparator();
    RebootAction = commands->addAction(QStringLiteral("Reboot"));
    ResetNetworkAction = commands->addAction(QStringLiteral("Reset Network Connection"));
    FactoryResetAction = commands->addAction(QStringLiteral("Memory Reset (Factory Reset)"));
    SetMacAction = commands->addAction(QStringLiteral("Set Mac"));
    // Hidden until SetMacSettingMode turns it on; OpenUnit shows it again according to
    // MacSettingMode.
    SetMacAction->setVisible(false);
    commands->addSeparator();
    LiveDebugAction = commands->addAction(QStringLiteral("Live Debug Window"));
    DebugTextAction = commands->addAction(QStringLiteral("Send Serial Debugtext"));
    connect(RebootAction, &QAction::triggered, this, &TFormUnitInfo::OnRebootClick);
    connect(ResetNetworkAction, &QAction::triggered, this, &TFormUnitInfo::OnResetNetworkClick);
    connect(FactoryResetAction, &QAction::triggered, this, &TFormUnitInfo::OnFactoryResetClick);
    connect(SetMacAction, &QAction::triggered, this, &TFormUnitInfo::OnSetMacClick);
    connect(LiveDebugAction, &QAction::triggered, this, &TFormUnitInfo::liveDebugRequested);
    connect(DebugTextAction, &QAction::triggered, this, &TFormUnitInfo::OnSendSerialDebugTextClick);

    RefreshMenu = menuBar()->addMenu(QStringLiteral("Refresh"));
    // The group makes Auto and Manual exclusive; Manual starts checked.
    auto* refreshGroup = new QActionGroup(this);
    AutoRefreshAction = RefreshMenu->addAction(QStringLiteral("Auto 10 sec"));
    ManualRefreshAction = RefreshMenu->addAction(QStringLiteral("Only Manual"));
    for (QAction* action : {AutoRefreshAction, ManualRefreshAction}) {
        action->setCheckable(true);
        refreshGroup->addAction(action);
    }
    ManualRefreshAction->setChecked(true);
    connect(AutoRefreshAction, &QAction::triggered, this, &TFormUnitInfo::OnAutoRefreshClick);
    connect(ManualRefreshAction, &QAction::triggered, this, &TFormUnitInfo::OnManualRefreshClick);

    QMenu* window = menuBar()->addMenu(QStringLiteral("Window"));
    QAction* fullScreen = window->addAction(QStringLiteral("Full Screen"));
    QAction* normalScreen = window->addAction(QStringLiteral("Normal Screen"));
    connect(fullScreen, &QAction::triggered, this, &TFormUnitInfo::OnFullScreenClick);
    connect(normalScreen, &QAction::triggered, this, &TFormUnitInfo::OnNormalScreenClick);
    window->addSeparator();
    QAction* about = window->addAction(QStringLiteral("About"));
    QAction* radioTest = window->addAction(QStringLiteral("Q7 Radiotest"));
    // ConnectSerialDeviceWindows finds "Q7 Radiotest" through FindAction by this exact text to
    // enable it, so the caption must stay in step with that lookup.
    for (QAction* action : {about, radioTest}) {
        action->setEnabled(false);
        action->setToolTip(LATER_VERSION_TIP);
    }
    // Qt menus hide item tooltips unless told otherwise; without this the "not available" tips
    // would not show.
    for (QMenu* menu : {file, commands, RefreshMenu, window})
        menu->setToolTipsVisible(true);
}

void TFormUnitInfo::ConnectHandler() {
    connect(&Handler, &UnitConfigHandlerClass::settingsChanged, View, &VisualsClass::RefreshAfterResponse);
    connect(&Handler, &UnitConfigHandlerClass::editorTextsRequested, this,
            [this](const QList<KeyEditorText>& texts) {
                // The defaults only fill editors; the user has to know nothing was written yet.
                const int loaded = View->SetEditorTexts(texts);
                // Loading 5 texts shows "Default codes loaded into 5 editors — press Send New
                // Settings to write them".
                statusBar()->showMessage(QStringLiteral("Default codes loaded into %1 editors \u2014 press "
                                                        "Send New Settings to write them")
                                             .arg(loaded));
            });
    // A request that could not go (a serial device without its protocol) is said in a visible line.
    connect(&Handler, &UnitConfigHandlerClass::requestNotSent, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // Order matters here. The lists are emptied before the editors they show are deleted, and the
    // pending marks are redone last, after the editors are gone.
    connect(&Handler, &UnitConfigHandlerClass::unitsCleared, this, [this]() {
        // Every key record is about to go, and with it the editors' reason to exist; the window must
        // not go on showing rows of a unit that is gone.
        View->ResetLists();
        View->DeleteAllEditors();
        View->UpdatePendingMarks();
        ClearNoAnswer();
        InfoFrame->setTitle(QStringLiteral("Info"));
    });
}

UnitWindowDialogs& TFormUnitInfo::Dialogs() const {
    // Dialogs set by SetDialogs take precedence; SetDialogs(nullptr) falls back to the window's
    // own set.
    return ActiveDialogs != nullptr ? *ActiveDialogs : *DefaultDialogs;
}

void TFormUnitInfo::SetDialogs(UnitWindowDialogs* dialogs) {
    ActiveDialogs = dialogs;
}

QString TFormUnitInfo::SettingsCaption() const {
    return InfoFrame->title();
}

QAction* TFormUnitInfo::FindAction(const QString& text) const {
    // Searches every descendant QAction, menu items included, and returns the first with exactly
    // this text; nullptr when none matches.
    for (QAction* action : findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

QPushButton* TFormUnitInfo::FindButton(const QString& text) const {
    // Same search, for push buttons by caption.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// ---- opening and closing ----------------------------------------------------------------------------

void TFormUnitInfo::ResetForOpening() {
    View->ResetLists();
    // Menu 0 is selected before the menu list is rebuilt, so an opened window starts at its first
    // menu.
    View->SelectedMenuIndex = 0;
    View->BuildMenuList();
    View->UpdateSettingsList(0);
    // show, raise and activateWindow also bring a window that is already open to the front.
    show();
    raise();
    activateWindow();
}

void TFormUnitInfo::OpenUnit(UnitInfoClass* unit, const QString& password) {
    if (unit == nullptr)
        return;
    // Opening a unit starts from empty editors: values typed for the unit shown and never sent must
    // not go out with the next "Send New Settings" after a fresh look at the unit.
    View->RemoveEditors(Handler.CurrentUnit());
    // Redone right after the editors are removed, before anything new is shown.
    View->UpdatePendingMarks();
    ClearNoAnswer();
    // What the status line said was about the unit shown before.
    statusBar()->clearMessage();
    Handler.SetCurrentUnit(unit, password);
    View->HideComponents(unit);
    UnitMac = unit->Mac;
    UnitPassword = password;
    InfoFrame->setTitle(QStringLiteral("IP Settings for: ") + unit->Mac);
    Handler.RequestKeyGroup(KeyIds::GROUP_IP);
    // The request may already have been answered, or the unit list cleared, by now.
    if (Handler.CurrentUnit() != unit)
        return;
    // Commands for a network unit: reboot, factory reset and password change show; network reset
    // and live debug hide; the debug text and MAC items follow their modes. OpenSerialDevice makes
    // the opposite choice for most of these. When the early return above is taken, none of this
    // runs and the window is not shown.
    RebootAction->setVisible(true);
    FactoryResetAction->setVisible(true);
    ChangePasswordAction->setVisible(true);
    ResetNetworkAction->setVisible(false);
    LiveDebugAction->setVisible(false);
    DebugTextAction->setVisible(DebugTextMode);
    SetMacAction->setVisible(MacSettingMode);
    RefreshMenu->menuAction()->setVisible(true);
    ResetForOpening();
}

// Unlike OpenUnit, this leaves the editors in place and sets the current unit only when it
// changes, keeping the handler's password; no key group is requested here.
void TFormUnitInfo::OpenSerialDevice(UnitInfoClass* unit) {
    if (unit == nullptr)
        return;
    ClearNoAnswer();
    statusBar()->clearMessage();
    if (!Handler.IsCurrent(unit))
        Handler.SetCurrentUnit(unit, Handler.UnitPassword());
    View->HideComponents(unit);
    UnitMac = unit->Mac;
    UnitPassword = Handler.UnitPassword();
    RebootAction->setVisible(true);
    ResetNetworkAction->setVisible(true);
    FactoryResetAction->setVisible(true);
    LiveDebugAction->setVisible(true);
    ChangePasswordAction->setVisible(false);
    SetMacAction->setVisible(false);
    DebugTextAction->setVisible(false);
    RefreshMenu->menuAction()->setVisible(false);
    InfoFrame->setTitle(QStringLiteral("Settings for: ") + unit->Mac);
    ResetForOpening();
}

void TFormUnitInfo::SetMacSettingMode(bool enabled) {
    // Stored so that OpenUnit applies it again to each unit it opens.
    MacSettingMode = enabled;
    SetMacAction->setEnabled(enabled);
    SetMacAction->setVisible(enabled);
}

void TFormUnitInfo::SetEpanIdButtonVisible(bool visible) {
    EpanIdButton->setVisible(visible);
}

void TFormUnitInfo::SetDebugTextItemVisible(bool visible) {
    // Kept for OpenUnit, which shows the item according to this mode; OpenSerialDevice hides it.
    DebugTextMode = visible;
    DebugTextAction->setVisible(visible);
}

void TFormUnitInfo::closeEvent(QCloseEvent* event) {
    // Emitted while the unit is still current; the unit is cleared only after HideComponents has
    // seen it.
    Q_EMIT unitWindowClosed();
    // Automatic refresh has to be chosen again after reopening; the menu's check marks stay.
    RefreshCountdown = 0;
    ClearNoAnswer();
    View->HideComponents(Handler.CurrentUnit());
    Handler.ClearCurrentUnit();
    QMainWindow::closeEvent(event);
}

// ---- layout and window state --------------------------------------------------------------------------

void TFormUnitInfo::ApplyLayout(bool showMenuList) {
    // Remembered so the full and normal screen commands keep the menu list as it was.
    MenuListShown = showMenuList;
    // Serial devices have one menu only: the settings list takes the whole width.
    MenuFrame->setVisible(showMenuList);
    // Maximized gives 12 pt text and 33 px buttons; normal gives 10 pt and 26 px.
    const bool maximized = Main.WindowSize == WINDOW_MAXIMIZED;
    const int fontSize = maximized ? MAXIMIZED_FONT_SIZE : NORMAL_FONT_SIZE;
    const int buttonHeight = maximized ? MAXIMIZED_BUTTON_HEIGHT : NORMAL_BUTTON_HEIGHT;
    SetPointSize(MenuList, fontSize);
    SetPointSize(SettingsList, fontSize);
    for (QPushButton* button : {RefreshButton, SendButton, CloseButton, EpanIdButton}) {
        // The font is set first, so the minimum width below is taken from the caption at its new
        // size.
        SetPointSize(button, fontSize);
        button->setMinimumHeight(buttonHeight);
        // A narrow window must never cut a caption: it stops getting narrower instead.
        button->setMinimumWidth(button->sizeHint().width());
    }
    // Only a disagreement changes the window state. The state change event that follows finds
    // Main.WindowSize already equal in StoreWindowState and writes nothing.
    if (maximized != isMaximized()) {
        WriteLog(QStringLiteral("FormUnitInfo->WindowState change to: ") + QString::number(Main.WindowSize));
        if (maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        else
            setWindowState(windowState() & ~Qt::WindowMaximized);
    }
}

void TFormUnitInfo::StoreWindowState() {
    // A hidden window's state is not stored, so closing or hiding it leaves the saved choice
    // alone.
    if (!isVisible())
        return;
    const int state = isMaximized() ? WINDOW_MAXIMIZED : WINDOW_NORMAL;
    // Resizing by hand sends many events; only a change of state is worth a write and a new layout.
    if (state == Main.WindowSize)
        return;
    Main.WindowSize = state;
    Main.SaveSettings(state);
    View->BuildMenuList();
}

void TFormUnitInfo::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Both state changes and resizes feed StoreWindowState; it returns early unless the maximized
    // state differs from the stored one.
    if (event->type() == QEvent::WindowStateChange)
        StoreWindowState();
}

void TFormUnitInfo::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    StoreWindowState();
}

void TFormUnitInfo::OnFullScreenClick() {
    // Main.WindowSize is set before showMaximized, so the state change that follows finds the
    // value equal and does not save it a second time.
    Main.WindowSize = WINDOW_MAXIMIZED;
    Main.SaveSettings(WINDOW_MAXIMIZED);
    showMaximized();
    View->BuildMenuList();
    ApplyLayout(MenuListShown);
}

void TFormUnitInfo::OnNormalScreenClick() {
    // Same order as full screen, for the normal state.
    Main.WindowSize = WINDOW_NORMAL;
    Main.SaveSettings(WINDOW_NORMAL);
    showNormal();
    View->BuildMenuList();
    ApplyLayout(MenuListShown);
}
