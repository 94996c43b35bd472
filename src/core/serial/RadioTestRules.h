#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class UnitInfoClass;

// The rules of the radio test view, free of widgets: when it opens, how the signal byte becomes a
// percentage, the colours of the bar and of the contact bubbles, the texts of the labels, how many
// points the chart keeps, and the samples it can save for the site report.
namespace RadioTestRules {

inline constexpr int START_POINTS = 25;
inline constexpr int START_SPACING_S = 5;
inline constexpr int NARROW_POINTS = 25;
inline constexpr int WIDE_POINTS = 40;
inline constexpr int WIDE_WINDOW_PX = 800;
inline constexpr int GREY_AFTER_S = 70;
inline constexpr int BAR_SEGMENTS = 50;
inline constexpr int YELLOW_LINE = 35;
inline constexpr int RED_LINE = 20;
inline constexpr int NO_READING = 128;

// A colour as red, green and blue (the core draws nothing; the window turns it into a QColor).
struct Rgb {
    int R = 0;
    int G = 0;
    int B = 0;
    constexpr Rgb(int r, int g, int b) : R(r), G(g), B(b) {}
    bool operator==(const Rgb&) const = default;
};

// Hardware 3 ("Q7 Radio Tester") or 4 ("Q7 Radio Tester Repeater") in the firmware key.
bool IsRadioTester(const UnitInfoClass& unit);
// Key 4354 arrived: opens the view unless the value is 128 (no reading), the unit is no tester,
// or the user closed the view.
bool ShouldOpen(const UnitInfoClass& unit, bool closedByUser);

// The signal byte as a percentage: 100 at -30 dBm or better (0 included), 0 at -100 dBm or worse.
int SignalPercent(int signalByte);
// The bar: grey once the last contact is older than 70 s, else red below 20, green above 34,
// yellow between.
Rgb BarColour(int percent, int secondsSinceContact);
// A contact bubble: red up to 19, green above 34, yellow between.
Rgb BubbleColour(int percent);
// "3 mins and 5 secs ago."
QString ContactText(qint64 seconds);
// The parent's address, last byte first, or "Q7 Gateway" for all zeros; only the bytes present.
QString ParentMacText(const QByteArray& bytes);
// Points kept per series for the window's width.
int PointLimit(int windowWidth);

// One sample of the walk, as saved for the site report.
struct Sample {
    QDateTime Time;
    int Percent = 0;
    int Retransmissions = -1; // -1: not known yet
    qint64 LastContactS = -1; // -1: not known yet
};
// "Time;Signal %;Retransmissions;Last contact (s)" and one line per sample.
QByteArray SamplesCsv(const QList<Sample>& samples);

} // namespace RadioTestRules
