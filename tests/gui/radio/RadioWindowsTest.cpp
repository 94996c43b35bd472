/*
 * Drives the radio windows against the simulator's demo gateway. Each test opens a session, builds
 * the device or zone list window, stubs its input boxes, confirmations and messages, and records
 * every packet the handler would send to the unit. Tests then use the windows as a user would,
 * through menu actions, dialog fields and Save. They check the list rows against the core's own
 * row texts, look for key entries inside the recorded packets, and check the messages shown.
 * Several tests save screenshots, and the last one silences the simulated unit and feeds hand-cut
 * pages straight to the parser.
 */
#include "../status/StatusTestSession.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyIds.h"
#include "gui/radio/RadioListMenus.h"
#include "gui/radio/RadioListModel.h"
#include "gui/radio/TFormIEEE.h"
#include "gui/radio/TFormNeighbors.h"
#include "gui/radio/TFormRoutes.h"
#include "gui/radio/TFormTestResults.h"
#include "gui/radio/TFormZigbeeTree.h"
#include "gui/radio/TFormZone.h"
#include "gui/status/TFormInfoList.h"
#include "sim/SimSite.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

constexpr int RADIO_UNIT = 1; // the demo gateway with 14 devices and 4 zones

// The window on the demo gateway, its packets to the unit recorded, its boxes answered.
struct RadioWindows {
    StatusTestSession Session;
    std::unique_ptr<TFormInfoList> List;
    // Every packet the handler emits through sendPacket, in order; tests take Sent.size() as a
    // mark and search only what came after it.
    QList<QByteArray> Sent;
    QStringList Answers;  // what the input boxes are answered, in order
    QStringList Messages; // what the windows told the user

    // Records a test failure and returns false when the session can't open, so callers wrap it in
    // ASSERT_TRUE. All four ShowMessage hooks share one lambda, so Messages holds the menus', the
    // list's and both dialogs' texts in the order they were shown.
    bool Open() {
        QString error;
        if (!Session.Open(RADIO_UNIT, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        List = std::make_unique<TFormInfoList>(*Session.Main);
        QObject::connect(&Session.Handler(), &UnitConfigHandlerClass::sendPacket,
                         [this](const QByteArray& packet, quint8, const QString&) { Sent.append(packet); });
        RadioListMenus& menus = List->Menus();
        // Each box takes the next queued answer from the front; with the queue empty it returns no
        // value, so a test that queues too few answers gets nothing for the later boxes.
        menus.AskText = [this](QWidget*, const QString&, const QString&) -> std::optional<QString> {
            if (Answers.isEmpty())
                return std::nullopt;
            return Answers.takeFirst();
        };
        // Every confirmation is accepted.
        menus.Confirm = [](QWidget*, const QString&) { return true; };
        auto message = [this](QWidget*, const QString& text) { Messages.append(text); };
        menus.ShowMessage = message;
        List->ShowMessage = message;
        List->AddressConfig().ShowMessage = message;
        List->ZoneDialog().ShowMessage = message;
        return true;
    }

    // Waits for exactly 14 rows, the demo gateway's device count; any other count makes it return
    // false once WaitUntil gives up.
    bool ShowDevices() {
        List->ShowDevices();
        return WaitUntil([this] { return List->RadioRows().rowCount() == 14; });
    }

    // True when a packet sent since `from` carries exactly this key entry.
    bool SentEntry(qsizetype from, quint16 key, const QByteArray& value) const {
        // The entry is built by the program's own encoder and matched as a byte substring, so a
        // packet carrying several entries still matches, while a value differing in any byte does
        // not.
        const QByteArray entry = ConfigEnvelopeClass::KeyEntry(key, value);
        for (qsizetype i = from; i < Sent.size(); ++i)
            if (Sent[i].contains(entry))
                return true;
        return false;
    }

    // Looks up a menu action by its slash-separated path. The fatal assertion returns only from
    // this helper, so a missing action fails the test while the caller carries on.
    void Trigger(const char* path) {
        QAction* action = List->Menus().FindAction(QString::fromLatin1(path));
        ASSERT_NE(action, nullptr) << path;
        action->trigger();
    }

    // Makes current every row whose first cell matches, so with duplicates the last one wins, and
    // with no match the selection is left as it was.
    void Select(const QString& firstCell) {
        const RadioListModel& rows = List->RadioRows();
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.Cell(i, 0) == firstCell)
                List->RadioList()->setCurrentIndex(rows.index(i, 0));
    }
};

// The result of save is not checked, so a failed write does not fail the test.
void Screenshot(QWidget& widget, const char* name) {
    widget.grab().save(QStringLiteral("/tmp/radio_") + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

TEST(RadioWindows, DeviceListShowsTheSimulatedNetwork) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    EXPECT_EQ(w.List->Mode(), TFormInfoList::LIST_DEVICES);
    EXPECT_EQ(w.List->TitleLabel()->text(), QStringLiteral("IEEE List"));
    EXPECT_EQ(w.List->CountLabel()->text(), QStringLiteral("Count: 14"));
    EXPECT_EQ(w.List->RadioRows().columnCount(), 19);
    // Every row matches the core's cells for its device.
    const UnitInfoClass& unit = *w.Session.Unit;
    // The first cell is the device's index with leading zeros, so a row starting "005" is compared
    // with DeviceListRow for Devices.at(5).
    for (const QStringList& row : w.List->RowTexts()) {
        const int index = row[0].toInt();
        EXPECT_EQ(row, DeviceListRow(unit, index, *unit.Devices.at(index)));
    }
    // A second download updates the rows in place.
    w.Session.Handler().RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0);
    ASSERT_TRUE(WaitUntil([&] { return w.Session.Unit->Devices.size() == 14; }));
    // The predicate never holds, so this always runs out its timeout; it gives the second download
    // time to be applied before the row count is checked again, since the device count above may
    // already be 14 before the reply arrives.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(w.List->RadioRows().rowCount(), 14);
    // Sorting by "Resends" orders numbers by value.
    w.List->SortByColumn(DeviceListColumn::RESENDS);
    const QList<QStringList> rows = w.List->RowTexts();
    // Compared as integers, so "10" after "9" passes where text order would fail.
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1][DeviceListColumn::RESENDS].toInt(), rows[i][DeviceListColumn::RESENDS].toInt());
    w.List->resize(1400, 520);
    Screenshot(*w.List, "device_list");
}

TEST(RadioWindows, DeviceRowsFollowTheirDevicesThroughPagesAndSorting) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    UnitInfoClass& unit = *w.Session.Unit;
    const RadioListModel& rows = w.List->RadioRows();
    const QString address = unit.Devices.at(5)->Address;
    // Selecting by the first cell ties the selection to device 5, whose address was kept above to
    // check it after both sorts.
    w.Select(QStringLiteral("005"));

    // A second click on a header turns the order round; the selection stays on its device.
    w.List->SortByColumn(DeviceListColumn::RESENDS);
    w.List->SortByColumn(DeviceListColumn::RESENDS);
    EXPECT_EQ(w.List->SortOrder(), Qt::DescendingOrder);
    const QList<QStringList> sorted = w.List->RowTexts();
    for (qsizetype i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i - 1][DeviceListColumn::RESENDS].toInt(),
                  sorted[i][DeviceListColumn::RESENDS].toInt());
    EXPECT_EQ(w.List->Menus().SelectedAddress(), address);

    // A changed device redraws its own row only, wherever sorting put it; nothing is added.
    int row = -1;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.Cell(r, 0) == QStringLiteral("007"))
            row = r;
    ASSERT_GE(row, 0);
    QSignalSpy changed(&rows, &RadioListModel::dataChanged);
    QSignalSpy inserted(&rows, &RadioListModel::rowsInserted);
    // The unit record is changed directly and the list is told only by MAC; the wait covers the
    // row being redrawn.
    unit.Devices.at(7)->Resends = 4321;
    w.List->RefreshDeviceRows(unit.Mac);
    ASSERT_TRUE(
        WaitUntil([&] { return rows.Cell(row, DeviceListColumn::RESENDS) == QStringLiteral("4321"); }));
    EXPECT_EQ(w.List->RowTexts().at(row), DeviceListRow(unit, 7, *unit.Devices.at(7)));
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_FALSE(changed.isEmpty());
    // Every dataChanged signal must start at the changed device's row; a redraw spanning other
    // rows fails here.
    for (const QList<QVariant>& signal : changed)
        EXPECT_EQ(signal.at(0).toModelIndex().row(), row);
    EXPECT_EQ(w.List->CountLabel()->text(), QStringLiteral("Count: 14"));
}

TEST(RadioWindows, DeviceMenuCommandsSendTheirEntries) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    // The address comes from the fourth row as first shown, which the selection of "003" below is
    // expected to hit for the entries to match.
    const QString address = w.List->RowTexts().at(3).at(DeviceListColumn::ADDRESS);
    w.Select(QStringLiteral("003"));
    const QByteArray dev = address.toLatin1();

    // SentEntry looks only after this mark, so packets from earlier commands can't satisfy a later
    // check.
    qsizetype mark = w.Sent.size();
    w.Answers = {QStringLiteral("45")};
    w.Trigger("Commands/Activate Siren");
    EXPECT_TRUE(w.SentEntry(mark, KeyIds::KEY_ACTIVATE_SIREN, dev + QByteArray::fromHex("001E")));

    mark = w.Sent.size();
    w.Answers = {QStringLiteral("0")};
    w.Trigger("Commands/Activate Siren");
    EXPECT_EQ(w.Sent.size(), mark); // 0 seconds: nothing, quietly
    EXPECT_TRUE(w.Messages.isEmpty());

    // No packet went out for the zero answer, so the same mark still covers this and the next two
    // commands.
    w.Answers = {QStringLiteral("abc")};
    w.Trigger("Commands/Test packets");
    EXPECT_EQ(w.Sent.size(), mark);
    EXPECT_EQ(w.Messages.value(0), QStringLiteral("Numbers only"));

    w.Answers = {QStringLiteral("0")};
    w.Trigger("Commands/Control Output/Activate");
    EXPECT_EQ(w.Sent.size(), mark); // output 0 is refused, not sent as 0xFF
    // QList::value returns an empty text for an index out of range, so a missing second message
    // fails the check instead of reading past the list.
    EXPECT_TRUE(w.Messages.value(1).contains(QLatin1String("Output 0")));

    w.Answers = {QStringLiteral("1")};
    w.Trigger("Commands/Control Output/Activate");
    EXPECT_TRUE(w.SentEntry(mark, KeyIds::KEY_CONTROL_OUTPUT, dev + QByteArray::fromHex("0100000A")));

    mark = w.Sent.size();
    w.Answers = {QStringLiteral("0123456789abcdef")};
    w.Trigger("Units/Add Unit");
    EXPECT_EQ(w.Sent.size(), mark);
    EXPECT_EQ(w.Messages.last(), QStringLiteral("Wrong IEEE Format"));

    // A test row follows the device's own reports.
    mark = w.Sent.size();
    w.Answers = {QStringLiteral("20")};
    w.Trigger("Commands/Test packets");
    // The answer 20 travels after the address as the two bytes 00 14.
    EXPECT_TRUE(w.SentEntry(mark, KeyIds::KEY_TEST_PACKETS, dev + QByteArray::fromHex("0014")));
    TFormTestResults& results = w.List->TestResultsWindow();
    // One test row is made, and its NWK is the one shown in column 2 of the tested device's row.
    ASSERT_EQ(results.Rows().Rows().size(), 1);
    EXPECT_EQ(results.Rows().Rows().first().Nwk, w.List->RowTexts().at(3).at(2));
    Screenshot(results, "test_results");

    // Simulate is hidden until the debug code.
    EXPECT_FALSE(w.List->Menus().SimulateMenuAction()->isVisible());
    w.List->SetDebugMode(true);
    EXPECT_TRUE(w.List->Menus().SimulateMenuAction()->isVisible());
}

TEST(RadioWindows, AddressConfigSendsEachChangeAndRefusesBadFields) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    const QString address = w.List->RowTexts().at(0).at(DeviceListColumn::ADDRESS);
    TFormIEEE& dialog = w.List->AddressConfig();
    dialog.Open(*w.Session.Unit, address);
    ASSERT_TRUE(dialog.isVisible());
    Screenshot(dialog, "address_config");

    qsizetype mark = w.Sent.size();
    // Zone 255 is refused while the name alone would be valid; no field is sent until all are
    // valid, and the dialog stays open.
    dialog.ZoneEdit()->setText(QStringLiteral("255"));
    dialog.NameEdit()->setText(QStringLiteral("Hall"));
    dialog.Save();
    EXPECT_EQ(w.Sent.size(), mark); // one bad field: nothing at all
    EXPECT_TRUE(dialog.isVisible());

    dialog.ZoneEdit()->setText(QStringLiteral("3"));
    dialog.Save();
    // Each changed field goes in its own entry: the name after the address, a zero byte and the
    // text with a trailing zero; the zone after the address as 01 and then the zone, 03 for zone
    // 3.
    EXPECT_TRUE(
        w.SentEntry(mark, KeyIds::KEY_DEVICE_PARAM,
                    address.toLatin1() + QByteArray::fromHex("00") + "Hall" + QByteArray::fromHex("00")));
    EXPECT_TRUE(
        w.SentEntry(mark, KeyIds::KEY_DEVICE_PARAM, address.toLatin1() + QByteArray::fromHex("0103")));
    EXPECT_FALSE(dialog.isVisible());
    // Polls until the unit record, looked up afresh each time, shows both the new name and the new
    // zone.
    ASSERT_TRUE(WaitUntil([&] {
        const IEEEObjectClass* d = w.Session.Unit->FindUnitIEEEByAddress(address);
        return d != nullptr && d->Name == QStringLiteral("Hall") && d->ZoneID == 3;
    }));
}

TEST(RadioWindows, ZoneListAndZoneDialog) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    w.List->ShowZones();
    ASSERT_TRUE(WaitUntil([&] { return w.List->RadioRows().rowCount() == 4; }));
    EXPECT_EQ(w.List->RadioRows().columnCount(), 14);
    EXPECT_EQ(w.List->TitleLabel()->text(), QStringLiteral("Zone List"));
    w.List->resize(1300, 300);
    Screenshot(*w.List, "zone_list");

    // A zone row's first cell is its ID, which is passed back to open the dialog.
    const QString id = w.List->RowTexts().at(0).at(0);
    TFormZone& dialog = w.List->ZoneDialog();
    dialog.OpenZone(*w.Session.Unit, id);
    ASSERT_TRUE(dialog.isVisible());
    Screenshot(dialog, "zone_dialog");
    qsizetype mark = w.Sent.size();
    // An output text that fails the dialog's check blocks the whole save: nothing is sent, the
    // dialog stays open and a message is shown.
    dialog.OutputEdit(ZoneDialogValues::ALARM_1)->setText(QStringLiteral("00112233AABBCCDD:"));
    dialog.Save();
    EXPECT_EQ(w.Sent.size(), mark);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(w.Messages.isEmpty());

    // Reopening reloads the zone, dropping the bad output text before the valid edit.
    dialog.OpenZone(*w.Session.Unit, id);
    dialog.NameEdit()->setText(QStringLiteral("Hall"));
    dialog.Save();
    // The zone ID is sent as a single byte, so this expectation fits only IDs up to 255.
    EXPECT_TRUE(
        w.SentEntry(mark, KeyIds::KEY_SET_ZONE,
                    QByteArray(1, static_cast<char>(id.toInt())) + QByteArray::fromHex("0004") + "Hall"));
    // The row count stays at four: an edit replaces a zone's data and adds no row.
    ASSERT_TRUE(WaitUntil([&] {
        return w.List->RadioRows().rowCount() == 4 && w.Session.Unit->FindZoneObject(id) != nullptr &&
               w.Session.Unit->FindZoneObject(id)->Name == QStringLiteral("Hall");
    }));

    // A new zone opened after editing shows every box cleared.
    dialog.OpenNew();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(dialog.FlagBox(i)->isChecked());
}

TEST(RadioWindows, TreeNeighborsAndRoutesFromTheSimulatedTopology) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    // The tree window opens from the list's button rather than through a menu.
    w.List->RadioTreeButton()->click();
    TFormZigbeeTree& tree = w.List->RadioTreeWindow();
    ASSERT_TRUE(tree.isVisible());
    EXPECT_EQ(tree.MacLabel()->text(), w.Session.Unit->Mac);
    EXPECT_TRUE(tree.ItemsLabel()->text().endsWith(QLatin1String(" items")));
    EXPECT_EQ(tree.Lines().first(), QStringLiteral("Q7 Gateway"));
    // The two filter clicks only vary the screenshot; nothing is checked after them.
    tree.OfflineFilter()->click();
    tree.LowSignal()->click();
    Screenshot(tree, "radio_tree");

    w.Trigger("Radio Network/Get All Neighbors");
    // The neighbors window is checked for appearing and having lines; the routes window below is
    // checked only for appearing.
    ASSERT_TRUE(WaitUntil([&] { return w.List->NeighborsWindow().isVisible(); }, 15000));
    EXPECT_FALSE(w.List->NeighborsWindow().Lines().isEmpty());
    Screenshot(w.List->NeighborsWindow(), "neighbors");
    w.Trigger("Radio Network/Get All Routes");
    ASSERT_TRUE(WaitUntil([&] { return w.List->RoutesWindow().isVisible(); }, 15000));
    Screenshot(w.List->RoutesWindow(), "routes");
}

TEST(RadioWindows, HintsCsvAndBarsBelongToTheDeviceList) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    // The signal column has a delegate that draws bars in the device list; the zone list at the
    // end must have none.
    EXPECT_NE(w.List->RadioList()->itemDelegateForColumn(DeviceListColumn::RADIO_STRENGTH), nullptr);
    // Hints: the signal texts, the parent by name.
    const QList<QStringList> rows = w.List->RowTexts();
    const UnitInfoClass& unit = *w.Session.Unit;
    for (int r = 0; r < rows.size(); ++r) {
        const IEEEObjectClass* device = unit.FindUnitIEEEByAddress(rows[r][DeviceListColumn::ADDRESS]);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(w.List->DeviceCellHint(r, DeviceListColumn::RADIO_STRENGTH), device->RSSIString);
        EXPECT_EQ(w.List->DeviceCellHint(r, DeviceListColumn::PARENT_NWK), ParentHint(unit, *device));
        // Column 5 holds the name, as the CSV check below shows, and carries no hint.
        EXPECT_EQ(w.List->DeviceCellHint(r, 5), QString());
    }
    // A name with the separator and a line break stays in its cell in the file.
    w.Session.Unit->Devices.at(0)->Name = QStringLiteral("Hall;\nEast");
    w.List->RefreshDeviceRows(unit.Mac);
    ASSERT_TRUE(WaitUntil([&] { return w.List->RowTexts().at(0).at(5) == QStringLiteral("Hall;\nEast"); }));
    const QString path = w.Session.WorkFolder() + QStringLiteral("/devices.csv");
    ASSERT_TRUE(w.List->SaveListToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(";Product;Info;\n"));
    // The name's field is quoted and keeps its separator and line break inside the quotes.
    EXPECT_TRUE(text.contains(";\"Hall;\nEast\";"));
    EXPECT_EQ(text.count('\n'), 9 + 1 + 14 + 1); // header block, captions, rows, the break in the name
    // The suggested file name begins with the unit's MAC followed by the list kind.
    EXPECT_TRUE(w.List->DefaultFileName().startsWith(unit.Mac + QStringLiteral("_IEEE_Units_")));

    // The zone list has no bars.
    w.List->ShowZones();
    EXPECT_EQ(w.List->RadioList()->itemDelegateForColumn(DeviceListColumn::RADIO_STRENGTH), nullptr);
}

TEST(RadioWindows, BadInputShowsWhatArrivedAndNeverReachesTheWrongDevice) {
    RadioWindows w;
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.ShowDevices());
    UnitInfoClass& unit = *w.Session.Unit;
    RadioPayloadsClass& radio = w.Session.Handler().Radio();
    // Takes page 0 straight from the simulated radio so the test can feed the parser by hand.
    const std::optional<QByteArray> entry =
        w.Session.Site.Unit(RADIO_UNIT)
            .Radio->AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, QByteArray(2, '\0'), 1400);
    ASSERT_TRUE(entry && entry->size() > 40);
    const QByteArray page = entry->mid(4); // past the entry's id and length
    // From here on the test hands the window its pages: the unit answers nothing more.
    SimMisbehaviourSettings quiet;
    // With no more requests answered, nothing from the unit can overwrite the pages handed in
    // below.
    quiet.StopAfterRequests = 0;
    w.Session.Site.Unit(RADIO_UNIT).Misbehaviour.SetSettings(quiet);

    // A page cut anywhere: the list shows exactly the devices the unit record took from it.
    for (qsizetype cut = 1; cut < page.size(); cut += 13) {
        // Each round clears the devices and parses the cut page, passing the cut length as the
        // size.
        w.List->RefreshRadioList();
        unit.ClearDevices();
        radio.ParseIEEEUnits(unit, static_cast<int>(cut), page.left(cut));
        ASSERT_TRUE(WaitUntil([&] { return w.List->RadioRows().rowCount() == unit.Devices.size(); }))
            << "cut at " << cut;
        QSet<QString> shown;
        for (const QStringList& row : w.List->RowTexts())
            shown.insert(row.at(DeviceListColumn::ADDRESS));
        QSet<QString> held;
        for (const IEEEObjectClass* device : unit.Devices)
            held.insert(device->Address);
        // Sets ignore order, so the check holds under any sort; with the row count already equal,
        // a duplicate row would show up as a set mismatch.
        EXPECT_EQ(shown, held) << "cut at " << cut;
        EXPECT_EQ(w.List->CountLabel()->text(), QStringLiteral("Count: %1").arg(unit.Devices.size()));
    }

    // The device of an open Address Config vanishes (and another takes its place in the list):
    // saving sends nothing and closes the dialog.
    radio.ParseIEEEUnits(unit, static_cast<int>(page.size()), page);
    ASSERT_GE(unit.Devices.size(), 2);
    const QString address = unit.Devices.at(0)->Address;
    TFormIEEE& dialog = w.List->AddressConfig();
    dialog.Open(unit, address);
    unit.ClearDevices();
    QByteArray moved = page; // the first record's address (after its 2-byte position) changed
    // XOR with a non-zero byte always changes the byte, so the first record's old address can no
    // longer be found.
    moved[9] = static_cast<char>(moved.at(9) ^ 0x5A);
    radio.ParseIEEEUnits(unit, static_cast<int>(moved.size()), moved);
    ASSERT_EQ(unit.FindUnitIEEEByAddress(address), nullptr);
    const qsizetype mark = w.Sent.size();
    dialog.NameEdit()->setText(QStringLiteral("Hall"));
    // The device has gone, so saving sends nothing even though a field changed, and the dialog
    // closes.
    dialog.Save();
    EXPECT_EQ(w.Sent.size(), mark);
    EXPECT_FALSE(dialog.isVisible());

    // A result after "Clear Results" for a test no row lists any more: no row is made up for it
    // and no other row changes; a new start is shown as usual.
    TFormTestResults& results = w.List->TestResultsWindow();
    // Starts a test for NWK 1A2B with count 10 and clears it, so no row is left for that NWK.
    results.StartTest(&unit, 10, QStringLiteral("1A2B"));
    results.ClearResults();
    RadioTestResult late;
    // The commas chain the assignments into one report for the cleared NWK.
    late.TestTimer = 3, late.TestCount = 10, late.TestUnitNWK = 0x1A2B, late.TestResults = 6;
    results.ShowTestResult(&unit, late);
    EXPECT_EQ(results.List()->topLevelItemCount(), 0);
    // The same NWK with a different timer and no results counts as a new start and gets a row,
    // with the NWK in column 2.
    late.TestTimer = 0xFFFF, late.TestResults = 0;
    results.ShowTestResult(&unit, late);
    ASSERT_EQ(results.List()->topLevelItemCount(), 1);
    EXPECT_EQ(results.List()->topLevelItem(0)->text(2), QStringLiteral("1A2B"));
}
