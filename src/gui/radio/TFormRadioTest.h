#pragma once

#include "core/serial/RadioTestRules.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>

class QAreaSeries;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QTimer;
class SignalSegmentBar;
class UnitConfigHandlerClass;
class UnitInfoClass;

// "Radiomätning": the live view of a radio tester's own link while the technician walks the site
// with it. The signal as a number, a 50-segment bar and a chart of the last minutes, the time since
// the last radio contact, the retransmissions and the parent the device hangs on. It is fed key by
// key (KeyUpdate) as the device's replies arrive, and opens by itself when a tester reports its
// signal, unless the user closed it; "Q7 Radiotest" of the unit window opens it again.
//
// The chart's X values are full date-times, so a walk past midnight keeps its points in order.
class TFormRadioTest : public QWidget {
    Q_OBJECT
public:
    explicit TFormRadioTest(UnitConfigHandlerClass& handler, QWidget* parent = nullptr);
    ~TFormRadioTest() override;

    // A key of the open unit arrived (4354, 4363, 4364, 4373, 4374); opens the view on a tester's
    // signal as the opening rule says. Keys of other units and other keys are ignored.
    void KeyArrived(const UnitInfoClass& unit, int keyId);
    // Shows the key's value; does nothing when the unit has no value for it.
    void RadioTestKeyUpdate(const UnitInfoClass& unit, int keyId);
    void UpdateSignalBar(const UnitInfoClass& unit, int signalByte);
    void AddSignalPoint(int percent);
    void AddContactMark(qint64 secondsAgo);
    // "Q7 Radiotest": clears the closed-by-user flag and shows the view.
    void OpenFromMenu();
    void OnFindNewRepeaterClick();
    // One second passed since the last contact.
    void TimerTick();

    bool ClosedByUser() const { return UserClosed; }
    // For the site report: the chart as a picture and the samples as CSV.
    bool SaveChartPng(const QString& path);
    bool SaveSamplesCsv(const QString& path) const;

    // What a test looks at.
    QLineSeries& SignalLine() { return *Signal; }
    QLineSeries& YellowLine() { return *Yellow; }
    QLineSeries& RedLine() { return *Red; }
    QScatterSeries& Bubbles() { return *BubbleSeries; }
    QList<QColor> BubbleColours() const;
    QColor BarColour() const;
    int BarPosition() const;
    QString SignalText() const;
    QString ContactText() const;
    QString RetransmissionText() const;
    bool RetransmissionHighlighted() const;
    QString ParentMacText() const;
    QString ParentNwkText() const;
    bool ParentNwkShown() const;
    const QList<RadioTestRules::Sample>& Samples() const { return SampleLog; }
    // The clock of the points (a test sets it to cross midnight).
    void SetClock(std::function<QDateTime()> clock) { Now = std::move(clock); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void AddStartPoints();
    void TrimSeries(QLineSeries& series) const;
    void RebuildBubbles();
    void ApplyBarColour();
    void OnSaveClick();

    UnitConfigHandlerClass& Handler;
    std::function<QDateTime()> Now;
    bool UserClosed = false;
    int PreviousResends = 0;
    int LastPercent = 0;
    QDateTime LastPointTime;
    qint64 PreviousContactS = 0;
    qint64 SecondsSinceContact = 0;
    bool ResendsKnown = false;
    bool ContactKnown = false;
    struct Bubble {
        QDateTime Time;
        int Percent;
    };
    QList<Bubble> BubbleList;
    QList<RadioTestRules::Sample> SampleLog;

    QLabel* SignalLabel = nullptr;
    SignalSegmentBar* Bar = nullptr;
    QLabel* ContactLabel = nullptr;
    QLabel* ResendLabel = nullptr;
    QLabel* ParentMacLabel = nullptr;
    QLabel* ParentNwkLabel = nullptr;
    QPushButton* FindRepeaterButton = nullptr;
    QChart* Chart = nullptr;
    QChartView* ChartView = nullptr;
    QDateTimeAxis* TimeAxis = nullptr;
    QLineSeries* Signal = nullptr;
    QAreaSeries* SignalArea = nullptr;
    QLineSeries* Yellow = nullptr;
    QLineSeries* Red = nullptr;
    QScatterSeries* BubbleSeries = nullptr;
    QTimer* SecondTimer = nullptr;
};
