/*
 * Computes the radio test view's decisions, colours, label texts and report data from a unit's
 * keys and plain numbers; the functions share no state and can be called in any order.
 */
#include "core/serial/RadioTestRules.h"

#include "core/serial/SerialItemTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QStringList>
#include <cstdlib>

namespace RadioTestRules {

bool IsRadioTester(const UnitInfoClass& unit) {
    const int hardware = SerialItemTable::HardwareOf(unit);
    // Only hardware types 3 and 4 count as radio testers.
    return hardware == 3 || hardware == 4;
}

bool ShouldOpen(const UnitInfoClass& unit, bool closedByUser) {
    const KeyObjectClass* signal = unit.FindKey(KeyIds::KEY_RADIO_SIGNAL_STRENGTH);
    return !closedByUser && signal != nullptr && signal->Value != NO_READING && IsRadioTester(unit);
}

int SignalPercent(int signalByte) {
    // The low byte is read as signed, so 0xC4 is -60 and gives a magnitude of 60; a byte of 0
    // gives 100 percent.
    const int magnitude = std::abs(int(qint8(quint8(signalByte & 0xFF))));
    if (magnitude >= 100)
        return 0;
    if (magnitude <= 30)
        return 100;
    // Linear between magnitudes 30 and 100 with integer division: a magnitude of 60 gives (70 -
    // 30) * 100 / 70 = 57.
    return (70 - (magnitude - 30)) * 100 / 70;
}

Rgb BarColour(int percent, int secondsSinceContact) {
    if (secondsSinceContact > GREY_AFTER_S)
        return Rgb(128, 128, 128);
    if (percent < RED_LINE)
        return Rgb(255, 0, 0);
    // 35 and above is green, matching BubbleColour's threshold.
    if (percent > YELLOW_LINE - 1)
        return Rgb(111, 221, 0);
    return Rgb(255, 217, 0);
}

Rgb BubbleColour(int percent) {
    if (percent <= RED_LINE - 1)
        return Rgb(255, 0, 0);
    if (percent > YELLOW_LINE - 1)
        return Rgb(128, 255, 0);
    return Rgb(255, 255, 0);
}

QString ContactText(qint64 seconds) {
    // Hours are dropped: 3725 seconds reads "2 mins and 5 secs ago."
    return QString::number((seconds % 3600) / 60) + QStringLiteral(" mins and ") +
           QString::number(seconds % 60) + QStringLiteral(" secs ago.");
}

QString ParentMacText(const QByteArray& bytes) {
    QStringList pairs;
    // At most the first 8 bytes are used, written last byte first and in upper case.
    for (qsizetype i = qMin<qsizetype>(bytes.size(), 8) - 1; i >= 0; --i)
        pairs.append(QStringLiteral("%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0')).toUpper());
    const QString text = pairs.join(QLatin1Char(' '));
    // Only exactly eight zero bytes name the gateway; fewer zero bytes are shown as hex.
    return text == QLatin1String("00 00 00 00 00 00 00 00") ? QStringLiteral("Q7 Gateway") : text;
}

int PointLimit(int windowWidth) {
    return windowWidth < WIDE_WINDOW_PX ? NARROW_POINTS : WIDE_POINTS;
}

QByteArray SamplesCsv(const QList<Sample>& samples) {
    QByteArray csv = "Time;Signal %;Retransmissions;Last contact (s)\n";
    // Negative values, meaning not known yet, are written as empty fields.
    const auto known = [](qint64 value) { return value < 0 ? QString() : QString::number(value); };
    for (const Sample& sample : samples)
        csv += (sample.Time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(';') +
                QString::number(sample.Percent) + QLatin1Char(';') + known(sample.Retransmissions) +
                QLatin1Char(';') + known(sample.LastContactS) + QLatin1Char('\n'))
                   .toUtf8();
    return csv;
}

} // namespace RadioTestRules
