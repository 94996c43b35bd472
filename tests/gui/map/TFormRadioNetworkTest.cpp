/*
 * Drives the radio network map window end to end: a StatusTestSession opens a simulated gateway,
 * its device list fetches the devices, and "Visualize Network" opens the map as a child of that
 * list. MapWindows holds this chain and swaps the map's message, save-file, text-prompt and
 * confirm dialogs for callbacks that record what was asked and answer from queued lists, so no
 * dialog ever waits for a person. Packets sent by the handler are captured from its sendPacket
 * signal, letting tests look for the requests an action produced. The tests cover drawing,
 * dragging, saving and reloading places in the unit's network file, background images, hover and
 * context-menu commands, and a large irregular network.
 */
#include "gui/map/TFormRadioNetwork.h"

#include "../status/StatusTestSession.h"
#include "core/map/NwkFileClass.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/unit/KeyIds.h"
#include "gui/radio/TFormNeighbors.h"
#include "gui/radio/TFormRoutes.h"
#include "gui/radio/TFormTestResults.h"
#include "gui/status/TFormInfoList.h"
#include "sim/SimRadioNetwork.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr int RADIO_UNIT = 1; // the demo gateway with 14 devices

// The folder is created on each call, so any test can save a shot without setting it up.
QString ShotFolder() {
    const QString folder = QStringLiteral("/tmp/shots/radio-map");
    QDir().mkpath(folder);
    return folder;
}

// The device list of the demo gateway with its map opened by "Visualize Network"; the map's boxes
// answered and its packets recorded.
struct MapWindows {
    StatusTestSession Session;
    std::unique_ptr<TFormInfoList> List;
    TFormRadioNetwork* Map = nullptr;
    // Every packet the handler sends, appended in order; a test notes the size before an action
    // and searches only the entries after it.
    QList<QByteArray> Sent;
    QStringList Messages;
    // Queued replies for the text prompt, taken from the front; when empty the prompt counts as
    // cancelled.
    QStringList Answers;
    QStringList SaveAnswers; // what the save dialog answers, in order ("" = cancelled)
    // Counts calls of the save-file callback, so tests can tell whether saving asked for a file or
    // wrote without asking.
    int SaveDialogs = 0;

    // The packet capture is connected before ShowDevices so the requests it triggers are recorded;
    // the wait then polls with 20000 as its limit until the unit holds the expected device count,
    // 14 by default for the demo gateway.
    bool Open(qsizetype devices = 14) {
        QString error;
        if (!Session.Open(RADIO_UNIT, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        List = std::make_unique<TFormInfoList>(*Session.Main);
        QObject::connect(&Session.Handler(), &UnitConfigHandlerClass::sendPacket,
                         [this](const QByteArray& packet, quint8, const QString&) { Sent.append(packet); });
        List->ShowDevices();
        if (!WaitUntil([this, devices] { return Session.Unit->Devices.size() == devices; }, 20000))
            return false;
        return ShowMap();
    }

    // The callbacks are installed only after the click, so whatever the map does while opening
    // runs with its own defaults; the method is called again to reopen the map after it was
    // closed.
    bool ShowMap() {
        List->VisualizeButton()->click();
        Map = List->findChild<TFormRadioNetwork*>();
        if (Map == nullptr)
            return false;
        Map->ShowMessage = [this](QWidget*, const QString& text) { Messages.append(text); };
        // With no queued answer the dialog accepts the proposed path unchanged; a queued empty
        // string stands for a cancelled dialog.
        Map->ChooseSaveFile = [this](QWidget*, const QString& proposed, const QString&) {
            ++SaveDialogs;
            return SaveAnswers.isEmpty() ? proposed : SaveAnswers.takeFirst();
        };
        Map->AskText = [this](QWidget*, const QString&, const QString&) -> std::optional<QString> {
            return Answers.isEmpty() ? std::nullopt : std::optional<QString>(Answers.takeFirst());
        };
        Map->Confirm = [](QWidget*, const QString&) { return true; };
        return true;
    }

    // The file the map is expected to treat as this unit's own: the default name for the unit's
    // MAC inside the session's work folder.
    QString OwnFile() const {
        return QDir(Session.Main->WorkFolder()).filePath(NwkFileClass::DefaultFileName(Session.Unit->Mac));
    }

    // Returns the first repeater in the unit's device order, or nullptr; tests dereference the
    // result directly, so the network used must contain one.
    const IEEEObjectClass* FirstRepeater() const {
        for (const IEEEObjectClass* device : Session.Unit->Devices)
            if (MapSymbols::IsRepeater(*device))
                return device;
        return nullptr;
    }

    // The grab point sits 5,5 inside the symbol and the pointer moves in two steps, for a shift of
    // (30,30) first to grab+(15,15) and then to grab+(30,30), before the drag ends.
    void Drag(const QString& key, QPointF by) {
        MapSymbolItem* symbol = Map->Symbol(key);
        const QPointF grab = symbol->pos() + QPointF(5, 5);
        Map->Mouse().DragStarted(key, grab);
        Map->Mouse().DragMoved(key, grab + by / 2);
        Map->Mouse().DragMoved(key, grab + by);
        Map->Mouse().DragEnded(key);
    }
};

// A floor plan to put under the map.
QString FloorPlan(const QString& folder) {
    // The fill colour chosen here is read back from the exported picture later in the test.
    QImage plan(800, 500, QImage::Format_RGB32);
    plan.fill(QColor(245, 240, 225));
    QPainter painter(&plan);
    painter.setPen(QPen(QColor(60, 60, 60), 6));
    painter.drawRect(20, 20, 760, 460);
    painter.drawLine(300, 20, 300, 300);
    painter.drawLine(20, 300, 600, 300);
    painter.drawLine(600, 300, 600, 480);
    painter.setFont(QFont(QString(), 18));
    painter.drawText(100, 150, QStringLiteral("Office"));
    painter.drawText(450, 150, QStringLiteral("Hall"));
    painter.drawText(200, 400, QStringLiteral("Storage"));
    painter.end();
    const QString path = folder + QStringLiteral("/floorplan.png");
    plan.save(path);
    return path;
}

TEST(RadioMap, VisualizeNetworkDrawsTheDemoGateway) {
    MapWindows w;
    ASSERT_TRUE(w.Open());
    TFormRadioNetwork& map = *w.Map;
    EXPECT_TRUE(map.isVisible());
    EXPECT_EQ(map.windowTitle(), QStringLiteral("Radio Network"));
    EXPECT_EQ(map.UnitsLabel()->text(), QStringLiteral("14 Units"));
    EXPECT_TRUE(map.GatewaySymbol()->isVisible());
    EXPECT_EQ(map.GatewaySymbol()->toolTip(), QStringLiteral("Gateway"));
    for (const IEEEObjectClass* device : w.Session.Unit->Devices) {
        const MapSymbolItem* symbol = map.Symbol(device->Address);
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->isVisible());
        EXPECT_EQ(symbol->toolTip(), MapSymbols::HintText(*device));
        EXPECT_TRUE(map.Scene()->sceneRect().contains(symbol->pos()));
    }
    // At least one line per device on the 14-device demo gateway.
    EXPECT_GE(map.LineCount(), 14);
    map.OptionBox(QStringLiteral("Name"))->setChecked(true);
    map.OptionBox(QStringLiteral("Signal"))->setChecked(true);
    const IEEEObjectClass& first = *w.Session.Unit->Devices.first();
    ASSERT_NE(map.Label(first.Address), nullptr);
    EXPECT_TRUE(map.Label(first.Address)->isVisible());
    map.grab().save(ShotFolder() + QStringLiteral("/map.png"));

    // Hide End Devices leaves detectors of hardware 1 and 5 off the map and the count.
    map.OptionBox(QStringLiteral("Hide End Devices"))->setChecked(true);
    int ends = 0;
    // The end devices are counted with the same classification the map uses, so the expected label
    // is 14 minus that count rather than a fixed number.
    for (const IEEEObjectClass* device : w.Session.Unit->Devices)
        ends += MapSymbols::IsEndDevice(*device) ? 1 : 0;
    EXPECT_EQ(map.UnitsLabel()->text(), QString::number(14 - ends) + QStringLiteral(" Units"));
    map.OptionBox(QStringLiteral("Hide End Devices"))->setChecked(false);

    // With a floor plan below, stretched over the drawing area.
    map.SetBackgroundImage(FloorPlan(w.Session.Main->WorkFolder()));
    ASSERT_TRUE(map.BackgroundItem()->isVisible());
    // The plan is scaled to the layout's width and to its height minus one.
    EXPECT_EQ(map.BackgroundItem()->pixmap().width(), map.Layout().Width());
    EXPECT_EQ(map.BackgroundItem()->pixmap().height(), map.Layout().Height() - 1);
    map.grab().save(ShotFolder() + QStringLiteral("/map_background.png"));
    // "Export picture…" saves what is drawn, background included.
    const QString picture = w.Session.Main->WorkFolder() + QStringLiteral("/map.png");
    ASSERT_TRUE(map.ExportPicture(picture));
    const QImage exported(picture);
    // The export must match the viewport's size, and a point a tenth into each dimension must show
    // the plan's fill colour, proving the background is part of it.
    EXPECT_EQ(exported.size(), map.View()->viewport()->size());
    EXPECT_EQ(exported.pixelColor(map.Layout().Width() / 10, map.Layout().Height() / 10),
              QColor(245, 240, 225));

    // "Fit to window": every placed symbol and label in view, labels above the top row included.
    map.FontSizeBox()->setValue(30); // labels wider than the drawing area's edges allow
    const QRectF area(0, 0, map.Layout().Width(), map.Layout().Height());
    // First proves that at size 30 at least one label leaves the drawing area, so the fit check
    // below covers labels that stick out.
    bool sticksOut = false;
    for (const IEEEObjectClass* device : w.Session.Unit->Devices)
        sticksOut = sticksOut || !area.contains(map.Label(device->Address)->sceneBoundingRect());
    EXPECT_TRUE(sticksOut);
    map.FitAction()->setChecked(true);
    // The visible scene rectangle is widened by one unit on every side to absorb rounding in the
    // mapping.
    const QRectF seen =
        map.View()->mapToScene(map.View()->viewport()->rect()).boundingRect().adjusted(-1, -1, 1, 1);
    for (const IEEEObjectClass* device : w.Session.Unit->Devices) {
        EXPECT_TRUE(seen.contains(map.Symbol(device->Address)->sceneBoundingRect()));
        const MapLabelItem* label = map.Label(device->Address);
        EXPECT_TRUE(label == nullptr || !label->isVisible() || seen.contains(label->sceneBoundingRect()));
    }
    map.FitAction()->setChecked(false);
    // Unchecking fit must return the view to an unscaled transform.
    EXPECT_TRUE(map.View()->transform().isIdentity());
    map.FontSizeBox()->setValue(8);

    // The returned menu is deleted here once its texts and picture are taken.
    QMenu* menu = map.ContextMenu(w.FirstRepeater()->Address);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Get Neighbors"), QStringLiteral("Get Routes"),
                                  QStringLiteral("Get All Neighbors"), QStringLiteral("Get All Routes"),
                                  QStringLiteral("Test repeater")}));
    menu->adjustSize();
    menu->grab().save(ShotFolder() + QStringLiteral("/context_menu.png"));
    delete menu;
}

TEST(RadioMap, DraggedPlacesSurviveClosingTheWindow) {
    MapWindows w;
    ASSERT_TRUE(w.Open());
    const IEEEObjectClass& repeater = *w.FirstRepeater();
    const QPointF before = w.Map->Symbol(repeater.Address)->pos();
    // Dragging moves the symbol's own lines with it.
    MapSymbolItem* symbol = w.Map->Symbol(repeater.Address);
    // The drag starts at the symbol's own position, so after one move it must sit exactly (40,50)
    // away, and the save button appears before the drag has even ended.
    w.Map->Mouse().DragStarted(repeater.Address, before);
    w.Map->Mouse().DragMoved(repeater.Address, before + QPointF(40, 50));
    EXPECT_EQ(symbol->pos(), before + QPointF(40, 50));
    EXPECT_TRUE(w.Map->SaveSettingsButton()->isVisible());
    w.Map->Mouse().DragEnded(repeater.Address);
    EXPECT_EQ(w.Map->Symbol(repeater.Address)->pos(), before + QPointF(40, 50));
    // Everything set aside while dragging is back on the map.
    for (const IEEEObjectClass* device : w.Session.Unit->Devices)
        EXPECT_TRUE(w.Map->Symbol(device->Address)->isVisible());
    EXPECT_TRUE(w.Map->GatewaySymbol()->scene() == w.Map->Scene() && w.Map->GatewaySymbol()->isVisible());
    EXPECT_EQ(w.Map->UnitsLabel()->text(), QStringLiteral("14 Units"));

    // No file of this unit yet: "Save settings!" asks where, proposing the unit's own file.
    w.Map->SaveSettingsButton()->click();
    EXPECT_EQ(w.SaveDialogs, 1);
    // The callback returned the proposed path, so the unit's own file now exists.
    EXPECT_TRUE(QFile::exists(w.OwnFile()));
    EXPECT_FALSE(w.Map->SaveSettingsButton()->isVisible());
    w.Map->close();

    // A fresh node table (as after a restart) reads the unit's file when the map opens.
    w.Map->Nodes().Clear();
    ASSERT_TRUE(w.ShowMap());
    EXPECT_EQ(w.Map->Symbol(repeater.Address)->pos(), before + QPointF(40, 50));
    EXPECT_EQ(w.Map->LastFile(), w.OwnFile());
    // Its own file known, "Save settings!" writes it without asking.
    w.Drag(repeater.Address, QPointF(-20, 0));
    w.Map->SaveSettingsButton()->click();
    // Still one dialog: this save went to the known file without asking.
    EXPECT_EQ(w.SaveDialogs, 1);
    QFile own(w.OwnFile());
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    const MapNode* node = w.Map->Nodes().Find(repeater.Address);
    // Each node is written as its address, a semicolon, its X and another semicolon; the test
    // looks for that piece in the file.
    EXPECT_TRUE(own.readAll().contains(
        (repeater.Address + QLatin1Char(';') + QString::number(node->X) + QLatin1Char(';')).toUtf8()));

    // A resize offers to read the file again; reading it puts the saved places back.
    w.Map->resize(w.Map->width() + 200, w.Map->height() + 100);
    // Processing events delivers the resize before the button is checked.
    QApplication::processEvents();
    ASSERT_TRUE(w.Map->ReloadSettingsButton()->isVisible());
    w.Map->ReloadSettingsButton()->click();
    EXPECT_FALSE(w.Map->ReloadSettingsButton()->isVisible());
    EXPECT_EQ(w.Map->Nodes().Find(repeater.Address)->X, node->X);
    // "Reset Coordinates" forgets every place: the layout chooses them afresh.
    w.Map->resize(w.Map->width() - 200, w.Map->height() - 100);
    QApplication::processEvents();
    w.Map->ResetCoordinates();
    EXPECT_EQ(w.Map->Symbol(repeater.Address)->pos(), before);
}

// The map loads another unit's file and is then dragged; saving must ask for a file instead of
// reusing that one, and a cancelled dialog leaves that file byte for byte as written and the save
// button still shown.
TEST(RadioMap, SaveSettingsNeverWritesAnotherUnitsFile) {
    MapWindows w;
    ASSERT_TRUE(w.Open());
    const QString other =
        QDir(w.Session.Main->WorkFolder()).filePath(QStringLiteral("02-3C-A7-00-09-09_NetworkInfo.nwk"));
    QString reason;
    ASSERT_TRUE(NwkFileClass::WriteFile(other, "FontSize;9;\r\n", reason));
    ASSERT_TRUE(w.Map->LoadFrom(other));
    EXPECT_EQ(w.Map->Layout().FontSize, 9);
    EXPECT_EQ(w.Map->FontSizeBox()->value(), 9);
    w.Drag(w.FirstRepeater()->Address, QPointF(30, 30));
    w.SaveAnswers << QString(); // the dialog is cancelled
    w.Map->SaveSettingsButton()->click();
    EXPECT_EQ(w.SaveDialogs, 1);
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("FontSize;9;\r\n"));
    EXPECT_TRUE(w.Map->SaveSettingsButton()->isVisible());
}

TEST(RadioMap, AFailedSaveSaysSoAndKeepsSaveSettings) {
    MapWindows w;
    ASSERT_TRUE(w.Open());
    w.Drag(w.FirstRepeater()->Address, QPointF(10, 10));
    // The path is in a folder that does not exist, so writing it fails.
    w.SaveAnswers << QStringLiteral("/nonexistent-folder/map.nwk");
    w.Map->SaveSettingsButton()->click();
    EXPECT_EQ(w.Messages, QStringList{QStringLiteral("Unable to save file")});
    EXPECT_TRUE(w.Map->SaveSettingsButton()->isVisible());
    // A failed save must not make that path the map's known file.
    EXPECT_TRUE(w.Map->LastFile().isEmpty());
}

// The background path is a named pipe, and opening a pipe for reading blocks until a writer
// appears, so the map returning at all shows it never opened it; /dev/zero, which never ends, is
// refused as well. The oversized thickness lands on the box's maximum, and saving writes the
// background path back exactly as it was given.
TEST(RadioMap, AnUnusableBackgroundNeverBlocksAndIsWrittenBackUnchanged) {
    MapWindows w;
    ASSERT_TRUE(w.Open());
    const QString fifo = w.Session.Main->WorkFolder() + QStringLiteral("/plan.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString reason;
    ASSERT_TRUE(NwkFileClass::WriteFile(
        w.OwnFile(), ("Background;" + fifo + ";\r\nLineThickness;1000;\r\n").toUtf8(), reason));
    w.Map->close();
    ASSERT_TRUE(w.ShowMap()); // returns: the pipe is never opened
    EXPECT_FALSE(w.Map->BackgroundItem()->isVisible());
    EXPECT_EQ(w.Map->ThicknessBox()->value(), RadioNetworkLayout::MAX_LINE_THICKNESS);
    w.Map->SetBackgroundImage(QStringLiteral("/dev/zero"));
    EXPECT_FALSE(w.Map->BackgroundItem()->isVisible());
    w.Map->SetBackgroundImage(fifo);
    ASSERT_TRUE(w.Map->SaveTo(w.OwnFile()));
    QFile file(w.OwnFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(
        ("Background;" + fifo + ";\r\nFontSize;8;\r\nLineThickness;20;\r\n").toUtf8()));
}

TEST(RadioMap, RestingOnARepeaterShowsItsNeighborsAndTheContextMenuCommands) {
    MapWindows w;
    ASSERT_TRUE(w.Open());
    UnitInfoClass& unit = *w.Session.Unit;
    const IEEEObjectClass& repeater = *w.FirstRepeater();
    // Neighbor entries are added in both directions with LQI 201 and 198, and hovering is expected
    // to draw a single line for the pair.
    unit.FindOrAddNeighbor(repeater.NWK, 0)->rxLqi = 201;
    unit.FindOrAddNeighbor(0, repeater.NWK)->rxLqi = 198;
    w.Map->Mouse().SymbolEntered(repeater.Address);
    EXPECT_EQ(w.Map->LinkLabelCount(), 2); // a line and its "201 LQI" label
    EXPECT_TRUE(w.List->NeighborsWindow().isVisible());
    EXPECT_EQ(w.List->NeighborsWindow().OwnerFilter(), repeater.NWK);
    EXPECT_EQ(w.List->RoutesWindow().OwnerFilter(), repeater.NWK);
    w.Map->grab().save(ShotFolder() + QStringLiteral("/map_neighbors.png"));
    w.Map->Mouse().SymbolLeft(repeater.Address);
    EXPECT_EQ(w.Map->LinkLabelCount(), 0);
    // An empty key stands for the gateway, whose filter is 0.
    w.Map->Mouse().SymbolEntered(QString()); // the gateway
    EXPECT_EQ(w.List->NeighborsWindow().OwnerFilter(), 0);
    w.Map->Mouse().SymbolLeft(QString());

    const qsizetype from = w.Sent.size();
    w.Map->GetNeighbors(repeater.Address);
    w.Map->GetAllRoutes();
    // Builds the exact key entry and searches for its bytes inside each packet sent after the
    // noted index.
    const auto sentEntry = [&](quint16 key, const QByteArray& value) {
        const QByteArray entry = ConfigEnvelopeClass::KeyEntry(key, value);
        for (qsizetype i = from; i < w.Sent.size(); ++i)
            if (w.Sent[i].contains(entry))
                return true;
        return false;
    };
    EXPECT_TRUE(sentEntry(KeyIds::KEY_GET_NEIGHBORS, repeater.Address.toLatin1()));
    // Asking for all routes sends a value of sixteen F characters rather than one device's
    // address.
    EXPECT_TRUE(sentEntry(KeyIds::KEY_GET_ROUTES, QByteArray("FFFFFFFFFFFFFFFF")));
    // The first answer is refused with "Numbers only"; the second is accepted and opens the test
    // results window.
    w.Answers << QStringLiteral("many") << QStringLiteral("5");
    w.Map->TestRepeater(repeater.Address);
    EXPECT_EQ(w.Messages.last(), QStringLiteral("Numbers only"));
    w.Map->TestRepeater(repeater.Address);
    EXPECT_TRUE(w.List->TestResultsWindow().isVisible());
}

TEST(RadioMap, AHostileNetworkShowsEveryDevice) {
    // 700 devices, a 30-deep chain, two repeaters parenting each other, a parent that is no device.
    MapWindows w;
    // The radio is replaced before Open so the session serves the stress network from its first
    // request.
    w.Session.DemoSite().Unit(RADIO_UNIT).Radio = SimRadioNetwork::Stress();
    ASSERT_TRUE(w.Open(SimRadioNetwork::STRESS_DEVICES));
    EXPECT_EQ(w.Map->UnitsLabel()->text(), QStringLiteral("700 Units"));
    for (const IEEEObjectClass* device : w.Session.Unit->Devices) {
        const MapSymbolItem* symbol = w.Map->Symbol(device->Address);
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->isVisible());
        EXPECT_TRUE(w.Map->Scene()->sceneRect().contains(symbol->pos()));
    }
    w.Map->grab().save(ShotFolder() + QStringLiteral("/map_stress.png"));
}

} // namespace
