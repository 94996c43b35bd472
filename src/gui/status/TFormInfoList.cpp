/*
 * One dialog shows several lists of the unit that is current on the config handler: IP and GPRS
 * sockets, the event log, the ARP table, and the radio device and zone lists. OpenListMode
 * switches between them. The status lists fill a QTreeWidget, the radio lists a QTreeView over
 * RadioListModel, and ActiveView picks the one in use. ListModeValue and ListUnitMac record what
 * is shown and for which unit, so results that arrive later from the handler are only shown while
 * they still match. Rows stay sorted by RowLess, and "Save to file" writes the active view as CSV.
 */
#include "gui/status/TFormInfoList.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/ListSortOrder.h"
#include "core/radio/RadioCsvExport.h"
#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/CsvExport.h"
#include "core/unit/FormatKeyValue.h"
#include "core/unit/KeyIds.h"
#include "core/unit/SaveDebugData.h"
#include "core/unit/UnitInfoClass.h"
#include "core/unit/ValueSortOrder.h"
#include "gui/map/TFormRadioNetwork.h"
#include "gui/radio/RadioListModel.h"
#include "gui/radio/TFormIEEE.h"
#include "gui/radio/TFormNeighbors.h"
#include "gui/radio/TFormRoutes.h"
#include "gui/radio/TFormTestResults.h"
#include "gui/radio/TFormZigbeeTree.h"
#include "gui/radio/TFormZone.h"
#include "gui/status/StatusDialogs.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

// The socket and event-log views share the width out a little narrower than a resize does.
constexpr int OPEN_COLUMN_MARGIN = 5;
// For example, a view 800 pixels wide with 4 columns gets columns of 195 pixels on opening and 198
// after a resize.
constexpr int RESIZE_COLUMN_MARGIN = 2;

} // namespace

TFormInfoList::TFormInfoList(MainClass& main, QWidget* parent) : QDialog(parent), Main(main) {
    setWindowTitle(QStringLiteral("Info"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(860, 460);

    Title = new QLabel(this);
    QFont titleFont = Title->font();
    titleFont.setBold(true);
    Title->setFont(titleFont);

    ListView = new QTreeWidget(this);
    // No columns until a mode is opened.
    ListView->setColumnCount(0);
    // The radio lists have their own view over a model (TFormInfoListRadio.cpp); both look alike.
    RadioView = new QTreeView(this);
    RadioView->setVisible(false);
    RadioModel = new RadioListModel(this);
    // The model asks for its unit through this callback each time, rather than holding a pointer.
    RadioModel->ListUnit = [this]() -> const UnitInfoClass* { return ListUnit(); };
    RadioView->setModel(RadioModel);
    // The cast gives the initializer list one element type; both views get the same settings,
    // header clicks and popup.
    for (QTreeView* view : {static_cast<QTreeView*>(ListView), RadioView}) {
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setAlternatingRowColors(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The last section is not stretched because SetColumnWidths sets every width itself.
        view->header()->setStretchLastSection(false);
        view->header()->setSectionsClickable(true);
        view->header()->setSortIndicatorShown(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view->header(), &QHeaderView::sectionClicked, this, &TFormInfoList::SortByColumn);
        connect(view, &QWidget::customContextMenuRequested, this, &TFormInfoList::ShowPopup);
    }

    Count = new QLabel(QStringLiteral("Count: 0"), this);
    Refresh = new QPushButton(QStringLiteral("Refresh"), this);
    Visualize = new QPushButton(QStringLiteral("Visualize Network"), this);
    RadioTree = new QPushButton(QStringLiteral("Radio Tree"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    // Return in the list must not press a button of the window.
    for (QPushButton* button : {Refresh, Visualize, RadioTree, CloseBtn})
        button->setAutoDefault(false);
    connect(Refresh, &QPushButton::clicked, this, &TFormInfoList::RefreshClicked);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    // The network window is opened for the MAC of the rows shown, not for whichever unit is
    // current.
    connect(Visualize, &QPushButton::clicked, this,
            [this] { TFormRadioNetwork::ShowFor(*this, Main, ListUnitMac); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Count);
    buttons->addStretch(1);
    buttons->addWidget(Refresh);
    buttons->addWidget(Visualize);
    buttons->addWidget(RadioTree);
    buttons->addSpacing(12);
    buttons->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Title);
    layout->addWidget(ListView, 1);
    layout->addWidget(RadioView, 1);
    Legend = new QLabel(this);
    Legend->setVisible(false);
    layout->addWidget(Legend);
    layout->addLayout(buttons);

    // Both menus have the same single action; OpenListMode picks which one the popup shows.
    DefaultMenu = new QMenu(this);
    connect(DefaultMenu->addAction(QStringLiteral("Save to file")), &QAction::triggered, this,
            &TFormInfoList::SaveToFile);
    LogMenu = new QMenu(this);
    connect(LogMenu->addAction(QStringLiteral("Save to file")), &QAction::triggered, this,
            &TFormInfoList::SaveToFile);
    CurrentMenu = DefaultMenu;

    // These stay hidden until a radio list is opened.
    for (QPushButton* button : {Refresh, Visualize, RadioTree})
        button->setVisible(false);

    // Replaceable function objects, set by default to the status dialogs.
    ChooseSaveFile = &StatusDialogs::ChooseSaveFile;
    ShowMessage = &StatusDialogs::ShowMessage;

    // With no transport yet this connects nothing; CurrentUnitFor tries again on each click.
    ConnectHandler();
    CreateRadioParts();
}

// The destructor is with the radio parts, whose windows it destroys.

UnitConfigHandlerClass* TFormInfoList::Handler() const {
    // Null while the main object has no transport, and every caller checks for that.
    return Main.HasTransport() ? &Main.ConfigHandler() : nullptr;
}

void TFormInfoList::ConnectHandler() {
    UnitConfigHandlerClass* handler = Handler();
    // The flag keeps the signals from being connected twice, which would deliver every event
    // twice.
    if (HandlerConnected || handler == nullptr)
        return;
    HandlerConnected = true;
    connect(handler, &UnitConfigHandlerClass::eventLogReady, this, &TFormInfoList::OnEventLogReady);
    connect(&handler->Radio(), &RadioPayloadsClass::arpRowAdded, this, &TFormInfoList::AddArpRow);
    connect(&handler->DebugDownload(), &DebugDownloadClass::debugDownloadFinished, this,
            [this](const QString& message, const QString&, qint64) { OnDebugDownloadFinished(message); });
}

UnitInfoClass* TFormInfoList::CurrentUnitFor(const char* clickName) {
    // A null name, as OpenStatusView passes, writes no click line to the log.
    if (clickName != nullptr)
        WriteLog(QString::fromLatin1(clickName) + QStringLiteral("()"));
    ConnectHandler();
    UnitConfigHandlerClass* handler = Handler();
    UnitInfoClass* unit = handler != nullptr ? handler->CurrentUnit() : nullptr;
    if (unit == nullptr)
        WriteLog(QStringLiteral("Status view: no unit open"));
    return unit;
}

// ---- opening the views -------------------------------------------------------------------------

void TFormInfoList::OpenListMode(int mode, const QString& title, const QStringList& columns, QMenu* menu,
                                 int columnMargin) {
    // Rows are cleared and the sort goes back to column 0 ascending before the new columns come
    // in.
    ClearRows();
    ListView->setColumnCount(0);
    ListModeValue = mode;
    SortColumnValue = 0;
    SortOrderValue = Qt::AscendingOrder;
    if (RadioMode()) {
        RadioModel->SetColumns(columns, mode == LIST_DEVICES);
        // The signal bars belong to the device list's "Radio Strength" column only.
        RadioView->setItemDelegateForColumn(DeviceListColumn::RADIO_STRENGTH,
                                            mode == LIST_DEVICES ? SignalBars : nullptr);
    } else {
        ListView->setColumnCount(static_cast<int>(columns.size()));
        ListView->setHeaderLabels(columns);
    }
    ListView->setVisible(!RadioMode());
    RadioView->setVisible(RadioMode());
    // The header's indicator is reset to match the sort state reset above.
    ActiveView()->header()->setSortIndicator(0, Qt::AscendingOrder);
    Title->setText(title);
    UpdateCountLabel();
    CurrentMenu = menu;
    // "Refresh", "Visualize Network" and "Radio Tree" belong to the radio lists.
    Refresh->setVisible(mode == LIST_DEVICES || mode == LIST_ZONES);
    Visualize->setVisible(mode == LIST_DEVICES);
    RadioTree->setVisible(mode == LIST_DEVICES);
    Legend->setVisible(mode == LIST_DEVICES);
    show();
    raise();
    activateWindow();
    // Widths are set last, once the view for this mode is visible.
    SetColumnWidths(columnMargin);
}

void TFormInfoList::ShowIpSockets() {
    ShowSockets(LIST_IP_SOCKETS, KeyIds::KEY_IP_SOCKETS, "OnSocketsClick");
}

void TFormInfoList::ShowGprsSockets() {
    ShowSockets(LIST_GPRS_SOCKETS, KeyIds::KEY_GPRS_SOCKETS, "OnGPRSSocketsClick");
}

void TFormInfoList::ShowSockets(int mode, int key, const char* clickName) {
    UnitInfoClass* unit = CurrentUnitFor(clickName);
    if (unit == nullptr)
        return;
    ListUnitMac = unit->Mac;
    // OpenListMode has already cleared the rows, so only this unit's sockets are listed.
    OpenListMode(mode, QStringLiteral("Sockets"), SocketColumns(), DefaultMenu, OPEN_COLUMN_MARGIN);
    // The view shows what the unit sent with its "Logs" menu; nothing new is asked for.
    const KeyObjectClass* value = unit->FindKey(key);
    // A missing key gives empty bytes, so the list is empty and no count note is added.
    const QByteArray bytes = value != nullptr ? value->Data : QByteArray();
    const QList<SocketRecord> records =
        mode == LIST_IP_SOCKETS ? DecodeIpSockets(bytes) : DecodeGprsSockets(bytes);
    QList<QStringList> rows;
    rows.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        rows.append(SocketRowTexts(records.at(i), static_cast<int>(i + 1)));
    AddRows(rows);
    UpdateCountLabel();
    if (value != nullptr)
        Count->setText(Count->text() + SocketCountNote(records, FormatKeyValue(*value, *unit)));
}

QString TFormInfoList::SocketCountNote(const QList<SocketRecord>& records,
                                       const QString& logsPageText) const {
    // The list shows every record the unit sent, the "Logs" page counts sockets: where the two
    // numbers differ, the count says why, so neither looks wrong.
    const int shown = static_cast<int>(records.size());
    // The first space-separated word of the Logs page text is read as the number; text such as "3
    // sockets" gives 3, and a word that is not a number gives 0.
    const int logsPage = logsPageText.section(QLatin1Char(' '), 0, 0).toInt();
    int free = 0;
    for (const SocketRecord& record : records)
        if (ListModeValue == LIST_IP_SOCKETS && record.LocalPort == 0)
            ++free;
    // For example, 5 records of which 2 have port 0, with the Logs page saying 3, give " (3 in
    // use, 2 free ...)".
    if (free > 0 && logsPage == shown - free)
        return QStringLiteral(" (%1 in use, %2 free with port 0 \u2014 the Logs page counts those in use)")
            .arg(shown - free)
            .arg(free);
    // The numbers agree with no free sockets, so no note is needed.
    if (logsPage == shown - free)
        return QString();
    if (ListModeValue == LIST_IP_SOCKETS)
        return QStringLiteral(
                   " (the Logs page says %1: it also counts a record cut short, which is not listed)")
            .arg(logsPageText);
    return QStringLiteral(" (the Logs page says %1: it counts \";\" bytes, and a counter of these sockets "
                          "holds that byte)")
        .arg(logsPageText);
}

void TFormInfoList::ShowEventLog() {
    // The first page is asked for only when the view opened. Handler cannot be null then, since
    // the unit came from it.
    if (OpenEventLogView("OnDownloadLogClick") != nullptr)
        Handler()->RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0);
}

UnitInfoClass* TFormInfoList::OpenEventLogView(const char* clickName) {
    UnitInfoClass* unit = CurrentUnitFor(clickName);
    if (unit == nullptr)
        return nullptr;
    // The unit's log is emptied before the request so the new pages fill it from the start.
    unit->EventLog.clear();
    // Bytes left over from a download that never got its last page belong to an older log (maybe
    // of another unit); joined to this one they would shift every entry after them.
    QByteArray& leftOver = Handler()->EventLogAccumulator();
    if (!leftOver.isEmpty()) {
        WriteLog(QStringLiteral("Dropping ") + QString::number(leftOver.size()) +
                 QStringLiteral(" bytes of an unfinished log download"));
        leftOver.clear();
    }
    ListUnitMac = unit->Mac;
    OpenListMode(LIST_EVENT_LOG, QStringLiteral("Logbook"), EventLogColumns(), LogMenu, OPEN_COLUMN_MARGIN);
    return unit;
}

void TFormInfoList::OnEventLogReady() {
    UnitConfigHandlerClass* handler = Handler();
    const UnitInfoClass* unit = handler != nullptr ? handler->CurrentUnit() : nullptr;
    // The log is only shown where it was asked for: a window since turned to another view or
    // another unit keeps what it shows.
    if (unit == nullptr || ListModeValue != LIST_EVENT_LOG || unit->Mac != ListUnitMac) {
        WriteLog(QStringLiteral("Event log not shown: the list window shows another view"));
        return;
    }
    ShowEventLog(*unit);
}

void TFormInfoList::ShowEventLog(const UnitInfoClass& unit) {
    try {
        // When the window shows another view or unit, the log view is opened again; OpenListMode
        // clears the rows and sets the columns.
        if (ListModeValue != LIST_EVENT_LOG || ListUnitMac != unit.Mac) {
            ListUnitMac = unit.Mac;
            OpenListMode(LIST_EVENT_LOG, QStringLiteral("Logbook"), EventLogColumns(), LogMenu,
                         OPEN_COLUMN_MARGIN);
        }
        // The unit's list holds the whole log, so rows of an earlier rendering go first.
        ClearRows();
        // The count is taken from the log entries and set before the rows are added.
        Count->setText(QStringLiteral("Count: ") + QString::number(unit.EventLog.size()));
        QList<QStringList> rows;
        rows.reserve(unit.EventLog.size());
        for (const QString& entry : unit.EventLog)
            rows.append(EventLogRowTexts(entry));
        AddRows(rows);
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("ShowEventLog error"));
    }
    show();
    raise();
}

void TFormInfoList::ShowArpTable() {
    if (OpenArpView("OnARPTableClick") != nullptr)
        Handler()->RequestShortKey(KeyIds::KEY_ARP_TABLE_PAGE, 0);
}

UnitInfoClass* TFormInfoList::OpenArpView(const char* clickName) {
    UnitInfoClass* unit = CurrentUnitFor(clickName);
    if (unit == nullptr)
        return nullptr;
    ListUnitMac = unit->Mac;
    OpenListMode(LIST_ARP_TABLE, QStringLiteral("ARP Table"), ArpColumns(), DefaultMenu,
                 RESIZE_COLUMN_MARGIN);
    return unit;
}

void TFormInfoList::OpenStatusView(int mode) {
    switch (mode) {
    case LIST_IP_SOCKETS:
        ShowSockets(LIST_IP_SOCKETS, KeyIds::KEY_IP_SOCKETS, nullptr);
        break;
    case LIST_GPRS_SOCKETS:
        ShowSockets(LIST_GPRS_SOCKETS, KeyIds::KEY_GPRS_SOCKETS, nullptr);
        break;
    case LIST_EVENT_LOG:
        OpenEventLogView(nullptr);
        break;
    case LIST_ARP_TABLE:
        OpenArpView(nullptr);
        break;
    case LIST_DEVICES:
        ShowDevices();
        break;
    case LIST_ZONES:
        ShowZones();
        break;
    default:
        WriteLog(QStringLiteral("Status view: unknown list mode ") + QString::number(mode));
        break;
    }
}

void TFormInfoList::AddArpRow(const QString& mac, const ArpRow& row) {
    // The paging goes on whatever happens here; rows only go into the ARP table of that unit.
    if (!isVisible() || ListModeValue != LIST_ARP_TABLE || mac != ListUnitMac)
        return;
    try {
        // ARP rows arrive one by one as pages come in, and AddRow puts each into its sorted place.
        AddRow(ArpRowTexts(row));
        UpdateCountLabel();
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("Error adding ARP-item. LastArpPosReceived: ") + QString::number(row.Pos) +
                 QStringLiteral(". Items: ") + QString::number(ListView->topLevelItemCount()));
    }
}

void TFormInfoList::DownloadDebugLog() {
    UnitInfoClass* unit = CurrentUnitFor("OnDownloadDebugClick");
    if (unit == nullptr)
        return;
    Handler()->DebugDownload().StartDebugDownload(*unit);
}

void TFormInfoList::OnDebugDownloadFinished(const QString& message) {
    // While the dialog is hidden, the message goes over its parent.
    ShowMessage(isVisible() ? this : parentWidget(), message);
}

// ---- rows, sorting and widths ------------------------------------------------------------------

void TFormInfoList::ClearRows() {
    ListView->clear();
    if (RadioModel != nullptr)
        RadioModel->Clear();
}

bool TFormInfoList::RowLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const {
    // Integers first by value, then texts: a strict order whatever mix of cells a column holds. The
    // status views also read "162 kb (40 packets)" by its number and addresses by their numbers.
    const int column = SortColumnValue;
    // A descending sort swaps the operands rather than negating the result, so equal rows are
    // never "less" either way and the order stays strict for std::stable_sort.
    const QString& x = SortOrderValue == Qt::AscendingOrder ? a->text(column) : b->text(column);
    const QString& y = SortOrderValue == Qt::AscendingOrder ? b->text(column) : a->text(column);
    // In the status lists every column but the first is compared by ValueSortOrder. The first
    // column, and every column of the lower modes, go to ListSortOrder, told whether it is the
    // first column.
    if (column != 0 && ListModeValue >= LIST_IP_SOCKETS)
        return ValueSortOrder::Compare(x, y) < 0;
    return ListSortOrder::Less(x, y, column == 0);
}

void TFormInfoList::AddRow(const QStringList& cells) {
    // An empty list starts again from the default sort, column 0 ascending.
    if (ListView->topLevelItemCount() == 0) {
        SortColumnValue = 0;
        SortOrderValue = Qt::AscendingOrder;
    }
    auto* item = new QTreeWidgetItem(cells);
    // Rows stay in sort order: the new one goes after every row that does not sort after it.
    int low = 0;
    int high = ListView->topLevelItemCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (RowLess(item, ListView->topLevelItem(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    ListView->insertTopLevelItem(low, item);
}

void TFormInfoList::AddRows(const QList<QStringList>& rows) {
    if (rows.isEmpty())
        return;
    if (ListView->topLevelItemCount() == 0) {
        SortColumnValue = 0;
        SortOrderValue = Qt::AscendingOrder;
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QStringList& cells : rows) {
        items.append(new QTreeWidgetItem(cells));
    }
    // All rows go in unsorted and are sorted once, which is cheaper than placing each one.
    ListView->addTopLevelItems(items);
    SortRows();
}

void TFormInfoList::SortRows() {
    // The radio lists are sorted by their model, not by moving tree items.
    if (RadioMode()) {
        RadioModel->Sort(SortColumnValue, SortOrderValue);
        return;
    }
    try {
        // Every item is taken out, sorted and put back. std::stable_sort keeps equal rows in their
        // current order, so an earlier sort breaks ties.
        QList<QTreeWidgetItem*> items = ListView->invisibleRootItem()->takeChildren();
        std::stable_sort(
            items.begin(), items.end(),
            [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return RowLess(a, b); });
        ListView->addTopLevelItems(items);
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("ListView1Compare error"));
    }
}

void TFormInfoList::SortByColumn(int column) {
    // The column is checked against the model of the active view, since the two views can have
    // different column counts.
    if (column < 0 || column >= ActiveView()->model()->columnCount()) {
        WriteLog(QStringLiteral("ListView1ColumnClick error"));
        return;
    }
    // A second click on the ascending column turns it descending; any other click sorts ascending.
    // Clicking column 2 three times gives ascending, descending, ascending.
    SortOrderValue = column == SortColumnValue && SortOrderValue == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                       : Qt::AscendingOrder;
    SortColumnValue = column;
    ActiveView()->header()->setSortIndicator(column, SortOrderValue);
    SortRows();
}

QList<QStringList> TFormInfoList::RowTexts() const {
    QList<QStringList> rows;
    if (RadioMode()) {
        rows.reserve(RadioModel->rowCount());
        for (int r = 0; r < RadioModel->rowCount(); ++r)
            rows.append(RadioModel->RowCells(r));
        return rows;
    }
    // The status lists' columns are those of the tree widget, as set by OpenListMode.
    const int columns = ListView->columnCount();
    rows.reserve(ListView->topLevelItemCount());
    for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView->topLevelItem(i);
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells.append(item->text(c));
        rows.append(cells);
    }
    return rows;
}

void TFormInfoList::UpdateCountLabel() {
    // The row count comes from the model of the active view, so it serves both kinds of list.
    Count->setText(QStringLiteral("Count: ") + QString::number(ActiveView()->model()->rowCount()));
}

void TFormInfoList::SetColumnWidths(int margin) {
    QTreeView* view = ActiveView();
    const int columns = view->model()->columnCount();
    if (columns == 0)
        return;
    // Every column gets an equal share less the margin, but never under 20 pixels; 600 pixels over
    // 4 columns with margin 5 gives 145.
    const int width = std::max(20, view->width() / columns - margin);
    for (int c = 0; c < columns; ++c)
        view->setColumnWidth(c, width);
    // The signal bar starts 40 pixels into its cell; it needs room to the right of that to be read.
    if (ListModeValue == LIST_DEVICES)
        view->setColumnWidth(DeviceListColumn::RADIO_STRENGTH, std::max(width, 120));
}

void TFormInfoList::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize first, then the columns are shared out on the new width.
    QDialog::resizeEvent(event);
    SetColumnWidths(RESIZE_COLUMN_MARGIN);
}

// ---- buttons and popup -------------------------------------------------------------------------

void TFormInfoList::RefreshClicked() {
    // The status views have nothing to refresh: the sockets come with the "Logs" menu, and the event
    // log and ARP table are fetched again from the unit window.
    if (ListModeValue == LIST_DEVICES || ListModeValue == LIST_ZONES)
        RefreshRadioList();
}

void TFormInfoList::ShowPopup(const QPoint& position) {
    // With no list open, or no menu chosen, a right click shows nothing.
    if (ListModeValue == LIST_NONE || CurrentMenu == nullptr)
        return;
    CurrentMenu->popup(ActiveView()->viewport()->mapToGlobal(position));
}

// ---- "Save to file" ----------------------------------------------------------------------------

QString TFormInfoList::DefaultFileName() const {
    switch (ListModeValue) {
    case LIST_DEVICES:
        // Only the device list's file name carries the current time; the others use only the MAC.
        return CsvDeviceListFileName(ListUnitMac, QDateTime::currentDateTime());
    case LIST_EVENT_LOG:
        return CsvEventLogFileName(ListUnitMac);
    default:
        return CsvListFileName(ListUnitMac);
    }
}

QString TFormInfoList::FileFilter() const {
    switch (ListModeValue) {
    case LIST_DEVICES:
        return QString::fromLatin1(CSV_DEVICE_LIST_FILTER);
    case LIST_EVENT_LOG:
        return QString::fromLatin1(CSV_EVENT_LOG_FILTER);
    default:
        return QString::fromLatin1(CSV_LIST_FILTER);
    }
}

void TFormInfoList::SaveToFile() {
    if (ListModeValue == LIST_NONE)
        return;
    const QString path =
        ChooseSaveFile(this, Main.WorkFolder() + QLatin1Char('/') + DefaultFileName(), FileFilter());
    if (path.isEmpty())
        return;
    SaveListToFile(path);
}

bool TFormInfoList::SaveListToFile(const QString& path) {
    UnitConfigHandlerClass* handler = Handler();
    // The unit record may be gone (a new scan); the MAC of the rows is still known.
    const UnitInfoClass* unit = handler != nullptr ? handler->FindUnit(ListUnitMac) : nullptr;
    QStringList captions;
    const QAbstractItemModel* model = ActiveView()->model();
    // Captions come from the model's header data, so both views save the same way.
    for (int c = 0; c < model->columnCount(); ++c)
        captions.append(model->headerData(c, Qt::Horizontal).toString());
    const CsvListHeader header = CsvHeaderForUnit(ListUnitMac, unit, QDateTime::currentDateTime());
    // The radio lists replace their file whole, through a temporary file.
    const bool radio = ListModeValue == LIST_DEVICES || ListModeValue == LIST_ZONES;
    const CsvWriteResult result =
        radio ? WriteCsvListReplacing(path, header, captions, RowTexts())
              : WriteCsvList(path, header, captions, RowTexts(), ListModeValue == LIST_EVENT_LOG, true);
    if (result == CsvWriteResult::Ok)
        return true;
    // Any result other than Ok gives the same message, and the call returns false.
    ShowMessage(this, QStringLiteral("Unable to save file"));
    return false;
}
