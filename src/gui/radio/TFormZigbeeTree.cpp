/*
 * Draws the unit's radio tree, made by the free function BuildRadioTree, into a QTreeWidget and
 * marks lines by the three check boxes. Open remembers the unit's MAC, and every rebuild looks the
 * unit up again through FindUnit. A rebuild comes from Open, a check box click, a threshold edit
 * or a font size change. When the unit is not found, the tree stays empty with "0 items". Decorate
 * colours each line and appends its marks, and Lines reads the shown text back out, indented by
 * depth.
 */
#include "gui/radio/TFormZigbeeTree.h"

#include "core/app/DebugLog.h"
#include "core/radio/RadioListTexts.h"
#include "core/unit/UnitInfoClass.h"
#include "core/unit/ValueConversions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Pink background with dark red text, used for high resends and for a weak signal.
const QColor RED_BACK(255, 199, 206), RED_TEXT(156, 0, 6);
// Yellow background with dark yellow text, used for a fair signal.
const QColor YELLOW_BACK(255, 235, 156), YELLOW_TEXT(156, 101, 0);
} // namespace

TFormZigbeeTree::TFormZigbeeTree(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Radio Tree"));
    resize(820, 560);
    Mac = new QLabel(this);
    Items = new QLabel(QStringLiteral("0 items"), this);
    TreeView = new QTreeWidget(this);
    TreeView->setHeaderHidden(true);
    TreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click selects the line it is on.
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // itemAt gives null on empty space below the lines; the selection then stays as it was.
        if (QTreeWidgetItem* item = TreeView->itemAt(at))
            TreeView->setCurrentItem(item);
    });
    Offline = new QCheckBox(QStringLiteral("Offline filter"), this);
    Resends = new QCheckBox(QStringLiteral("Highlight High Resends"), this);
    Threshold = new QLineEdit(QStringLiteral("100"), this);
    Threshold->setMaximumWidth(60);
    Signal = new QCheckBox(QStringLiteral("Highlight Low Signal Strength"), this);
    Font = new QComboBox(this);
    // Font sizes 6 to 14 points are offered, with 9 chosen at start.
    for (int size = 6; size <= 14; ++size)
        Font->addItem(QString::number(size));
    Font->setCurrentText(QStringLiteral("9"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Connected to clicked, so only a user's click rebuilds, not a setChecked from code.
    for (QCheckBox* box : {Offline, Resends, Signal})
        connect(box, &QCheckBox::clicked, this, &TFormZigbeeTree::BuildRadioTree);
    // Each keystroke in the threshold rebuilds the tree; text that is not a number reaches
    // Decorate, which logs it for every line with resends.
    connect(Threshold, &QLineEdit::textChanged, this, &TFormZigbeeTree::BuildRadioTree);
    connect(Font, &QComboBox::currentTextChanged, this, &TFormZigbeeTree::BuildRadioTree);

    auto* top = new QHBoxLayout;
    top->addWidget(Mac);
    top->addStretch(1);
    top->addWidget(Items);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Offline);
    bottom->addWidget(Resends);
    bottom->addWidget(Threshold);
    bottom->addWidget(Signal);
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Font Size:"), this));
    bottom->addWidget(Font);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TreeView, 1);
    layout->addWidget(new QLabel(SignalLegendText() +
                                     QStringLiteral("; highlighted lines also say [OFFLINE], [RESENDS HIGH], "
                                                    "[WEAK SIGNAL] or [FAIR SIGNAL]"),
                                 this));
    layout->addLayout(bottom);
}

void TFormZigbeeTree::Open(UnitInfoClass& unit) {
    // Only the MAC is kept, not the unit, because BuildRadioTree finds the unit again each time.
    UnitMac = unit.Mac;
    Mac->setText(unit.Mac);
    show();
    raise();
    BuildRadioTree();
}

void TFormZigbeeTree::BuildRadioTree() {
    TreeView->clear();
    // An unset FindUnit behaves as a unit that is not found.
    UnitInfoClass* unit = FindUnit ? FindUnit(UnitMac) : nullptr;
    if (unit == nullptr) {
        Items->setText(QStringLiteral("0 items"));
        return;
    }
    // The "::" calls the free builder function; without it the name would mean this member
    // function itself.
    const RadioTree tree = ::BuildRadioTree(*unit);
    QFont font = TreeView->font();
    font.setPointSize(Font->currentText().toInt());
    // items uses the same indices as tree.Lines, so a line's Parent index finds its parent's item.
    // A parent must come earlier in Lines than its children, or its slot is still null here.
    QList<QTreeWidgetItem*> items(tree.Lines.size(), nullptr);
    for (int i = 0; i < tree.Lines.size(); ++i) {
        const RadioTreeLine& line = tree.Lines.at(i);
        QTreeWidgetItem* item =
            line.Parent < 0 ? new QTreeWidgetItem(TreeView) : new QTreeWidgetItem(items.at(line.Parent));
        item->setText(0, line.Text);
        item->setFont(0, font);
        Decorate(item, line);
        items[i] = item;
    }
    // The count is the tree's DeviceLines, which need not equal the number of lines shown.
    Items->setText(QString::number(tree.DeviceLines) + QStringLiteral(" items"));
    // Expanded once every item exists, so the whole tree opens.
    TreeView->expandAll();
}

void TFormZigbeeTree::Decorate(QTreeWidgetItem* item, const RadioTreeLine& line) {
    const IEEEObjectClass* device = line.Device;
    // A line with no device gets zero for all four values, so no check below marks it. Bit 0x80 of
    // ZigbeeStatus is what counts as offline here.
    const bool offline = device != nullptr && (device->ZigbeeStatus & 0x80) != 0;
    const int resends = device != nullptr ? device->Resends : 0;
    const int gatewayPercent = device != nullptr ? Translate_IEEE_RSSI(device->RSSIbase) : 0;
    const int devicePercent = device != nullptr ? Translate_IEEE_RSSI(device->RSSIdet) : 0;
    QString marks;
    // The checks run in order and each may overwrite the colours, while the marks add up. For
    // example, an offline device with a weak signal ends up pink with " [OFFLINE] [WEAK SIGNAL]".
    if (Offline->isChecked() && offline) {
        item->setBackground(0, Qt::black);
        item->setForeground(0, Qt::white);
        marks += QStringLiteral(" [OFFLINE]");
        WriteLog(QStringLiteral("OFFLINE. Text: ") + line.Text);
    }
    // Only more than one resend is looked at. The threshold is read from the edit again for every
    // such line; with a threshold of 100 and 120 resends the line turns red.
    if (Resends->isChecked() && resends > 1) {
        bool ok = false;
        const int threshold = Threshold->text().toInt(&ok);
        // On an unreadable threshold the marks gathered so far are still appended before
        // returning.
        if (!ok) {
            WriteLog(QStringLiteral("TreeView1CustomDrawItem error: ") + line.Text);
            item->setText(0, item->text(0) + marks);
            return; // the low-signal step is skipped for this line
        }
        if (resends >= threshold) {
            item->setBackground(0, RED_BACK);
            item->setForeground(0, RED_TEXT);
            marks += QStringLiteral(" [RESENDS HIGH]");
            WriteLog(QStringLiteral("RESENDS HIGH: ") + QString::number(resends) +
                     QStringLiteral(". Text: ") + line.Text);
        } else {
            WriteLog(QStringLiteral("RESENDS: ") + QString::number(resends) + QStringLiteral(". Text: ") +
                     line.Text);
        }
    }
    // A device percentage of 0 counts as no reading, and the line gets no signal colour. Below
    // SIGNAL_FAIR_FROM is weak, below SIGNAL_GOOD_FROM is fair, and anything else only logs.
    if (Signal->isChecked() && devicePercent > 0) {
        const QString values = QString::number(gatewayPercent) + QStringLiteral(", ") +
                               QString::number(devicePercent) + QStringLiteral(". Text: ") + line.Text;
        if (devicePercent < SIGNAL_FAIR_FROM) {
            item->setBackground(0, RED_BACK);
            item->setForeground(0, RED_TEXT);
            marks += QStringLiteral(" [WEAK SIGNAL]");
            WriteLog(QStringLiteral("RSSI RED: ") + values);
        } else if (devicePercent < SIGNAL_GOOD_FROM) {
            item->setBackground(0, YELLOW_BACK);
            item->setForeground(0, YELLOW_TEXT);
            marks += QStringLiteral(" [FAIR SIGNAL]");
            WriteLog(QStringLiteral("RSSI YELLOW: ") + values);
        } else {
            WriteLog(QStringLiteral("RSSI: ") + values);
        }
    }
    // The marks are appended once, after every check, so each mark appears at most once.
    if (!marks.isEmpty())
        item->setText(0, item->text(0) + marks);
}

QStringList TFormZigbeeTree::Lines() const {
    QStringList lines;
    // A std::function lets the lambda call itself; depth 2 gives four leading spaces.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        lines.append(QString(depth * 2, QLatin1Char(' ')) + item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
        walk(TreeView->topLevelItem(i), 0);
    return lines;
}
