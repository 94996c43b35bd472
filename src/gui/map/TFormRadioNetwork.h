#pragma once

#include "core/map/MapNodeTable.h"
#include "core/map/RadioNetworkLayout.h"
#include "core/radio/RadioCommandEncoder.h"
#include "gui/map/MapSymbolItem.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class MainClass;
class QAction;
class QCheckBox;
class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class TFormInfoList;
class UnitConfigHandlerClass;
class UnitInfoClass;

// "Radio Network": the open unit's wireless network as a picture. The gateway sits at the top,
// every device below its parent in one row per depth, with lines to its parents coloured by signal;
// resting on the gateway or a repeater shows its neighbor links with their link quality and the
// neighbor and route views of that node. Symbols can be dragged onto a floor plan loaded as the
// background, and the layout is kept in the unit's ".nwk" file in the work folder, read again when
// the map opens.
//
// The layout itself (where each symbol goes, which lines there are, the file) is the core's; this
// window draws it on a graphics scene and keeps the node table for the whole program run.
class TFormRadioNetwork : public QWidget, private MapSymbolListener {
    Q_OBJECT
public:
    explicit TFormRadioNetwork(MainClass& main, QWidget* parent = nullptr);
    ~TFormRadioNetwork() override;

    // The map of the list window's unit, made on first use and kept with the list window.
    static TFormRadioNetwork& ShowFor(TFormInfoList& list, MainClass& main, const QString& mac);

    // Opens the map for the unit: nodes for its devices, its ".nwk" file when there is one, the
    // layout, then the window.
    void ShowNetwork(const QString& mac);
    // Clears the drawing and draws the unit afresh from the layout.
    void Redraw();

    // --- menu and button actions (the window's menus and buttons call these) ---
    void SaveAs();
    void Load();
    bool SaveTo(const QString& path);
    bool LoadFrom(const QString& path);
    void SaveSettingsClicked();
    void ReloadSettingsClicked();
    void LoadBackgroundImage();
    void SetBackgroundImage(const QString& path);
    void ClearBackgroundImage();
    void ResetCoordinates();
    bool ExportPicture(const QString& path);
    void SetFitToWindow(bool fit);
    // The context-menu commands of a symbol ("" = the gateway).
    void GetNeighbors(const QString& key);
    void GetRoutes(const QString& key);
    void GetAllNeighbors();
    void GetAllRoutes();
    void TestRepeater(const QString& key);
    QMenu* ContextMenu(const QString& key);

    // --- for the list window, the command line's twin and the tests ---
    RadioNetworkLayout& Layout() { return MapLayout; }
    MapNodeTable& Nodes() { return NodeTable; }
    const QString& UnitMac() const { return Mac; }
    const QString& LastFile() const { return LastSaveFile; }
    QGraphicsScene* Scene() const { return MapScene; }
    QGraphicsView* View() const { return MapView; }
    MapSymbolItem* Symbol(const QString& key) const;
    MapSymbolItem* GatewaySymbol() const { return Gateway; }
    MapLabelItem* Label(const QString& key) const { return Labels.value(key); }
    QGraphicsPixmapItem* BackgroundItem() const { return BackgroundPicture; }
    QLabel* UnitsLabel() const { return Units; }
    QPushButton* SaveSettingsButton() const { return SaveSettings; }
    QPushButton* ReloadSettingsButton() const { return ReloadSettings; }
    QCheckBox* OptionBox(const QString& text) const;
    QSpinBox* ThicknessBox() const { return Thickness; }
    QSpinBox* FontSizeBox() const { return FontSize; }
    QAction* FitAction() const { return FitToWindow; }
    int LineCount() const { return static_cast<int>(LineItems.size()); }
    int LinkLabelCount() const { return static_cast<int>(LinkLabels.size()); }
    // The mouse as the symbols report it, for tests and benchmarks.
    MapSymbolListener& Mouse() { return *this; }

    // Boxes, replaceable so tests can answer them. The file choosers get the proposed path and the
    // filter and return the chosen path, empty when cancelled.
    std::function<QString(QWidget*, const QString& proposedPath, const QString& filter)> ChooseSaveFile;
    std::function<QString(QWidget*, const QString& folder, const QString& filter)> ChooseOpenFile;
    std::function<void(QWidget*, const QString& text)> ShowMessage;
    std::function<bool(QWidget*, const QString& question)> Confirm;
    std::function<std::optional<QString>(QWidget*, const QString& title, const QString& prompt)> AskText;
    // The neighbor and route views and the test-result view of the list window.
    std::function<void(UnitInfoClass&, bool hideEndDevices, int ownerFilter)> ShowNeighbors;
    std::function<void(UnitInfoClass&, bool hideEndDevices, int ownerFilter)> ShowRoutes;
    std::function<void(const UnitInfoClass*, quint16 count, const QString& nwkText)> StartTest;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // MapSymbolListener
    void SymbolEntered(const QString& key) override;
    void SymbolLeft(const QString& key) override;
    void DragStarted(const QString& key, const QPointF& scenePos) override;
    void DragMoved(const QString& key, const QPointF& scenePos) override;
    void DragEnded(const QString& key) override;
    void ContextMenuRequested(const QString& key, const QPoint& screenPos) override;

    void BuildWindow();
    void BuildMenus(QMenuBar* bar);
    int menuBarHeight() const;
    UnitInfoClass* Unit() const;
    UnitConfigHandlerClass& Handler() const;
    QString OwnFilePath() const;
    void AreaResized();
    void ShowBackground();
    void ClearLines();
    void ClearLinkLines();
    void AddLine(const MapLine& line, int thickness, bool link);
    void MoveLinesOf(const QString& key);
    // While a symbol is dragged, everything that stays put is one picture, so a drag step repaints
    // the moving symbol, its label and its lines over that picture, however big the network.
    void BeginDragLayer(const QString& key);
    void EndDragLayer();
    void MarkChanged();
    void HideSaveButtons();
    // The node text the neighbor and route polling takes ("GATEWAY" or the device's NWK) and the
    // address the command goes to; empty when the device is gone.
    QString NodeOf(const QString& key, QString& address) const;
    // Sends a radio command to the unit (only while it is the handler's current unit).
    bool SendCommand(const RadioCommandResult& result);

    MainClass& Main;
    MapNodeTable NodeTable;
    RadioNetworkLayout MapLayout{NodeTable};
    QString Mac;
    QString LastSaveFile;
    QString LastSaveFileMac; // the unit LastSaveFile belongs to
    bool ChangedSinceSaved = false;
    bool Opening = false; // ShowNetwork is setting the window up: no redraw yet
    QPixmap BackgroundSource;
    QString BackgroundSourcePath; // the file BackgroundSource was read from

    QMenuBar* MenuBar = nullptr;
    QGraphicsScene* MapScene = nullptr;
    QGraphicsView* MapView = nullptr;
    QGraphicsPixmapItem* BackgroundPicture = nullptr;
    MapSymbolItem* Gateway = nullptr;
    QHash<QString, MapSymbolItem*> Symbols;
    QHash<QString, MapLabelItem*> Labels;
    struct LineRef {
        QGraphicsLineItem* Item;
        QString FromKey;
        QString ToKey;
    };
    QList<LineRef> LineItems;
    QMultiHash<QString, int> LinesByKey; // index in LineItems of every line touching a key
    QList<QGraphicsItem*> LinkLabels;    // neighbor lines and their link-quality labels
    bool ShowingLinks = false;
    QPointF DragOffset;
    QGraphicsPixmapItem* DragSnapshot = nullptr;
    QList<QGraphicsItem*> DragHidden; // out of the scene while a symbol is dragged

    QLabel* Units = nullptr;
    QPushButton* SaveSettings = nullptr;
    QPushButton* ReloadSettings = nullptr;
    QList<QCheckBox*> Options;
    QSpinBox* Thickness = nullptr;
    QSpinBox* FontSize = nullptr;
    QAction* FitToWindow = nullptr;
};
