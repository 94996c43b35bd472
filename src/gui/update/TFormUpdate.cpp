/*
 * Shows a firmware upload as it runs: a packet bar, bytes, percent, elapsed time, the status text,
 * an optional verify line and one button. The upload's signals drive it in turn. started resets
 * every field and starts the clock, progress moves the bar and the numbers, and statusChanged
 * writes Status directly. finished stops the clock, sets the final text and, on State::Updated,
 * fills the bar green. Elapsed time is worked out from ClockMs minus StartedMs on each timer tick
 * rather than counted in ticks.
 */
#include "gui/update/TFormUpdate.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

TFormUpdate::TFormUpdate(FirmwareUploadClass& upload, QWidget* parent)
    : QDialog(parent), Upload(upload), Bar(new QProgressBar(this)), Bytes(new QLabel(this)),
      Percent(new QLabel(this)), Elapsed(new QLabel(this)), Status(new QLabel(this)),
      Verify(new QLabel(this)), Button(new QPushButton(QStringLiteral("Abort"), this)) {
    setObjectName(QStringLiteral("FormUpdate"));
    setWindowTitle(QStringLiteral("Update progress"));
    setMinimumWidth(420);
    // The bar's own text is hidden because the Percent label shows the percentage instead.
    Bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Status);
    layout->addWidget(Bar);
    auto* numbers = new QGridLayout;
    numbers->addWidget(Bytes, 0, 0);
    numbers->addWidget(Percent, 0, 1, Qt::AlignHCenter);
    numbers->addWidget(Elapsed, 0, 2, Qt::AlignRight);
    layout->addLayout(numbers);
    // Verify stays hidden until SetVerifyText gives it non-empty text.
    Verify->hide();
    layout->addWidget(Verify);
    layout->addWidget(Button, 0, Qt::AlignHCenter);
    Button->setDefault(true);

    // Milliseconds since steady_clock's epoch; only the difference between two readings is ever
    // used.
    ClockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Several looks a second, so the shown seconds never lag a whole second behind.
    Clock.setInterval(250);
    connect(&Clock, &QTimer::timeout, this, &TFormUpdate::ShowElapsed);
    connect(&upload, &FirmwareUploadClass::started, this, &TFormUpdate::OnStarted);
    connect(&upload, &FirmwareUploadClass::statusChanged, Status, &QLabel::setText);
    connect(&upload, &FirmwareUploadClass::progress, this, &TFormUpdate::OnProgress);
    connect(&upload, &FirmwareUploadClass::finished, this, &TFormUpdate::OnFinished);
    connect(Button, &QPushButton::clicked, this, &TFormUpdate::OnButton);
}

void TFormUpdate::OnStarted(qint64 size, int packets) {
    // The bar counts packets, not bytes: an upload of 1000 packets gives the range 0..1000.
    Bar->setRange(0, packets);
    Bar->setValue(0);
    // Clearing the style sheet removes the green chunk left by an earlier successful run, so the
    // window can be reused.
    Bar->setStyleSheet(QString());
    Green = false;
    Bytes->setText(QStringLiteral("0 bytes / ") + QString::number(size) + QStringLiteral(" bytes"));
    Percent->setText(QStringLiteral("0%"));
    Status->setText(QStringLiteral("Sending firmware info..."));
    Button->setText(QStringLiteral("Abort"));
    Verify->clear();
    Verify->hide();
    // StartedMs is set before ShowElapsed so that 0:00 appears at once, without waiting 250 ms for
    // the first tick.
    StartedMs = ClockMs();
    ShowElapsed();
    Clock.start();
}

void TFormUpdate::OnProgress(int packets, qint64 sent, qint64 size, int percent) {
    Bar->setValue(packets);
    Bytes->setText(QString::number(sent) + QStringLiteral(" bytes / ") + QString::number(size) +
                   QStringLiteral(" bytes"));
    Percent->setText(QString::number(percent) + QLatin1Char('%'));
}

void TFormUpdate::OnFinished(FirmwareUploadClass::State state, const QString& text) {
    // Takes one last reading before the clock stops, so the shown time also covers the part since
    // the last tick.
    ShowElapsed();
    Clock.stop();
    Status->setText(text);
    if (state == FirmwareUploadClass::State::Updated) {
        Button->setText(QStringLiteral("OK"));
        // Fills the bar on success even when the last progress report fell short of the maximum.
        Bar->setValue(Bar->maximum());
        Bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #2e9e3e; }"));
        Green = true;
    } else {
        Button->setText(QStringLiteral("Close"));
    }
}

void TFormUpdate::OnButton() {
    // While it runs the button stops the upload; a closed window must not leave packets going.
    if (Upload.Running())
        Upload.Abort();
    close();
}

void TFormUpdate::ShowElapsed() {
    // Integer division drops the fraction, so 125400 ms gives 125 s. The max with 0 keeps a clock
    // reading earlier than StartedMs from showing a negative time.
    const qint64 seconds = std::max<qint64>(0, (ClockMs() - StartedMs) / 1000);
    // Minutes, then seconds padded to two digits: 125 s shows as "2:05".
    Elapsed->setText(QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

QString TFormUpdate::StatusText() const {
    return Status->text();
}
QString TFormUpdate::BytesText() const {
    return Bytes->text();
}
QString TFormUpdate::PercentText() const {
    return Percent->text();
}
QString TFormUpdate::ElapsedText() const {
    return Elapsed->text();
}
QString TFormUpdate::ButtonText() const {
    return Button->text();
}

void TFormUpdate::SetVerifyText(const QString& text) {
    Verify->setText(text);
    // Empty text hides the line again.
    Verify->setVisible(!text.isEmpty());
}

QString TFormUpdate::VerifyText() const {
    return Verify->text();
}
