/*
 * Builds the about window as a column of centred labels, filled from the program's version
 * constants, the build stamp and the primary screen's size. The labels are refreshed on every
 * show. The web-site label works as a link through an event filter that restyles it on hover and
 * opens the site on release. A mouse press that reaches the dialog closes it. "Check for updates"
 * goes straight to the cloud interface.
 */
#include "gui/cloud/TFormUnitscopeAbout.h"

#include "core/app/AppVersion.h"
#include "core/cloud/app/CloudInterfaceClass.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

TFormUnitscopeAbout::TFormUnitscopeAbout(CloudInterfaceClass& cloud, QWidget* parent)
    : QDialog(parent), Cloud(cloud) {
    setWindowTitle(QStringLiteral("About Unitscope"));
    setObjectName(QStringLiteral("TFormUnitscopeAbout"));
    resize(360, 230);
    auto* layout = new QVBoxLayout(this);
    // Each call adds one label under the previous one, so the order of the calls below sets the
    // order from top to bottom.
    auto centred = [this, layout](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        return label;
    };
    ProductLabel = centred("ProductLabel");
    QFont bold = ProductLabel->font();
    bold.setBold(true);
    // The title is 1.3 times the dialog font, so 9 pt becomes 11.7 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    ProductLabel->setFont(bold);
    ReleaseLabel = centred("ReleaseLabel");
    BuildLabel = centred("BuildLabel");
    ScreenLabel = centred("ScreenLabel");
    layout->addSpacing(6);
    LinkLabel = centred("LinkLabel");
    LinkLabel->setText(WEB_SITE);
    LinkLabel->setCursor(Qt::PointingHandCursor);
    LinkLabel->setToolTip(QStringLiteral("Open the web site"));
    // The dialog filters the label's events, so it sees enter, leave and release before the label
    // does.
    LinkLabel->installEventFilter(this);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* check = new QPushButton(QStringLiteral("Check for updates"), this);
    check->setObjectName(QStringLiteral("CheckForUpdatesButton"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(check);
    buttons->addWidget(close);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(check, &QPushButton::clicked, &Cloud, &CloudInterfaceClass::CheckForUpdates);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Filled once here so the labels hold text before the first show; showEvent fills them again.
    Fill();
}

QString TFormUnitscopeAbout::CompiledText() {
    // __TIME__ and __DATE__ are fixed when this source file is compiled, not when the program is
    // linked.
    return QStringLiteral("Compiled: ") + QString::fromLatin1(__TIME__) + QLatin1Char(' ') +
           QString::fromLatin1(__DATE__);
}

void TFormUnitscopeAbout::Fill() {
    ProductLabel->setText(PROGRAM_NAME + QLatin1Char(' ') + PROGRAM_VERSION);
    ReleaseLabel->setText(QStringLiteral("Release Date: ") + RELEASE_DATE);
    BuildLabel->setText(CompiledText());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, QSize() is (-1, -1), so the label reads "Screen Size: -1x-1".
    const QSize size = screen != nullptr ? screen->size() : QSize();
    ScreenLabel->setText(QStringLiteral("Screen Size: ") + QString::number(size.width()) + QLatin1Char('x') +
                         QString::number(size.height()));
    SetLinkHover(false);
}

void TFormUnitscopeAbout::showEvent(QShowEvent* event) {
    Fill();
    QDialog::showEvent(event);
}

void TFormUnitscopeAbout::mousePressEvent(QMouseEvent* event) {
    // A click anywhere on the window closes it, as on a splash.
    QDialog::mousePressEvent(event);
    close();
}

void TFormUnitscopeAbout::SetLinkHover(bool hover) {
    // palette(window-text) returns the label to the normal text colour when it is not hovered.
    LinkLabel->setStyleSheet(hover ? QStringLiteral("QLabel { color: blue; text-decoration: underline; }")
                                   : QStringLiteral("QLabel { color: palette(window-text); }"));
}

bool TFormUnitscopeAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LinkLabel) {
        if (event->type() == QEvent::Enter)
            SetLinkHover(true);
        else if (event->type() == QEvent::Leave)
            SetLinkHover(false);
        else if (event->type() == QEvent::MouseButtonRelease) {
            QDesktopServices::openUrl(QUrl(WEB_SITE));
            // Returning true consumes the release so the label never handles it. Every other event
            // goes on to the base filter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
