/*
 * Live radio test window for the handler's current unit. KeyArrived filters keys by unit and, for
 * the signal key, by the opening rule, and RadioTestKeyUpdate routes each key to its label, the
 * segment bar or the chart. Each signal value becomes a chart point through UpdateSignalBar and
 * AddSignalPoint, which trim old points, drop bubbles that slid off the left edge and log a
 * sample; a fall in the contact age adds a bubble at the last point. A one-second timer advances
 * the contact age between reports, and Now supplies every timestamp.
 */
#include "gui/radio/TFormRadioTest.h"

#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/radio/SignalSegmentBar.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>

namespace {

// Key ids that only this file matches, in RadioTestKeyUpdate.
constexpr quint16 KEY_RETRANSMISSIONS = 4363;
constexpr quint16 KEY_PARENT_NWK = 4374;
const QString RESEND_PLAIN =
    QStringLiteral("QLabel { color: rgb(235,247,254); background: transparent; font-size: 16pt; }");
// Used instead of RESEND_PLAIN while the retransmission count differs from the previous report.
const QString RESEND_HIGHLIGHT = QStringLiteral(
    "QLabel { color: rgb(235,247,254); background: rgb(200,0,0); font-size: 16pt; font-weight: bold; "
    "padding: 0 6px; }");

QColor ToColor(const RadioTestRules::Rgb& rgb) {
    return QColor(rgb.R, rgb.G, rgb.B);
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgb(235,247,254); font-size: 16pt; }"));
    return label;
}

// The object name lets the label be found with findChild.
QLabel* Value(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(235,247,254); font-size: 16pt; font-weight: bold; }"));
    return label;
}

} // namespace

TFormRadioTest::TFormRadioTest(UnitConfigHandlerClass& handler, QWidget* parent)
    : QWidget(parent, Qt::Window), Handler(handler), Now([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("FormRadioTest"));
    setWindowTitle(QStringLiteral("Radiomätning"));
    setMinimumSize(600, 520);
    // BuildWindow must come first: AddStartPoints appends to the series and sets the axis that it
    // creates.
    BuildWindow();
    AddStartPoints();
    SecondTimer = new QTimer(this);
    // Each timeout adds one second to the contact age through TimerTick.
    SecondTimer->setInterval(1000);
    connect(SecondTimer, &QTimer::timeout, this, &TFormRadioTest::TimerTick);
    SecondTimer->start();
}

TFormRadioTest::~TFormRadioTest() = default;

void TFormRadioTest::BuildWindow() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(24, 40, 56));
    setPalette(palette);

    auto* grid = new QGridLayout;
    SignalLabel = Value(this, "SignalLabel");
    Bar = new SignalSegmentBar(RadioTestRules::BAR_SEGMENTS, this);
    Bar->setObjectName(QStringLiteral("SignalBar"));
    ContactLabel = Value(this, "ContactLabel");
    ResendLabel = Value(this, "ResendLabel");
    ResendLabel->setStyleSheet(RESEND_PLAIN);
    ParentMacLabel = Value(this, "ParentMacLabel");
    ParentNwkLabel = Value(this, "ParentNwkLabel");
    // Hidden until a NWK other than 0000 arrives.
    ParentNwkLabel->hide();
    FindRepeaterButton = new QPushButton(QStringLiteral("Find new repeater"), this);
    FindRepeaterButton->setObjectName(QStringLiteral("FindRepeaterButton"));

    auto* signalRow = new QHBoxLayout;
    signalRow->addWidget(SignalLabel);
    signalRow->addWidget(Bar, 1);
    grid->addWidget(Caption(QStringLiteral("Radiostyrka:"), this), 0, 0);
    grid->addLayout(signalRow, 0, 1);
    grid->addWidget(Caption(QStringLiteral("Senaste kontakt:"), this), 1, 0);
    grid->addWidget(ContactLabel, 1, 1);
    auto* resendRow = new QHBoxLayout;
    resendRow->addWidget(ResendLabel);
    resendRow->addStretch(1);
    grid->addWidget(Caption(QStringLiteral("Omsändningar:"), this), 2, 0);
    grid->addLayout(resendRow, 2, 1);
    // The NWK text and the button follow the MAC text, whatever its length.
    auto* parentRow = new QHBoxLayout;
    parentRow->addWidget(ParentMacLabel);
    parentRow->addWidget(ParentNwkLabel);
    parentRow->addSpacing(20);
    parentRow->addWidget(FindRepeaterButton);
    parentRow->addStretch(1);
    grid->addWidget(Caption(QStringLiteral("Parent MAC / NWK:"), this), 3, 0);
    grid->addLayout(parentRow, 3, 1);
    grid->setColumnStretch(1, 1);

    Chart = new QChart;
    Chart->setTitle(QStringLiteral("Radiohistorik"));
    Chart->legend()->hide();
    Signal = new QLineSeries(Chart);
    // The area is drawn under the Signal line, so points appended to Signal also reshape the area.
    SignalArea = new QAreaSeries(Signal);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
    // In bounding mode the gradient runs over the area's own height, with stop 0.0 at its top and
    // 1.0 at its bottom.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, QColor(111, 221, 0));
    gradient.setColorAt(0.5, QColor(255, 217, 0));
    gradient.setColorAt(1.0, QColor(255, 0, 0));
    SignalArea->setBrush(gradient);
    SignalArea->setPen(QPen(QColor(40, 90, 40), 1));
    // The Yellow and Red lines get a point at every signal time, so they span the same time range
    // as the signal.
    Yellow = new QLineSeries(Chart);
    Yellow->setPen(QPen(QColor(255, 255, 0), 2));
    Red = new QLineSeries(Chart);
    Red->setPen(QPen(QColor(255, 0, 0), 2));
    BubbleSeries = new QScatterSeries(Chart);
    BubbleSeries->setMarkerSize(18);
    BubbleSeries->setPointLabelsVisible(true);
    // Each bubble is labelled with its percent.
    BubbleSeries->setPointLabelsFormat(QStringLiteral("@yPoint"));
    Chart->addSeries(SignalArea);
    Chart->addSeries(Yellow);
    Chart->addSeries(Red);
    Chart->addSeries(BubbleSeries);
    TimeAxis = new QDateTimeAxis(Chart);
    TimeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    TimeAxis->setTickCount(6);
    auto* percentAxis = new QValueAxis(Chart);
    percentAxis->setRange(0, 100);
    Chart->addAxis(TimeAxis, Qt::AlignBottom);
    Chart->addAxis(percentAxis, Qt::AlignLeft);
    // Every series is attached to both axes, so all of them share one time scale and the 0-100
    // scale.
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(SignalArea), static_cast<QAbstractSeries*>(Yellow),
          static_cast<QAbstractSeries*>(Red), static_cast<QAbstractSeries*>(BubbleSeries)}) {
        series->attachAxis(TimeAxis);
        series->attachAxis(percentAxis);
    }
    ChartView = new QChartView(Chart, this);
    ChartView->setRenderHint(QPainter::Antialiasing);

    auto* buttons = new QHBoxLayout;
    auto* savePicture = new QPushButton(QStringLiteral("Save Picture…"), this);
    auto* saveCsv = new QPushButton(QStringLiteral("Save CSV…"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(savePicture);
    buttons->addWidget(saveCsv);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ChartView, 1);
    layout->addLayout(buttons);

    connect(FindRepeaterButton, &QPushButton::clicked, this, &TFormRadioTest::OnFindNewRepeaterClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The suggested file name carries the time from Now, and a failed save only writes a log line.
    connect(savePicture, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save the radio test chart"),
            QStringLiteral("Radiotest_%1.png").arg(Now().toString(QStringLiteral("yyyyMMdd_hhmmss"))),
            QStringLiteral("PNG picture (*.png)"));
        if (!path.isEmpty() && !SaveChartPng(path))
            WriteLog(QStringLiteral("Unable to save radio test chart: ") + path);
    });
    connect(saveCsv, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save the radio test samples"),
            QStringLiteral("Radiotest_%1.csv").arg(Now().toString(QStringLiteral("yyyyMMdd_hhmmss"))),
            QStringLiteral("CSV file (*.csv)"));
        if (!path.isEmpty() && !SaveSamplesCsv(path))
            WriteLog(QStringLiteral("Unable to save radio test samples: ") + path);
    });
}

// With START_POINTS points spaced START_SPACING_S seconds apart, the points fall from now minus
// START_POINTS times the spacing up to now minus one spacing, oldest first, and the axis spans
// exactly that range.
void TFormRadioTest::AddStartPoints() {
    // Two minutes of baseline, so the chart opens with a time scale to read new points against.
    const QDateTime now = Now();
    for (int i = RadioTestRules::START_POINTS; i >= 1; --i) {
        const QDateTime at = now.addSecs(-qint64(i) * RadioTestRules::START_SPACING_S);
        WriteLog(QStringLiteral("ADD START VALUE: ") + at.toString(QStringLiteral("hh:mm:ss")));
        const qreal x = qreal(at.toMSecsSinceEpoch());
        Signal->append(x, 1);
        Yellow->append(x, RadioTestRules::YELLOW_LINE);
        Red->append(x, RadioTestRules::RED_LINE);
    }
    // The last start point counts as the latest point until a real signal value arrives.
    LastPointTime = now.addSecs(-RadioTestRules::START_SPACING_S);
    TimeAxis->setRange(now.addSecs(-qint64(RadioTestRules::START_POINTS) * RadioTestRules::START_SPACING_S),
                       LastPointTime);
}

void TFormRadioTest::KeyArrived(const UnitInfoClass& unit, int keyId) {
    // Keys of any unit other than the handler's current one are ignored.
    if (!Handler.IsCurrent(&unit))
        return;
    if (keyId == KeyIds::KEY_RADIO_SIGNAL_STRENGTH) {
        // Whether a signal report may open or update the view is left to ShouldOpen, given the
        // closed-by-user flag.
        if (!RadioTestRules::ShouldOpen(unit, UserClosed))
            return;
        WriteLog(QStringLiteral("RSSI Val: ") + QString::number(unit.FindKey(keyId)->Value));
        // Maximized only when hidden, so a view that is already shown keeps its size.
        if (!isVisible())
            showMaximized();
        RadioTestKeyUpdate(unit, keyId);
        return;
    }
    // Other keys update the view only while it is shown.
    if (isVisible())
        RadioTestKeyUpdate(unit, keyId);
}

void TFormRadioTest::RadioTestKeyUpdate(const UnitInfoClass& unit, int keyId) {
    const KeyObjectClass* key = unit.FindKey(keyId);
    if (key == nullptr)
        return;
    switch (keyId) {
    case KeyIds::KEY_RADIO_SIGNAL_STRENGTH:
        UpdateSignalBar(unit, key->Value);
        break;
    case KEY_RETRANSMISSIONS: {
        // The first report is compared with the starting 0. Example: a previous 3 and a new 5
        // highlight the label, and a second 5 clears it.
        const bool changed = key->Value != PreviousResends;
        ResendLabel->setStyleSheet(changed ? RESEND_HIGHLIGHT : RESEND_PLAIN);
        // The flag is kept as a property, so RetransmissionHighlighted reads it without parsing
        // the style sheet.
        ResendLabel->setProperty("highlighted", changed);
        ResendLabel->setText(QString::number(key->Value));
        PreviousResends = key->Value;
        // Samples carry the real count from now on instead of -1.
        ResendsKnown = true;
        break;
    }
    case KeyIds::KEY_LAST_RADIO_CONTACT: {
        // The raw value is read as unsigned 32-bit milliseconds and turned into whole seconds, so
        // 65000 gives 65.
        const qint64 seconds = qint64(quint32(key->Value)) / 1000;
        ContactKnown = true;
        ContactLabel->setText(RadioTestRules::ContactText(seconds));
        // A smaller age than last time means a contact happened in between. Example: a previous 40
        // and a new 2 add a bubble.
        if (seconds < PreviousContactS)
            AddContactMark(seconds);
        PreviousContactS = seconds;
        // The device's figure resets the counter that TimerTick then counts up.
        SecondsSinceContact = seconds;
        ApplyBarColour();
        break;
    }
    case KeyIds::KEY_PARENT_MAC:
        ParentMacLabel->setText(RadioTestRules::ParentMacText(key->Data));
        break;
    case KEY_PARENT_NWK: {
        // Four upper-case hex digits, so 0x1a2b shows as "1A2B"; 0000 hides the label but still
        // sets its text.
        const QString digits =
            QStringLiteral("%1").arg(quint16(key->Value), 4, 16, QLatin1Char('0')).toUpper();
        ParentNwkLabel->setVisible(digits != QLatin1String("0000"));
        ParentNwkLabel->setText(QStringLiteral("/ ") + digits);
        break;
    }
    default:
        break;
    }
}

void TFormRadioTest::UpdateSignalBar(const UnitInfoClass& unit, int signalByte) {
    const int percent = RadioTestRules::SignalPercent(signalByte);
    Bar->SetPosition(percent);
    const KeyObjectClass* contact = unit.FindKey(KeyIds::KEY_LAST_RADIO_CONTACT);
    // With no contact key, the colour is chosen as if the contact age were 0.
    const qint64 contactS = contact != nullptr ? qint64(quint32(contact->Value)) / 1000 : 0;
    // The age is capped at 1 << 30 so the conversion to int cannot overflow.
    Bar->SetColour(ToColor(RadioTestRules::BarColour(percent, int(qMin<qint64>(contactS, 1 << 30)))));
    SignalLabel->setText(QString::number(percent) + QStringLiteral(" %"));
    // AddSignalPoint also records this percent as LastPercent for later colour updates and
    // bubbles.
    AddSignalPoint(percent);
}

// Recolours the bar from the last percent and the running contact age, for when the age changes
// without a new signal value.
void TFormRadioTest::ApplyBarColour() {
    Bar->SetColour(
        ToColor(RadioTestRules::BarColour(LastPercent, int(qMin<qint64>(SecondsSinceContact, 1 << 30)))));
}

void TFormRadioTest::AddSignalPoint(int percent) {
    const QDateTime at = Now();
    LastPointTime = at;
    LastPercent = percent;
    const bool hasFirst = Signal->count() > 0;
    // The oldest x is taken before the append and the trim, and it is what the bubble check below
    // compares against.
    const qreal first = hasFirst ? Signal->at(0).x() : 0;
    if (!hasFirst)
        WriteLog(QStringLiteral("Unable to get Firstval 1"));
    const qreal x = qreal(at.toMSecsSinceEpoch());
    Signal->append(x, percent);
    WriteLog(QStringLiteral("AddXY. Time: ") + at.toString(QStringLiteral("hh:mm:ss")) +
             QStringLiteral(". Data: ") + QString::number(percent) + QStringLiteral(". Values: ") +
             QString::number(Signal->count()));
    Yellow->append(x, RadioTestRules::YELLOW_LINE);
    Red->append(x, RadioTestRules::RED_LINE);
    // All three lines are trimmed to the same count, so they stay aligned point for point.
    for (QLineSeries* series : {Signal, Yellow, Red})
        TrimSeries(*series);
    // A bubble that has slid off the chart's left edge goes, one per new point.
    if (hasFirst && !BubbleList.isEmpty() && qreal(BubbleList.first().Time.toMSecsSinceEpoch()) <= first) {
        WriteLog(QStringLiteral("Bubble value equal to first"));
        BubbleList.removeFirst();
        RebuildBubbles();
    }
    // The axis runs from the oldest kept point to this one.
    TimeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(Signal->at(0).x())), at);
    // An unknown retransmission count or contact age is logged as -1.
    SampleLog.append(
        {at, percent, ResendsKnown ? PreviousResends : -1, ContactKnown ? SecondsSinceContact : -1});
}

void TFormRadioTest::TrimSeries(QLineSeries& series) const {
    // The point limit depends on the window's width, and the oldest points go first.
    const int limit = RadioTestRules::PointLimit(width());
    if (series.count() > limit)
        series.removePoints(0, series.count() - limit);
}

void TFormRadioTest::AddContactMark(qint64 secondsAgo) {
    WriteLog(QStringLiteral("Add mark to histogram. SecondsAgo: ") + QString::number(secondsAgo) +
             QStringLiteral(". Timestamp: ") + Now().toString(QStringLiteral("hh:mm:ss")) +
             QStringLiteral(". Percent: ") + QString::number(LastPercent));
    // The bubble sits on the last signal point, with its percent, not at the time the contact mark
    // arrived.
    BubbleList.append({LastPointTime, LastPercent});
    RebuildBubbles();
}

void TFormRadioTest::RebuildBubbles() {
    BubbleSeries->clear();
    for (int i = 0; i < BubbleList.size(); ++i) {
        BubbleSeries->append(qreal(BubbleList.at(i).Time.toMSecsSinceEpoch()), BubbleList.at(i).Percent);
        // Point i was just appended at index i, so its colour can be set by that index.
        BubbleSeries->setPointConfiguration(
            i, {{QXYSeries::PointConfiguration::Color,
                 ToColor(RadioTestRules::BubbleColour(BubbleList.at(i).Percent))}});
    }
}

// Reads back the per-point colours that RebuildBubbles set.
QList<QColor> TFormRadioTest::BubbleColours() const {
    QList<QColor> colours;
    for (int i = 0; i < BubbleSeries->count(); ++i)
        colours.append(
            BubbleSeries->pointConfiguration(i).value(QXYSeries::PointConfiguration::Color).value<QColor>());
    return colours;
}

void TFormRadioTest::TimerTick() {
    // Counts up whether or not the view is shown.
    ++SecondsSinceContact;
    ContactLabel->setText(RadioTestRules::ContactText(SecondsSinceContact));
    // Past GREY_AFTER_S the bar colour is reapplied on every tick.
    if (SecondsSinceContact > RadioTestRules::GREY_AFTER_S)
        ApplyBarColour();
}

void TFormRadioTest::OpenFromMenu() {
    // Clears the flag, so later signal reports may open the view again.
    UserClosed = false;
    showMaximized();
    raise();
}

void TFormRadioTest::OnFindNewRepeaterClick() {
    WriteLog(QStringLiteral("OnFindNewRepeaterClick()"));
    // Network reset first, then find repeater, posted in that order.
    Handler.PostCommand(KeyIds::COMMAND_NETWORK_RESET);
    Handler.PostCommand(KeyIds::COMMAND_FIND_REPEATER);
}

void TFormRadioTest::closeEvent(QCloseEvent* event) {
    // Closed by the user: new signal values no longer open it until "Q7 Radiotest" does.
    UserClosed = true;
    QWidget::closeEvent(event);
}

bool TFormRadioTest::SaveChartPng(const QString& path) {
    // Grabs the chart view as a pixmap; the result is whether the PNG could be written.
    return ChartView->grab().save(path, "PNG");
}

bool TFormRadioTest::SaveSamplesCsv(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray csv = RadioTestRules::SamplesCsv(SampleLog);
    // True only when every byte of the CSV was written.
    return file.write(csv) == csv.size();
}

QColor TFormRadioTest::BarColour() const {
    return Bar->Colour();
}

int TFormRadioTest::BarPosition() const {
    return Bar->Position();
}

QString TFormRadioTest::SignalText() const {
    return SignalLabel->text();
}

QString TFormRadioTest::ContactText() const {
    return ContactLabel->text();
}

QString TFormRadioTest::RetransmissionText() const {
    return ResendLabel->text();
}

bool TFormRadioTest::RetransmissionHighlighted() const {
    // The flag set by RadioTestKeyUpdate for the retransmission key.
    return ResendLabel->property("highlighted").toBool();
}

QString TFormRadioTest::ParentMacText() const {
    return ParentMacLabel->text();
}

QString TFormRadioTest::ParentNwkText() const {
    return ParentNwkLabel->text();
}

bool TFormRadioTest::ParentNwkShown() const {
    // isHidden reflects the label's own state even while the window itself is not shown, where
    // isVisible would be false.
    return !ParentNwkLabel->isHidden();
}
