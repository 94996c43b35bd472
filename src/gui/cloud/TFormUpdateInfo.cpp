/*
 * Lays out an update-offer window whose fields are filled only by signals from the cloud
 * interface. updateOffered fills the version, size and change log and brings the window up. Later
 * signals set whether the status row is visible, its text and its progress while a download runs.
 * "Update" resets the bar and asks the cloud to start the download; the agent button and Close go
 * straight to their targets.
 */
#include "gui/cloud/TFormUpdateInfo.h"

#include "core/cloud/app/CloudInterfaceClass.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormUpdateInfo::TFormUpdateInfo(CloudInterfaceClass& cloud, QWidget* parent)
    : QDialog(parent), Cloud(cloud) {
    setWindowTitle(QStringLiteral("Update Information"));
    setObjectName(QStringLiteral("TFormUpdateInfo"));
    resize(460, 380);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Update available for download"), this);
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    header->setFont(bold);
    layout->addWidget(header);

    auto* form = new QFormLayout;
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    form->addRow(QStringLiteral("Version:"), Label4);
    form->addRow(QStringLiteral("Size:"), Label5);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Change Log:"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // With wrapping off and both scroll bars always on, long change-log lines scroll sideways
    // instead of reflowing.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);

    Label7 = new QLabel(QStringLiteral("Waiting..."), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    layout->addWidget(Label7);
    layout->addWidget(Progress);
    // The status text and bar stay hidden until the cloud emits updateStatusVisible(true).
    SetStatusVisible(false);

    auto* buttons = new QHBoxLayout;
    StartAgentButton = new QPushButton(QStringLiteral("Start Update Agent"), this);
    StartAgentButton->setObjectName(QStringLiteral("StartAgentButton"));
    // Nothing in this file shows the agent button again.
    StartAgentButton->hide();
    UpdateButton = new QPushButton(QStringLiteral("Update"), this);
    UpdateButton->setObjectName(QStringLiteral("UpdateButton"));
    UpdateButton->setDefault(true);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(StartAgentButton);
    buttons->addStretch(1);
    buttons->addWidget(UpdateButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    connect(UpdateButton, &QPushButton::clicked, this, [this] {
        // The bar is reset before the request so progress left over from an earlier run is not
        // shown.
        Progress->setValue(0);
        Cloud.StartUpdateDownload();
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    connect(StartAgentButton, &QPushButton::clicked, &Cloud, &CloudInterfaceClass::StartAgent);
    connect(&Cloud, &CloudInterfaceClass::updateOffered, this, &TFormUpdateInfo::ShowOffer);
    connect(&Cloud, &CloudInterfaceClass::updateStatusVisible, this, &TFormUpdateInfo::SetStatusVisible);
    connect(&Cloud, &CloudInterfaceClass::updateStatusChanged, Label7, &QLabel::setText);
    connect(&Cloud, &CloudInterfaceClass::updateProgressChanged, Progress, &QProgressBar::setValue);
}

void TFormUpdateInfo::ShowOffer(const QString& version, const QString& size, const QString& changeLog) {
    // Version and size are shown exactly as the cloud sends them, with no formatting.
    Label4->setText(version);
    Label5->setText(size);
    Memo1->setPlainText(changeLog);
    show();
    raise();
}

void TFormUpdateInfo::SetStatusVisible(bool visible) {
    // The label and the bar are always shown or hidden together.
    Label7->setVisible(visible);
    Progress->setVisible(visible);
}
