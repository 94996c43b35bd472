#pragma once

#include "core/protocol/FirmwareUploadClass.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// "Update progress": a firmware upload as it goes. The bar counts packets, the labels show bytes,
// percent, elapsed time and the upload's status; the bar turns green when the unit has stored the
// firmware. While the upload runs the button reads "Abort" and ends it; afterwards it closes.
class TFormUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TFormUpdate(FirmwareUploadClass& upload, QWidget* parent = nullptr);

    QString StatusText() const;
    QString BytesText() const;
    QString PercentText() const;
    QString ElapsedText() const;
    QString ButtonText() const;
    bool BarIsGreen() const { return Green; }
    // What the unit reports after the update (it is asked in the background).
    void SetVerifyText(const QString& text);
    QString VerifyText() const;

    // Milliseconds on a clock that never jumps; the shown time is taken from it rather than
    // counted in ticks, so a busy event loop cannot slow the clock down. Replaceable for tests.
    std::function<qint64()> ClockMs;

private:
    void OnStarted(qint64 size, int packets);
    void OnProgress(int packets, qint64 sent, qint64 size, int percent);
    void OnFinished(FirmwareUploadClass::State state, const QString& text);
    void OnButton();
    void ShowElapsed();

    FirmwareUploadClass& Upload;
    QProgressBar* Bar;
    QLabel* Bytes;
    QLabel* Percent;
    QLabel* Elapsed;
    QLabel* Status;
    QLabel* Verify;
    QPushButton* Button;
    QTimer Clock;
    qint64 StartedMs = 0;
    bool Green = false;
};
