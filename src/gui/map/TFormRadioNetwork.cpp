/*
 * Shows one unit's radio network as a graphics scene. MapLayout computes positions, and this
 * window turns each MapDrawing into reusable scene items. Symbols and labels are kept by key and
 * only hidden between redraws. Plain lines are deleted and rebuilt each time, indexed by both end
 * keys so a drag can move them. File dialogs, messages and prompts go through replaceable function
 * members set in the constructor. ShowNetwork sets the unit, the area and any saved file while
 * Opening holds back redraws; option boxes, spin boxes and viewport resizes each end in Redraw.
 */
#include "gui/map/TFormRadioNetwork.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/map/NwkFileClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioTableGroups.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/radio/TFormNeighbors.h"
#include "gui/radio/TFormRoutes.h"
#include "gui/radio/TFormTestResults.h"
#include "gui/status/StatusDialogs.h"
#include "gui/status/TFormInfoList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

// The colour's three components become an opaque QColor.
QColor ToColor(const MapColor& color) {
    return QColor(color.R, color.G, color.B);
}

// Stacking order from back to front: background, network lines, link lines, symbols, labels, link
// labels. Link-quality labels therefore cover everything else.
constexpr qreal Z_BACKGROUND = -2;
constexpr qreal Z_LINE = -1;
constexpr qreal Z_LINK_LINE = 0.5;
constexpr qreal Z_SYMBOL = 1;
constexpr qreal Z_LABEL = 2;
constexpr qreal Z_LINK_LABEL = 3;

} // namespace

TFormRadioNetwork::TFormRadioNetwork(MainClass& main, QWidget* parent)
    : QWidget(parent, Qt::Window), Main(main) {
    setWindowTitle(QStringLiteral("Radio Network"));
    // These dialogs are function members, so other code can swap them; the defaults use the
    // standard Qt dialogs.
    ChooseSaveFile = [](QWidget* owner, const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Save"), proposed, filter);
    };
    ChooseOpenFile = [](QWidget* owner, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), folder, filter);
    };
    ShowMessage = &StatusDialogs::ShowMessage;
    // Cancel is the default button, and only Ok returns true.
    Confirm = [](QWidget* owner, const QString& question) {
        return QMessageBox::question(owner, QStringLiteral("Confirm"), question,
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // A cancelled dialog gives nullopt, which keeps it apart from an accepted empty text.
    AskText = [](QWidget* owner, const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    BuildWindow();
    // The height is 700 for drawing plus the fixed control row plus the menu bar. It must come
    // after BuildWindow, because menuBarHeight reads MenuBar.
    resize(1000, 700 + RadioNetworkLayout::CONTROL_ROW_HEIGHT + menuBarHeight());
}

TFormRadioNetwork::~TFormRadioNetwork() {
    EndDragLayer(); // the items set aside for a drag belong to the scene again
}

int TFormRadioNetwork::menuBarHeight() const {
    return MenuBar != nullptr ? MenuBar->sizeHint().height() : 0;
}

TFormRadioNetwork& TFormRadioNetwork::ShowFor(TFormInfoList& list, MainClass& main, const QString& mac) {
    // Each info list has at most one map, found among its children and reused. The callbacks are
    // set only when the map is first created.
    auto* map = list.findChild<TFormRadioNetwork*>();
    if (map == nullptr) {
        map = new TFormRadioNetwork(main, &list);
        TFormInfoList* owner = &list;
        // The callbacks hold a raw pointer to the list; the map is the list's child, so the list
        // outlives it.
        map->ShowNeighbors = [owner](UnitInfoClass& unit, bool hideEndDevices, int ownerFilter) {
            owner->NeighborsWindow().HideEndDevicesBox()->setChecked(hideEndDevices);
            owner->NeighborsWindow().ShowTable(unit, ownerFilter);
        };
        map->ShowRoutes = [owner](UnitInfoClass& unit, bool hideEndDevices, int ownerFilter) {
            owner->RoutesWindow().HideEndDevicesBox()->setChecked(hideEndDevices);
            owner->RoutesWindow().ShowTable(unit, ownerFilter);
        };
        map->StartTest = [owner](const UnitInfoClass* unit, quint16 count, const QString& nwkText) {
            owner->TestResultsWindow().StartTest(unit, count, nwkText);
        };
    }
    // Runs on every call, so a reused map switches to the given unit.
    map->ShowNetwork(mac);
    return *map;
}

void TFormRadioNetwork::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MenuBar = new QMenuBar(this);
    // setMenuBar puts the bar above the layout's items instead of among them.
    layout->setMenuBar(MenuBar);
    BuildMenus(MenuBar);

    MapScene = new QGraphicsScene(this);
    MapScene->setBackgroundBrush(ToColor(MapColors::BACKGROUND));
    MapView = new QGraphicsView(MapScene, this);
    MapView->setFrameShape(QFrame::NoFrame);
    MapView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MapView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MapView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MapView->setRenderHint(QPainter::Antialiasing);
    // The viewport's resize events reach eventFilter, which resizes the layout area and redraws.
    MapView->viewport()->installEventFilter(this);
    layout->addWidget(MapView, 1);

    // The background pixmap item is made once, at the back, and stays hidden until an image is
    // set.
    BackgroundPicture = MapScene->addPixmap(QPixmap());
    BackgroundPicture->setZValue(Z_BACKGROUND);
    BackgroundPicture->hide();
    // The empty key marks the gateway, matching the listener's rule and Symbol().
    Gateway = new MapSymbolItem(QString(), *this);
    Gateway->SetLook(MapSymbols::GATEWAY_WIDTH, MapSymbols::GATEWAY_HEIGHT, true, Qt::white);
    Gateway->setToolTip(QStringLiteral("Gateway"));
    Gateway->setZValue(Z_SYMBOL);
    Gateway->hide();
    MapScene->addItem(Gateway);

    // The control row under the separator line; its height is fixed, so the window height is always
    // the drawing area plus this row, as the layout expects.
    auto* row = new QWidget(this);
    row->setFixedHeight(RadioNetworkLayout::CONTROL_ROW_HEIGHT);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(2);
    auto* separator = new QFrame(row);
    separator->setFrameShape(QFrame::HLine);
    grid->addWidget(separator, 0, 0, 1, 12);
    int column = 0;
    // The toggle lambda tells the boxes apart by their text. Any text other than the first four
    // sets HideEndDevices.
    for (const char* text : {"Name", "Resends", "Signal", "Faults", "Hide End Devices"}) {
        auto* box = new QCheckBox(QString::fromLatin1(text), row);
        Options << box;
        grid->addWidget(box, 1, column++);
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            const QString option = box->text();
            if (option == QLatin1String("Name"))
                MapLayout.Labels.Name = on;
            else if (option == QLatin1String("Resends"))
                MapLayout.Labels.Resends = on;
            else if (option == QLatin1String("Signal"))
                MapLayout.Labels.Signal = on;
            else if (option == QLatin1String("Faults"))
                MapLayout.Labels.Faults = on;
            else
                MapLayout.HideEndDevices = on;
            // Every option change redraws the whole map.
            Redraw();
        });
    }
    grid->addWidget(new QLabel(QStringLiteral("Thickness:"), row), 1, column++, Qt::AlignRight);
    Thickness = new QSpinBox(row);
    Thickness->setRange(RadioNetworkLayout::MIN_LINE_THICKNESS, RadioNetworkLayout::MAX_LINE_THICKNESS);
    Thickness->setValue(MapLayout.LineThickness);
    grid->addWidget(Thickness, 1, column++);
    grid->addWidget(new QLabel(QStringLiteral("Fontsize:"), row), 1, column++, Qt::AlignRight);
    FontSize = new QSpinBox(row);
    FontSize->setRange(RadioNetworkLayout::MIN_FONT_SIZE, RadioNetworkLayout::MAX_FONT_SIZE);
    FontSize->setValue(MapLayout.FontSize);
    grid->addWidget(FontSize, 1, column++);
    connect(Thickness, &QSpinBox::valueChanged, this, [this](int value) {
        MapLayout.SetLineThickness(value);
        Redraw();
    });
    connect(FontSize, &QSpinBox::valueChanged, this, [this](int value) {
        MapLayout.SetFontSize(value);
        Redraw();
    });
    grid->setColumnStretch(column, 1);

    auto* buttons = new QHBoxLayout;
    SaveSettings = new QPushButton(QStringLiteral("Save settings!"), row);
    ReloadSettings = new QPushButton(QStringLiteral("Reload Settings"), row);
    auto* close = new QPushButton(QStringLiteral("Close"), row);
    SaveSettings->hide();
    ReloadSettings->hide();
    Units = new QLabel(QStringLiteral("0 Units"), row);
    // The minimum width fits "00000 Units", so counts up to five digits do not resize the row.
    Units->setMinimumWidth(Units->fontMetrics().horizontalAdvance(QStringLiteral("00000 Units")));
    buttons->addWidget(Units);
    buttons->addSpacing(12);
    buttons->addWidget(SaveSettings);
    buttons->addWidget(ReloadSettings);
    buttons->addStretch(1);
    buttons->addWidget(close);
    // Row 0 holds the separator, row 1 the options and spin boxes, and row 2 the buttons, all
    // across 12 columns.
    grid->addLayout(buttons, 2, 0, 1, 12);
    connect(SaveSettings, &QPushButton::clicked, this, &TFormRadioNetwork::SaveSettingsClicked);
    connect(ReloadSettings, &QPushButton::clicked, this, &TFormRadioNetwork::ReloadSettingsClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(row);
}

void TFormRadioNetwork::BuildMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Save"), QKeySequence::Save, this, &TFormRadioNetwork::SaveAs);
    file->addAction(QStringLiteral("Load"), QKeySequence::Open, this, &TFormRadioNetwork::Load);
    file->addSeparator();
    file->addAction(QStringLiteral("Export picture…"), this, [this] {
        // The proposed file is the unit's MAC plus "_NetworkMap.png" in the work folder; MAC
        // "AB12" gives "AB12_NetworkMap.png".
        const QString proposed = QDir(Main.WorkFolder()).filePath(Mac + QStringLiteral("_NetworkMap.png"));
        const QString path = ChooseSaveFile(this, proposed, QStringLiteral("PNG pictures (*.png)"));
        // An empty path means the dialog was cancelled.
        if (!path.isEmpty())
            ExportPicture(path);
    });
    QMenu* data = bar->addMenu(QStringLiteral("Data"));
    data->addAction(QStringLiteral("Load Background Image"), this, &TFormRadioNetwork::LoadBackgroundImage);
    data->addAction(QStringLiteral("Clear Background Image"), this, &TFormRadioNetwork::ClearBackgroundImage);
    data->addAction(QStringLiteral("Reset Coordinates"), this, &TFormRadioNetwork::ResetCoordinates);
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    FitToWindow = view->addAction(QStringLiteral("Fit to window"));
    FitToWindow->setCheckable(true);
    FitToWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(FitToWindow, &QAction::toggled, this, &TFormRadioNetwork::SetFitToWindow);
}

UnitInfoClass* TFormRadioNetwork::Unit() const {
    // The unit is looked up on every call instead of being cached; an empty MAC gives null.
    return Mac.isEmpty() ? nullptr : Main.ConfigHandler().FindUnit(Mac);
}

UnitConfigHandlerClass& TFormRadioNetwork::Handler() const {
    return Main.ConfigHandler();
}

QCheckBox* TFormRadioNetwork::OptionBox(const QString& text) const {
    for (QCheckBox* box : Options)
        if (box->text() == text)
            return box;
    return nullptr;
}

MapSymbolItem* TFormRadioNetwork::Symbol(const QString& key) const {
    // The empty key returns the gateway; an unknown key gives null through value().
    return key.isEmpty() ? Gateway : Symbols.value(key);
}

void TFormRadioNetwork::ShowNetwork(const QString& mac) {
    WriteLog(QStringLiteral("SHOW RADIO NETWORK"));
    try {
        Mac = mac;
        UnitInfoClass* unit = Unit();
        if (unit == nullptr) {
            ShowMessage(this, QStringLiteral("Error visualizing network"));
            return;
        }
        // "Save settings!" writes only into the file of the unit it was read from or saved for.
        if (LastSaveFileMac != Mac)
            LastSaveFile.clear();
        // Opening makes Redraw and resize handling skip the work that show, AreaResized and
        // LoadFrom would otherwise start. It is cleared before the single final Redraw.
        Opening = true;
        show();
        raise();
        activateWindow();
        // The area is set before CreateNetwork so the layout starts from the current viewport
        // size.
        AreaResized();
        MapLayout.CreateNetwork(*unit);
        const QString own = OwnFilePath();
        // The unit's own settings file is loaded only if it exists on disk.
        if (QFileInfo::exists(own))
            LoadFrom(own);
        Opening = false;
        Redraw();
    } catch (const std::exception&) {
        // Opening is reset on failure as well, so later resizes and redraws are not blocked; the
        // message matches the one for a missing unit.
        Opening = false;
        ShowMessage(this, QStringLiteral("Error visualizing network"));
    }
}

void TFormRadioNetwork::Redraw() {
    // The drag layer ends first so every symbol is back in the scene before items are hidden or
    // deleted.
    EndDragLayer();
    ClearLinkLines();
    ClearLines();
    for (MapSymbolItem* symbol : std::as_const(Symbols))
        symbol->hide();
    for (MapLabelItem* label : std::as_const(Labels))
        label->hide();
    UnitInfoClass* unit = Unit();
    // While opening, or when no unit is set, only the gateway's visibility is updated. The resize
    // caused by show inside ShowNetwork ends here.
    if (unit == nullptr || Opening) {
        Gateway->setVisible(unit != nullptr);
        return;
    }
    const MapDrawing drawing = MapLayout.Redraw(*unit);
    for (const MapSymbol& placed : drawing.Symbols) {
        const IEEEObjectClass& device = *unit->Devices.at(placed.Device);
        // The reference into the hash inserts a null entry for a new key, and the next lines fill
        // it.
        MapSymbolItem*& symbol = Symbols[placed.Key];
        if (symbol == nullptr) {
            symbol = new MapSymbolItem(placed.Key, *this);
            symbol->setZValue(Z_SYMBOL);
            MapScene->addItem(symbol);
        }
        // Symbols are square: the one size value is used for both width and height.
        symbol->SetLook(placed.Size, placed.Size, placed.RoundedBox, ToColor(placed.Fill));
        symbol->setPos(placed.X, placed.Y);
        symbol->setToolTip(MapSymbols::HintText(device));
        symbol->show();
        if (placed.Label.isEmpty())
            continue;
        MapLabelItem*& label = Labels[placed.Key];
        if (label == nullptr) {
            label = new MapLabelItem(ToColor(MapColors::LABEL));
            label->setZValue(Z_LABEL);
            MapScene->addItem(label);
        }
        label->SetText(placed.Label, MapLayout.FontSize);
        // The label is centred on placed.X and lifted LABEL_RISE above placed.Y. A label 46 wide
        // at X 100 starts at x 77.
        label->setPos(placed.X - label->Width() / 2, placed.Y - MapSymbols::LABEL_RISE);
        label->show();
    }
    Gateway->setPos(drawing.Gateway);
    Gateway->show();
    // Network lines are rebuilt from scratch on every redraw.
    for (const MapLine& line : drawing.Lines)
        AddLine(line, MapLayout.LineThickness, false);
    Units->setText(QString::number(drawing.PlacedCount) + QStringLiteral(" Units"));
    // After a redraw the view is fitted again, because the scene contents changed.
    if (FitToWindow->isChecked())
        SetFitToWindow(true);
}

void TFormRadioNetwork::ClearLines() {
    // Deleting a line item also removes it from the scene.
    for (const LineRef& line : std::as_const(LineItems))
        delete line.Item;
    LineItems.clear();
    LinesByKey.clear();
}

void TFormRadioNetwork::ClearLinkLines() {
    qDeleteAll(LinkLabels);
    LinkLabels.clear();
    ShowingLinks = false;
}

void TFormRadioNetwork::AddLine(const MapLine& line, int thickness, bool link) {
    auto* item = MapScene->addLine(QLineF(line.From, line.To), QPen(ToColor(line.Color), thickness));
    // Link lines and their labels go only into LinkLabels, not the line index, so dragging a
    // symbol does not move them. The label's top-left sits at the line's midpoint.
    if (link) {
        item->setZValue(Z_LINK_LINE);
        LinkLabels << item;
        auto* label = new MapLabelItem(ToColor(MapColors::LQI_LABEL));
        label->SetText(line.Text, MapLayout.FontSize);
        label->setPos(QLineF(line.From, line.To).center());
        label->setZValue(Z_LINK_LABEL);
        MapScene->addItem(label);
        LinkLabels << label;
        return;
    }
    item->setZValue(Z_LINE);
    // The index into LineItems stays valid until ClearLines empties both containers together.
    const int index = static_cast<int>(LineItems.size());
    LineItems.append({item, line.FromKey, line.ToKey});
    LinesByKey.insert(line.FromKey, index);
    // A line whose two ends have the same key is indexed once, so MoveLinesOf visits it only once.
    if (line.ToKey != line.FromKey)
        LinesByKey.insert(line.ToKey, index);
}

void TFormRadioNetwork::MoveLinesOf(const QString& key) {
    const MapSymbolItem* symbol = Symbol(key);
    if (symbol == nullptr)
        return;
    const QPointF centre = symbol->Centre();
    // The loop walks every entry stored under this key, which the container keeps next to each
    // other, and stops at the first other key.
    for (auto it = LinesByKey.constFind(key); it != LinesByKey.cend() && it.key() == key; ++it) {
        const LineRef& ref = LineItems.at(*it);
        QLineF line = ref.Item->line();
        // Both ends are checked, so a line whose ends share the key gets both points moved.
        if (ref.FromKey == key)
            line.setP1(centre);
        if (ref.ToKey == key)
            line.setP2(centre);
        ref.Item->setLine(line);
    }
}

bool TFormRadioNetwork::eventFilter(QObject* watched, QEvent* event) {
    // Resizes during opening are ignored, because ShowNetwork calls AreaResized itself.
    if (watched == MapView->viewport() && event->type() == QEvent::Resize && !Opening) {
        AreaResized();
        Redraw();
        // After a resize, "Reload Settings" appears if a settings file is known, since the layout
        // may have shifted the positions.
        if (isVisible() && !LastSaveFile.isEmpty())
            ReloadSettings->show();
    }
    return QWidget::eventFilter(watched, event);
}

void TFormRadioNetwork::AreaResized() {
    const QSize size = MapView->viewport()->size();
    MapLayout.SetArea(size.width(), size.height());
    MapScene->setSceneRect(0, 0, MapLayout.Width(), MapLayout.Height());
    // The background is shown again for the new area after the scene rect changes.
    ShowBackground();
}

void TFormRadioNetwork::closeEvent(QCloseEvent* event) {
    // Closing hides the save buttons, ends any drag and removes link lines. Symbols and labels
    // stay in the scene for the next ShowNetwork.
    HideSaveButtons();
    EndDragLayer();
    ClearLinkLines();
    QWidget::closeEvent(event);
}
