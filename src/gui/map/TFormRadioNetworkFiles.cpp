// The map window's files (the ".nwk" layout, the background picture, the exported picture) and the
// commands of a symbol's context menu.
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/map/NwkFileClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/map/TFormRadioNetwork.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

namespace {

namespace E = RadioCommandEncoder;

// Both file choosers use this filter, and it lists both cases of the extension, so upper-case file
// names also show on case-sensitive file systems.
const QString NWK_FILTER = QStringLiteral("Q7 Network files (*.nwk *.NWK)");

} // namespace

// The unit's own layout file is the name NwkFileClass derives from the MAC, inside the work
// folder. LoadFrom compares a loaded file's name with this name to decide whether "Save settings!"
// may write back to it.
QString TFormRadioNetwork::OwnFilePath() const {
    return QDir(Main.WorkFolder()).filePath(NwkFileClass::DefaultFileName(Mac));
}

void TFormRadioNetwork::SaveAs() {
    // The chooser proposes the unit's own file. When it is cancelled it returns an empty path,
    // nothing is written, and the changed flag and the buttons stay as they were.
    const QString path = ChooseSaveFile(this, OwnFilePath(), NWK_FILTER);
    if (!path.isEmpty())
        SaveTo(path);
}

void TFormRadioNetwork::Load() {
    const QString path = ChooseOpenFile(this, Main.WorkFolder(), NWK_FILTER);
    if (!path.isEmpty())
        LoadFrom(path);
}

bool TFormRadioNetwork::SaveTo(const QString& path) {
    QString reason;
    // On failure the reason goes only to the log and the user sees a short message. The Save
    // button stays visible while changes remain unsaved.
    if (!NwkFileClass::WriteFile(path, NwkFileClass::Build(MapLayout), reason)) {
        WriteLog(QStringLiteral("Unable to save file ") + path + QStringLiteral(": ") + reason);
        ShowMessage(this, QStringLiteral("Unable to save file"));
        // What was not saved is still to be saved.
        SaveSettings->setVisible(ChangedSinceSaved);
        return false;
    }
    // On success the path is remembered together with the current MAC, so SaveSettingsClicked can
    // write there again without asking.
    ChangedSinceSaved = false;
    LastSaveFile = path;
    LastSaveFileMac = Mac;
    HideSaveButtons();
    return true;
}

bool TFormRadioNetwork::LoadFrom(const QString& path) {
    // A file that cannot be read returns false at once, with no message, and leaves the remembered
    // file and the widgets as they were.
    if (!NwkFileClass::ReadFile(path, MapLayout))
        return false;
    // Only the unit's own file is kept for "Save settings!": saving another unit's layout over its
    // file would move that unit's symbols.
    if (QFileInfo(path).fileName() == NwkFileClass::DefaultFileName(Mac)) {
        LastSaveFile = path;
        LastSaveFileMac = Mac;
    } else {
        LastSaveFile.clear();
        LastSaveFileMac.clear();
    }
    // The spin boxes take the loaded values with their signals blocked, so copying the file's
    // values in fires none of their change handlers.
    const QSignalBlocker thickness(Thickness);
    const QSignalBlocker font(FontSize);
    Thickness->setValue(MapLayout.LineThickness);
    FontSize->setValue(MapLayout.FontSize);
    // The picture is read again only when the file names a different one. Either way it is
    // rescaled to the layout's size.
    ShowBackground();
    // With no unit open, the file's layout is still drawn, but no network is built from devices.
    if (UnitInfoClass* unit = Unit())
        MapLayout.CreateNetwork(*unit);
    Redraw();
    return true;
}

void TFormRadioNetwork::SaveSettingsClicked() {
    // Save settings writes straight back only to a remembered file of this same unit. A file
    // remembered for another MAC, or none at all, falls back to the Save As chooser.
    if (LastSaveFile.isEmpty() || LastSaveFileMac != Mac) {
        SaveAs();
        return;
    }
    WriteLog(QStringLiteral("Save LastSaveFile: ") + LastSaveFile);
    SaveTo(LastSaveFile);
}

void TFormRadioNetwork::ReloadSettingsClicked() {
    // With nothing remembered there is nothing to reload, and the buttons stay as they are.
    if (LastSaveFile.isEmpty())
        return;
    WriteLog(QStringLiteral("Load LastSaveFile: ") + LastSaveFile);
    // The buttons are hidden before loading because LoadFrom does not hide them, and they stay
    // hidden even if the read fails.
    HideSaveButtons();
    LoadFrom(LastSaveFile);
}

void TFormRadioNetwork::LoadBackgroundImage() {
    const QString path =
        ChooseOpenFile(this, Main.WorkFolder(), QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (path.isEmpty())
        return;
    SetBackgroundImage(path);
    // SetBackgroundImage keeps the name even when reading fails, so a null pixmap is the only sign
    // of failure here.
    if (BackgroundSource.isNull())
        ShowMessage(this, QStringLiteral("The picture could not be read: ") + path);
}

void TFormRadioNetwork::SetBackgroundImage(const QString& path) {
    MapLayout.Background = path;
    ShowBackground();
    Redraw();
}

void TFormRadioNetwork::ClearBackgroundImage() {
    MapLayout.Background.clear();
    ShowBackground();
    Redraw();
}

// The picture is read only from a regular file of sensible size: a pipe or a device named in a
// layout file would stall the window. The name is kept either way, so the file keeps it.
void TFormRadioNetwork::ShowBackground() {
    const QString& path = MapLayout.Background;
    // The file is decoded only when the name changes. For the same name only the scaling below is
    // redone, for example after the layout's size changed. An empty name resets the cache and
    // hides the picture.
    if (path != BackgroundSourcePath) {
        BackgroundSourcePath = path;
        BackgroundSource = QPixmap();
        if (!path.isEmpty() && NwkFileClass::IsReadableRegularFile(path)) {
            QImageReader reader(path);
            const QImage image = reader.read();
            if (!image.isNull())
                BackgroundSource = QPixmap::fromImage(image);
        }
    }
    if (BackgroundSource.isNull()) {
        BackgroundPicture->hide();
        return;
    }
    // The picture is stretched, ignoring aspect ratio, to the layout's width and one pixel less
    // than its height (at least 1). For example, an 800x600 layout gives an 800x599 picture.
    BackgroundPicture->setPixmap(BackgroundSource.scaled(MapLayout.Width(),
                                                         std::max(1, MapLayout.Height() - 1),
                                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    BackgroundPicture->setPos(0, 0);
    BackgroundPicture->show();
}

void TFormRadioNetwork::ResetCoordinates() {
    UnitInfoClass* unit = Unit();
    // Coordinates are reset only with an open unit and a confirmed question, but the map is
    // redrawn either way.
    if (unit != nullptr && Confirm(this, QStringLiteral("Reset all coordinates?")))
        MapLayout.ResetCoordinates(*unit);
    Redraw();
}

bool TFormRadioNetwork::ExportPicture(const QString& path) {
    // The viewport is grabbed as shown, so the file has the current zoom and scroll position
    // rather than the whole scene. A failed grab and a failed PNG write give the same message.
    const QPixmap picture = MapView->viewport()->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        ShowMessage(this, QStringLiteral("Unable to save file"));
        return false;
    }
    return true;
}

void TFormRadioNetwork::SetFitToWindow(bool fit) {
    if (!fit) {
        // Fit off means scale 1:1, with the scene rect being exactly the layout area.
        MapView->resetTransform();
        MapScene->setSceneRect(0, 0, MapLayout.Width(), MapLayout.Height());
        return;
    }
    // With fit on, the rect is the layout area grown to cover every visible item except the
    // background. That keeps symbols and labels placed beyond the area, such as a label rising
    // above y 0, in view.
    QRectF shown(0, 0, MapLayout.Width(), MapLayout.Height());
    for (QGraphicsItem* item : MapScene->items())
        if (item->isVisible() && item != BackgroundPicture)
            shown |= item->sceneBoundingRect();
    MapScene->setSceneRect(shown);
    MapView->fitInView(shown, Qt::KeepAspectRatio);
}

// ---- context menu ---------------------------------------------------------------------------------

QMenu* TFormRadioNetwork::ContextMenu(const QString& key) {
    // The menu is a child of the window, and each action keeps its own copy of the key.
    // ContextMenuRequested deletes the menu after exec returns.
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Get Neighbors"), this, [this, key] { GetNeighbors(key); });
    menu->addAction(QStringLiteral("Get Routes"), this, [this, key] { GetRoutes(key); });
    menu->addAction(QStringLiteral("Get All Neighbors"), this, [this] { GetAllNeighbors(); });
    menu->addAction(QStringLiteral("Get All Routes"), this, [this] { GetAllRoutes(); });
    // The gateway is not tested.
    menu->addAction(QStringLiteral("Test repeater"), this, [this, key] { TestRepeater(key); })
        ->setEnabled(!key.isEmpty());
    return menu;
}

bool TFormRadioNetwork::SendCommand(const RadioCommandResult& result) {
    // A refused command is always logged, but the message box is skipped for quiet results.
    if (!result.ok()) {
        WriteLog(QStringLiteral("Radio command refused: ") + result.Error);
        if (!result.Quiet)
            ShowMessage(this, result.Error);
        return false;
    }
    // Commands go to the config handler's current unit: only while that is the unit on the map.
    UnitInfoClass* unit = Unit();
    // This also refuses when the handler has moved on to another unit since the map was opened.
    if (unit == nullptr || Handler().CurrentUnit() != unit) {
        ShowMessage(this, QStringLiteral("The unit of this map is no longer open"));
        return false;
    }
    const RadioCommand& command = *result.Command;
    const QString text = QString::fromLatin1(command.Value);
    // Read commands request the key's value, and others post the value, taken as Latin-1 text. The
    // return value is whatever the handler reports.
    return command.Send == RadioCommand::Read ? Handler().RequestKeyString(command.Key, text)
                                              : Handler().PostKeyString(command.Key, text);
}

QString TFormRadioNetwork::NodeOf(const QString& key, QString& address) const {
    // An empty key means the gateway, with its fixed address and the node text "GATEWAY".
    // Otherwise the address is the key itself, and the node text comes from the device's NWK. The
    // node text is empty when the unit or the device is not found, so callers send nothing.
    if (key.isEmpty()) {
        address = QString::fromLatin1(RadioAddress::GATEWAY);
        return QStringLiteral("GATEWAY");
    }
    const UnitInfoClass* unit = Unit();
    const IEEEObjectClass* device = unit != nullptr ? unit->FindUnitIEEEByAddress(key) : nullptr;
    address = key;
    return device != nullptr ? NwkText(device->NWK) : QString();
}

void TFormRadioNetwork::GetNeighbors(const QString& key) {
    QString address;
    const QString node = NodeOf(key, address);
    // Polling starts only after the command has actually gone out.
    if (!node.isEmpty() && SendCommand(E::GetNeighbors(address)))
        Handler().Radio().StartRequestingNeighbors(node);
}

void TFormRadioNetwork::GetRoutes(const QString& key) {
    QString address;
    const QString node = NodeOf(key, address);
    if (!node.isEmpty() && SendCommand(E::GetRoutes(address)))
        Handler().Radio().StartRequestingRoutes(node);
}

void TFormRadioNetwork::GetAllNeighbors() {
    // The command is sent to the ALL address, and polling then waits for answers from "ALL".
    if (SendCommand(E::GetNeighbors(QString::fromLatin1(RadioAddress::ALL))))
        Handler().Radio().StartRequestingNeighbors(QStringLiteral("ALL"));
}

void TFormRadioNetwork::GetAllRoutes() {
    if (SendCommand(E::GetRoutes(QString::fromLatin1(RadioAddress::ALL))))
        Handler().Radio().StartRequestingRoutes(QStringLiteral("ALL"));
}

void TFormRadioNetwork::TestRepeater(const QString& key) {
    UnitInfoClass* unit = Unit();
    const IEEEObjectClass* device =
        key.isEmpty() || unit == nullptr ? nullptr : unit->FindUnitIEEEByAddress(key);
    // The gateway (empty key) and devices that are not found return before the count is asked for.
    if (device == nullptr) // the gateway is not tested
        return;
    const std::optional<QString> text =
        AskText(this, QStringLiteral("Nr of testpackets"), QStringLiteral("Count"));
    // Cancelling the box returns without a message.
    if (!text)
        return;
    // Input that is not a decimal number is answered with "Numbers only". Zero or negative counts
    // return silently below.
    const std::optional<qint64> count = E::ParseDecimal(text->trimmed());
    if (!count) {
        ShowMessage(this, QStringLiteral("Numbers only"));
        return;
    }
    // The NWK text is taken before sending and passed to the result view.
    const QString nwk = NwkText(device->NWK);
    if (*count <= 0 || !SendCommand(E::TestPackets(key, *count)))
        return;
    Handler().Radio().StartRequestingTestResults();
    // The result view starts only when the list window has set StartTest.
    if (StartTest)
        StartTest(unit, static_cast<quint16>(*count), nwk);
}
