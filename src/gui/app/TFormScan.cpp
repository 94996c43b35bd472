#include "gui/app/TFormScan.h"

#include "core/app/AppVersion.h"
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/cloud/core/CloudMainClass.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"
#include "core/unit/KeyLabels.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/app/BulkActions.h"
#include "gui/app/RemoteHostBox.h"
#include "gui/app/UnitListModel.h"
#include "gui/app/UnitListTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString CLOUD_NOT_CONNECTED = QStringLiteral("The cloud is not connected");
const QString CODE_MAC_MODE = QStringLiteral("KRAWNUT");
const QString CODE_DEBUG_TO_FILE = QStringLiteral("TIXELMORV");

// "ttyUSB0" from "/dev/ttyUSB0", "pts/3" from "/dev/pts/3".
QString SystemPortName(const QString& path) {
    return path.startsWith(QStringLiteral("/dev/")) ? path.mid(5) : path;
}

} // namespace

MainClass::Options TFormScan::ServiceOptions(const Options& options) {
    MainClass::Options mainOptions;
    mainOptions.WorkDir = options.WorkDir;
    mainOptions.Udp = options.Udp;
    return mainOptions;
}

TFormScan::TFormScan(MainClass& main, const Options& options, QWidget* parent)
    : QMainWindow(parent), StartOptions(options), MainObject(&main) {
    // The COM box is filled from the transport's port list, so the transport and the config handler
    // are made now; neither binds nor logs anything before the UDP endpoint is bound further down.
    MainObject->CreateTransport();
    CommunicationClass& transport = MainObject->Transport();
    transport.SetExtraSerialPorts(options.ExtraSerialPorts);
    UnitListData = new UnitListModel(MainObject->ConfigHandler(), this);
    BuildWindow();

    FillAdapterBox();
    FillComPortBox();

    const QString title = PROGRAM_NAME + QLatin1Char(' ') + PROGRAM_VERSION;
    setWindowTitle(title);
    VersionLabel->setText(title + QStringLiteral(" - service tool for alarm transmission units"));

    // The adapter with the machine's current address is the one broadcasts leave by.
    const bool allAdapters = options.LocalIP.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0;
    const QString localIP =
        options.LocalIP.isEmpty() || allAdapters ? CommunicationClass::CurrentLocalIP() : options.LocalIP;
    LocalIPLabel->setText(localIP);
    for (const AdapterObject& adapter : std::as_const(AdapterList)) {
        if (adapter.IP == localIP) {
            AdapterBox->setCurrentIndex(adapter.index);
            break;
        }
    }
    if (allAdapters && !AdapterList.isEmpty())
        AdapterBox->setCurrentIndex(static_cast<int>(AdapterList.size()));

    try {
        if (!MainObject->LoadSettings())
            WriteLog(QStringLiteral("Unable to load config file"));
        RemoteHostEdit->SetHosts(MainObject->RemoteHosts);
        const QRegularExpression comEntry(QStringLiteral("^COM(\\d+)"));
        for (int i = 0; i < ComPortBox->count(); ++i) {
            const QRegularExpressionMatch match = comEntry.match(ComPortBox->itemText(i));
            if (match.hasMatch() && match.captured(1).toInt() == MainObject->ComPort) {
                ComPortBox->setCurrentIndex(i);
                break;
            }
        }
    } catch (...) {
        WriteLog(QStringLiteral("Unable to load config file"));
    }
    if (MainObject->AllAdapters && !AdapterList.isEmpty())
        AdapterBox->setCurrentIndex(static_cast<int>(AdapterList.size()));
    LanguageBox->setCurrentIndex(MainObject->Language == SettingsFile::LANGUAGE_SWEDISH ? 1 : 0);
    KeyLabels::SetCurrentLanguage(MainObject->Language == SettingsFile::LANGUAGE_SWEDISH
                                      ? LabelLanguage::Swedish
                                      : LabelLanguage::English);

    ApplyScreenSize();

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormScan::TimerTick);
    Timer->start();

    connect(&transport, &CommunicationClass::tcpConnected, this, &TFormScan::OnTcpConnected);
    connect(&transport, &CommunicationClass::tcpDisconnected, this, &TFormScan::OnTcpDisconnected);
    connect(&transport, &CommunicationClass::tcpError, this, &TFormScan::OnTcpError);
    connect(&transport, &CommunicationClass::udpBindFailed, this, &TFormScan::OnUdpBindFailed);
    connect(&transport, &CommunicationClass::udpBound, BindErrorLabel, &QWidget::hide);
    connect(&transport, &CommunicationClass::serialError, this, &TFormScan::ShowMessage);
    connect(&MainObject->ConfigHandler(), &UnitConfigHandlerClass::unitListChanged, this,
            &TFormScan::OnUnitListChanged);
    BindSelectedAdapter();

    // The cloud client comes last: it keeps its broker connection on its own timers.
    MainObject->CreateCloud(options.BrokerHosts);
    connect(MainObject->Cloud(), &CloudMainClass::monitorOnlineChanged, this, &TFormScan::SetCloudOnline);

    WriteLog(QStringLiteral("Startup finished"));
}

TFormScan::~TFormScan() {
    Timer->stop();
}

void TFormScan::BuildWindow() {
    setMinimumSize(550, 400);
    resize(800, 480);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    // Each connect button sits beside the field it uses.
    auto* fields = new QGridLayout;
    RemoteHostEdit = new RemoteHostBox(central);
    RemoteConnectButton = new QPushButton(QStringLiteral("Remote connect"), central);
    RemoteConnectButton->setObjectName(QStringLiteral("RemoteConnectButton"));
    PasswordEdit = new QLineEdit(central);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    // Typed in front of customers: shown as dots. Ctrl+F10 still opens the hidden-code box.
    PasswordEdit->setEchoMode(QLineEdit::Password);
    ComPortBox = new QComboBox(central);
    ComPortBox->setObjectName(QStringLiteral("ComPortBox"));
    SerialConnectButton = new QPushButton(QStringLiteral("Serial connect"), central);
    SerialConnectButton->setObjectName(QStringLiteral("SerialConnectButton"));
    AdapterBox = new QComboBox(central);
    AdapterBox->setObjectName(QStringLiteral("AdapterBox"));
    AdapterBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    AdapterBox->setMinimumContentsLength(18);
    ScanButton = new QPushButton(QStringLiteral("Scan for units"), central);
    ScanButton->setObjectName(QStringLiteral("ScanButton"));
    LocalIPLabel = new QLabel(central);
    LocalIPLabel->setObjectName(QStringLiteral("LocalIPLabel"));
    LocalIPLabel->setToolTip(QStringLiteral("Default IP"));

    const auto addRow = [&](int row, const QString& caption, QWidget* field, QWidget* button) {
        auto* label = new QLabel(caption, central);
        label->setBuddy(field);
        fields->addWidget(label, row, 0);
        fields->addWidget(field, row, 1);
        if (button != nullptr)
            fields->addWidget(button, row, 2);
    };
    addRow(0, QStringLiteral("Remote host:"), RemoteHostEdit, RemoteConnectButton);
    addRow(1, QStringLiteral("Unit password:"), PasswordEdit, nullptr);
    LanguageBox = new QComboBox(central);
    LanguageBox->setObjectName(QStringLiteral("LanguageBox"));
    LanguageBox->addItems({QStringLiteral("English"), QStringLiteral("Svenska")});
    LanguageBox->setToolTip(QStringLiteral("Language of the key labels"));
    auto* languageRow = new QHBoxLayout;
    auto* languageLabel = new QLabel(QStringLiteral("Language:"), central);
    languageLabel->setBuddy(LanguageBox);
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(LanguageBox);
    fields->addLayout(languageRow, 1, 2, 1, 2);
    addRow(2, QStringLiteral("Comport:"), ComPortBox, SerialConnectButton);
    addRow(3, QStringLiteral("Local IP:"), AdapterBox, ScanButton);
    fields->addWidget(LocalIPLabel, 3, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnMinimumWidth(3, 90);
    layout->addLayout(fields);

    NoticeLabel = new QLabel(StartOptions.Notice, central);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    NoticeLabel->setVisible(!StartOptions.Notice.isEmpty());
    layout->addWidget(NoticeLabel);
    BindErrorLabel = new QLabel(central);
    BindErrorLabel->setObjectName(QStringLiteral("BindErrorLabel"));
    BindErrorLabel->setWordWrap(true);
    BindErrorLabel->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    BindErrorLabel->hide();
    layout->addWidget(BindErrorLabel);

    UnitListView = new UnitListTable(*UnitListData, central);
    layout->addWidget(UnitListView, 1);

    auto* labels = new QHBoxLayout;
    CountLabel = new QLabel(QStringLiteral("Nr of units: 0"), central);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    CountLabel->installEventFilter(this);
    MacModeLabel = new QLabel(QStringLiteral("QUIB MAC ENABLED"), central);
    MacModeLabel->setObjectName(QStringLiteral("MacModeLabel"));
    MacModeLabel->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    MacModeLabel->hide();
    CloudLabel = new QLabel(QStringLiteral("Nebryn Cloud Online"), central);
    CloudLabel->setObjectName(QStringLiteral("CloudLabel"));
    CloudLabel->setStyleSheet(QStringLiteral("QLabel { color: #006000; }"));
    CloudLabel->installEventFilter(this);
    CloudLabel->hide();
    VersionLabel = new QLabel(central);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setToolTip(QStringLiteral("About Unitscope"));
    VersionLabel->setCursor(Qt::PointingHandCursor);
    VersionLabel->installEventFilter(this);
    SerialStatusLabel = new QLabel(central);
    SerialStatusLabel->setObjectName(QStringLiteral("SerialStatusLabel"));
    SerialStatusLabel->hide();
    labels->addWidget(CountLabel);
    labels->addSpacing(12);
    labels->addWidget(SerialStatusLabel);
    labels->addWidget(MacModeLabel);
    labels->addWidget(CloudLabel);
    labels->addStretch(1);
    labels->addWidget(VersionLabel);
    layout->addSpacing(8 - layout->spacing());
    layout->addLayout(labels);

    CloseButton = new QPushButton(QStringLiteral("Close"), central);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(CloseButton);
    closeRow->addStretch(1);
    layout->addLayout(closeRow);
    setCentralWidget(central);

    UnitListMenu = new QMenu(this);
    UnitListMenu->addAction(QStringLiteral("Open Unit"), this, &TFormScan::OpenSelectedUnit);
    UnitListMenu->addAction(QStringLiteral("Remote Connect"), this, &TFormScan::RemoteConnectToSelectedUnit);
    QMenu* cloudMenu = UnitListMenu->addMenu(QStringLiteral("Nebryn Cloud"));
    cloudMenu->setToolTipsVisible(true);
    UnitListMenu->setToolTipsVisible(true);
    QAction* manuals = cloudMenu->addAction(QStringLiteral("Download Manuals"));
    manuals->setEnabled(false);
    manuals->setToolTip(CLOUD_NOT_CONNECTED);
    manuals->setObjectName(QStringLiteral("DownloadManualsAction"));
    connect(manuals, &QAction::triggered, this, [this] {
        const int row = UnitListView->SelectedRow();
        if (row >= 0)
            Q_EMIT manualsRequested(UnitListData->Text(row, UnitListModel::COLUMN_PRODUCT));
    });
    cloudMenu->menuAction()->setToolTip(CLOUD_NOT_CONNECTED);
    cloudMenu->menuAction()->setObjectName(QStringLiteral("NebrynCloudAction"));
    BulkItems = new BulkActions(MainObject->ConfigHandler(), this,
                                {[this] { return SelectedMacs(); }, [this] { return PasswordEdit->text(); },
                                 [this] { return DebugMode; },
                                 [this] {
                                     if (UnitWindow != nullptr && UnitWindow->isVisible())
                                         UnitWindow->close();
                                 }});
    BulkItems->AddTo(UnitListMenu);

    setTabOrder(RemoteHostEdit, RemoteConnectButton);
    setTabOrder(RemoteConnectButton, PasswordEdit);
    setTabOrder(PasswordEdit, ComPortBox);
    setTabOrder(ComPortBox, SerialConnectButton);
    setTabOrder(SerialConnectButton, AdapterBox);
    setTabOrder(AdapterBox, ScanButton);
    setTabOrder(ScanButton, UnitListView);
    setTabOrder(UnitListView, CloseButton);
    ScanButton->setFocus();

    connect(RemoteHostEdit, &RemoteHostBox::connectRequested, this, &TFormScan::RemoteConnect);
    connect(RemoteConnectButton, &QPushButton::clicked, this, &TFormScan::RemoteConnect);
    connect(ScanButton, &QPushButton::clicked, this, &TFormScan::ScanForUnits);
    connect(SerialConnectButton, &QPushButton::clicked, this, &TFormScan::SerialConnect);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(AdapterBox, &QComboBox::activated, this, &TFormScan::OnAdapterActivated);
    connect(LanguageBox, &QComboBox::activated, this, &TFormScan::ChooseLanguage);
    connect(UnitListView, &UnitListTable::openRequested, this, &TFormScan::OpenSelectedUnit);
    connect(UnitListView, &QWidget::customContextMenuRequested, this, &TFormScan::OnUnitListMenu);
    connect(UnitListData, &UnitListModel::countChanged, this, &TFormScan::OnCountChanged);
    PasswordEdit->installEventFilter(this);
}

void TFormScan::FillAdapterBox() {
    AdapterList =
        StartOptions.SkipSystemAdapters ? QList<AdapterObject>() : ExtractComputerMac(ReadSystemAdapters());
    for (AdapterObject adapter : StartOptions.ExtraAdapters) {
        adapter.index = static_cast<qint32>(AdapterList.size());
        AdapterList.append(adapter);
    }
    AdapterBox->clear();
    for (const AdapterObject& adapter : std::as_const(AdapterList))
        AdapterBox->addItem(AdapterEntryText(adapter));
    if (!AdapterList.isEmpty())
        AdapterBox->addItem(QStringLiteral("All adapters"));
    AdapterBox->setCurrentIndex(-1);
}

void TFormScan::FillComPortBox() {
    // COMn is the port's place in the sorted list; the entry keeps the port's path so that a port
    // plugged in later cannot make it open another one.
    const QStringList ports = MainObject->Transport().SerialPortList();
    QString collected;
    for (int i = 0; i < ports.size(); ++i) {
        const int n = i + 1;
        const QString name = QStringLiteral("COM") + QString::number(n);
        ComPortBox->addItem(name + QStringLiteral(" (") + SystemPortName(ports.at(i)) + QLatin1Char(')'),
                            ports.at(i));
        collected += QString::number(n) + QStringLiteral(" - ") + name + QLatin1Char('\n');
    }
    WriteLog(QStringLiteral("Comports: ") + collected);
    // Nothing is chosen until the saved port is found or the user picks one, so a stray click on
    // "Serial connect" opens no port.
    ComPortBox->setCurrentIndex(-1);
}

void TFormScan::ApplyScreenSize() {
    try {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            WriteLog(QStringLiteral("Unable to read screen size"));
            return;
        }
        const int width = screen->geometry().width();
        if (width < 1367 || MainObject->WindowSize == 2) {
            WriteLog(QStringLiteral("Low screen width. Auto full size"));
            MainObject->WindowSize = 2;
            for (QPushButton* button : {RemoteConnectButton, ScanButton, SerialConnectButton, CloseButton}) {
                QFont font = button->font();
                font.setPointSize(12);
                button->setFont(font);
                button->setMinimumHeight(30);
            }
        } else {
            WriteLog(QStringLiteral("Screen width: ") + QString::number(width));
        }
    } catch (...) {
        WriteLog(QStringLiteral("Unable to read screen size"));
    }
}

bool TFormScan::AllAdaptersChosen() const {
    return !AdapterList.isEmpty() && AdapterBox->currentIndex() == AdapterList.size();
}

void TFormScan::BindSelectedAdapter() {
    const int index = AdapterBox->currentIndex();
    // Which adapter a unit answered on matters only when there is more than one to answer on.
    UnitListView->setColumnHidden(UnitListModel::COLUMN_ADAPTER, !AllAdaptersChosen());
    if (AllAdaptersChosen()) {
        QStringList ips;
        for (const AdapterObject& adapter : std::as_const(AdapterList))
            ips.append(adapter.IP);
        MainObject->Transport().BindAll(ips);
        return;
    }
    if (index < 0 || index >= AdapterList.size()) {
        MainObject->Transport().Bind();
        return;
    }
    const AdapterObject& adapter = AdapterList.at(index);
    MainObject->Transport().Bind(
        CommunicationClass::AdapterChoice{adapter.description, adapter.IP, adapter.index});
}

void TFormScan::OnAdapterActivated(int index) {
    // Choosing the entry that is already bound logs the choice but does not rebind.
    if (index >= 0)
        BindSelectedAdapter();
    if (MainObject->AllAdapters != AllAdaptersChosen()) {
        MainObject->AllAdapters = AllAdaptersChosen();
        MainObject->SaveSettings(MainObject->WindowSize);
    }
}

void TFormScan::OnUdpBindFailed(const QString& text) {
    BindErrorLabel->setText(text);
    BindErrorLabel->show();
}

// ---- the unit list ----

void TFormScan::OnUnitListChanged(UnitInfoClass* unit) {
    UnitListData->UpdateListView(unit);
}

void TFormScan::OnCountChanged(int count) {
    try {
        CountLabel->setText(QStringLiteral("Nr of units: ") + QString::number(count));
        if (MainObject->WindowSize == 2)
            UnitListView->SetPointSize(12);
    } catch (...) {
        WriteLog(QStringLiteral("Unit Count Error"));
    }
}

void TFormScan::OnUnitListMenu(const QPoint& position) {
    UnitListMenu->popup(UnitListView->viewport()->mapToGlobal(position));
}

void TFormScan::OpenSelectedUnit() {
    const int row = UnitListView->SelectedRow();
    if (row < 0)
        return;
    // The row is looked up by its MAC, so a row whose unit has just gone opens nothing.
    UnitInfoClass* unit =
        MainObject->ConfigHandler().FindUnit(UnitListData->Text(row, UnitListModel::COLUMN_MAC));
    if (unit == nullptr)
        return;
    Q_EMIT openUnitRequested(unit, PasswordEdit->text());
}

QStringList TFormScan::SelectedMacs() const {
    QStringList macs;
    for (const int row : UnitListView->SelectedRows())
        macs.append(UnitListData->Text(row, UnitListModel::COLUMN_MAC));
    return macs;
}

void TFormScan::ChooseLanguage(int language) {
    const bool swedish = language == SettingsFile::LANGUAGE_SWEDISH;
    LanguageBox->setCurrentIndex(swedish ? 1 : 0);
    KeyLabels::SetCurrentLanguage(swedish ? LabelLanguage::Swedish : LabelLanguage::English);
    if (MainObject->Language != language) {
        MainObject->Language = swedish ? SettingsFile::LANGUAGE_SWEDISH : SettingsFile::LANGUAGE_ENGLISH;
        MainObject->SaveSettings(MainObject->WindowSize);
    }
    // Lists paint their key captions in the language: they only need painting again.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            view->viewport()->update();
}

void TFormScan::ScanForUnits() {
    MainObject->ConfigHandler().ScanForUnits(PasswordEdit->text(), UnitInfoClass::SOCKET_UDP);
    UnitListData->Clear();
}

// ---- remote and serial connect ----

void TFormScan::ForgetUnits() {
    UnitListData->Clear();
    UnitConfigHandlerClass& handler = MainObject->ConfigHandler();
    handler.ClearUnits();
    handler.ClearCurrentUnit();
}

void TFormScan::ConnectTo(const QString& host) {
    WriteLog(QStringLiteral("TCP Connect: ") + host);
    // The list keeps the units it shows until the connection is up: a mistyped or unreachable host
    // must not cost the technician the result of the last scan.
    RemoteHost = host;
    RemotePort = StartOptions.TcpPortByHost.value(host, StartOptions.TcpPort);
    RemoteHostEdit->SetHost(host);
    MainObject->Transport().Connect(host, RemotePort);
}

void TFormScan::RemoteConnect() {
    const QString host = RemoteHostEdit->Host();
    WriteLog(QStringLiteral("Remote Connect: ") + host);
    CommunicationClass& transport = MainObject->Transport();
    const bool open = transport.IsRemoteConnectionOpen();
    if (open && UnitWindow != nullptr && UnitWindow->isVisible()) {
        WriteLog(QStringLiteral("Autoclose settings form"));
        UnitWindow->close();
    }
    if (open) {
        ForgetUnits();
        WriteLog(QStringLiteral("TCP Disconnect"));
        transport.Disconnect();
    } else {
        ConnectTo(host);
    }
}

void TFormScan::RemoteConnectToSelectedUnit() {
    const int row = UnitListView->SelectedRow();
    if (row < 0)
        return;
    const QString ip = UnitListData->Text(row, UnitListModel::COLUMN_IP);
    WriteLog(QStringLiteral("Remote Connect: ") + ip);
    ConnectTo(ip);
}

void TFormScan::OnTcpConnected() {
    RemoteUp = true;
    ForgetUnits();
    RemoteConnectButton->setText(QStringLiteral("Disconnect"));
    RemoteHostEdit->SetConnectedHost(RemoteHost);
    // Only hosts that answered are offered again.
    RemoteHostEdit->Remember(RemoteHost);
    MainObject->RemoteHosts = RemoteHostEdit->Hosts();
    MainObject->SaveSettings(MainObject->WindowSize);
    // Units answer a broadcast by UDP, and UDP replies are not taken while a remote connection is
    // open: a scan would only empty the list.
    ScanButton->setEnabled(false);
    ScanButton->setToolTip(QStringLiteral("Not while remote-connected: units answer a scan over UDP, "
                                          "which is ignored during a remote connection. Disconnect first."));
    MainObject->SendDiscovery(PasswordEdit->text(), true);
}

void TFormScan::OnTcpDisconnected() {
    RemoteUp = false;
    RemoteConnectButton->setText(QStringLiteral("Remote Connect"));
    RemoteHostEdit->ClearConnectedHost();
    ScanButton->setEnabled(true);
    ScanButton->setToolTip(QString());
}

void TFormScan::OnTcpError(int code, const QString& text) {
    ShowMessage(RemoteConnectFailureText(RemoteHost, RemotePort, code, text, RemoteUp));
}

void TFormScan::SerialConnect() {
    const int index = ComPortBox->currentIndex();
    if (index < 0)
        return;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^COM(\\d+)")).match(ComPortBox->itemText(index));
    if (!match.hasMatch())
        return;
    MainObject->ComPort = match.captured(1).toInt();
    MainObject->SaveSettings(MainObject->WindowSize);

    CommunicationClass& transport = MainObject->Transport();
    // A port that would not open has said why in a message; waiting for a device on it would
    // only add a misleading "No device detected".
    if (!transport.OpenSerialPath(ComPortBox->itemData(index).toString()))
        return;
    if (SerialDetector == nullptr) {
        SerialDetector = &SerialDeviceProtocolClass::Of(MainObject->ConfigHandler(), transport).Detector();
        connect(SerialDetector, &SerialDeviceDetector::noDeviceDetected, this,
                [this] { ShowMessage(QStringLiteral("No device detected")); });
        // The line goes the moment the device answers, not at the next tick.
        connect(SerialDetector, &SerialDeviceDetector::deviceIdentified, this,
                &TFormScan::ShowSerialCountdown);
    }
    SerialDetector->Start();
    ShowSerialCountdown();

    const UnitInfoClass* current = MainObject->ConfigHandler().CurrentUnit();
    if (current != nullptr && current->SocketType == UnitInfoClass::SOCKET_SERIAL && UnitWindow != nullptr)
        UnitWindow->show();
}

void TFormScan::TimerTick() {
    DebugLog::instance().tick();
    if (CloudInterfaceClass* cloud = MainObject->CloudApp())
        cloud->TimerTick();
    if (SerialDetector != nullptr)
        SerialDetector->Tick();
    ShowSerialCountdown();
}

void TFormScan::ShowSerialCountdown() {
    const int seconds = SerialDetectionCountdown();
    SerialStatusLabel->setVisible(seconds > 0);
    if (seconds > 0)
        SerialStatusLabel->setText(QStringLiteral("Looking for a device\u2026 %1 s").arg(seconds));
}

int TFormScan::SerialDetectionCountdown() const {
    return SerialDetector != nullptr ? SerialDetector->SecondsLeft() : 0;
}

void TFormScan::ClearSerialDetection() {
    if (SerialDetector != nullptr)
        SerialDetector->Stop();
    ShowSerialCountdown();
}

// ---- hidden codes and other actions ----

void TFormScan::ShowHiddenCodeBox() {
    auto* box = new QInputDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("HiddenCodeBox"));
    box->setWindowTitle(QStringLiteral("Password"));
    box->setLabelText(QStringLiteral("Enter Password"));
    box->setInputMode(QInputDialog::TextInput);
    connect(box, &QInputDialog::textValueSelected, this, &TFormScan::ApplyHiddenCode);
    box->open();
}

void TFormScan::ApplyHiddenCode(const QString& code) {
    if (code == CODE_MAC_MODE) {
        MacMode = true;
        MacModeLabel->show();
        Q_EMIT macModeEnabled();
    } else if (code == CODE_DEBUG_TO_FILE) {
        DebugMode = true;
        DebugLog::instance().setCountdown(DebugLog::DEBUG_COUNTDOWN);
        Q_EMIT debugModeEnabled();
        ShowMessage(QStringLiteral("Debug to file activated for 65535 seconds"));
    }
}

void TFormScan::SetCloudOnline(bool online) {
    CloudLabel->setVisible(online);
    // The cloud items of the pop-up work only while the cloud's monitor answers.
    for (const QString& name :
         {QStringLiteral("DownloadManualsAction"), QStringLiteral("NebrynCloudAction")}) {
        if (QAction* action = findChild<QAction*>(name)) {
            action->setToolTip(online ? QString() : CLOUD_NOT_CONNECTED);
            if (name == QStringLiteral("DownloadManualsAction"))
                action->setEnabled(online);
        }
    }
}

void TFormScan::ShowMessage(const QString& text) {
    // Not modal to the program: replies keep arriving and the timer keeps running behind it.
    auto* box = new QMessageBox(QMessageBox::Information, PROGRAM_NAME, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    Q_EMIT messageShown(text);
}

bool TFormScan::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PasswordEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers().testFlag(Qt::ControlModifier)) {
            ShowHiddenCodeBox();
            return true;
        }
    } else if (watched == CountLabel && event->type() == QEvent::MouseButtonDblClick) {
        SpeedConfig = true;
        Q_EMIT speedConfigEnabled();
        ShowMessage(QStringLiteral("EPAN Speed Config Enabled"));
        return true;
    } else if (watched == VersionLabel && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT aboutRequested();
        return true;
    } else if (watched == CloudLabel && event->type() == QEvent::MouseButtonRelease) {
        ShowMessage(QStringLiteral("Right click on units to download manuals from Nebryn"));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormScan::closeEvent(QCloseEvent* event) {
    MainObject->Transport().StopUdp();
    event->accept();
    Q_EMIT closed();
}
