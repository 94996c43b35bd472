/*
 * Builds a unit-window test against a simulated demo site on loopback. ScriptedDialogs stands in
 * for every dialog the window opens: it hands out answers queued by the test and records each
 * question, prompt and message. UnitWindowTest::SetUp first starts the site on free ports. It then
 * builds MainClass with its transport bound to the loopback adapter and aimed at the site's port,
 * and finally creates the window with the scripted dialogs. The helpers drive the window the way a
 * user would: discover a unit, open it, pick a menu and find rows and their editors. Other helpers
 * read back from the site's recorder which write packets and group reads each simulated unit
 * received.
 */
#pragma once

#include "core/app/MainClass.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/SettingsTreeWidget.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/UnitWindowDialogs.h"
#include "gui/unit/VisualsClass.h"
#include "sim/SimSite.h"
#include "sim/SimTestSupport.h"
#include "support/TempHome.h"

#include <QListWidget>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Answers the unit window's questions from a script and keeps what it was asked.
class ScriptedDialogs : public UnitWindowDialogs {
public:
    // Confirm answers are used in order, one per call; once the list is empty every further
    // Confirm returns false.
    QList<bool> ConfirmAnswers;
    // AskText and AskSecret share this queue in call order; an empty queue yields std::nullopt.
    QList<std::optional<QString>> TextAnswers;
    // Each Confirm text, in the order asked.
    QStringList Questions;
    QStringList Prompts; // caption | prompt | default text
    QStringList Messages;
    // "Send New Settings" goes ahead unless a test scripts a "Cancel".
    QList<bool> ChangeAnswers;
    // ConfirmChanges appends to ChangeLists and ChangeTitles together, so the same index in each
    // describes one call.
    QList<QList<PendingChange>> ChangeLists;
    QStringList ChangeTitles;

    bool Confirm(QWidget*, const QString& text) override {
        Questions.append(text);
        return ConfirmAnswers.isEmpty() ? false : ConfirmAnswers.takeFirst();
    }
    std::optional<QString> AskText(QWidget*, const QString& caption, const QString& prompt,
                                   const QString& defaultText) override {
        // AskText and AskSecret log in the same format to the same list, so Prompts alone cannot
        // tell which of the two was called.
        Prompts.append(caption + QLatin1Char('|') + prompt + QLatin1Char('|') + defaultText);
        return TextAnswers.isEmpty() ? std::nullopt : TextAnswers.takeFirst();
    }
    bool ConfirmChanges(QWidget*, const QString& unitTitle, const QList<PendingChange>& changes) override {
        ChangeTitles.append(unitTitle);
        ChangeLists.append(changes);
        // With no scripted answer the changes are accepted.
        return ChangeAnswers.isEmpty() ? true : ChangeAnswers.takeFirst();
    }
    std::optional<QString> AskSecret(QWidget*, const QString& caption, const QString& prompt,
                                     const QString& defaultText) override {
        Prompts.append(caption + QLatin1Char('|') + prompt + QLatin1Char('|') + defaultText);
        return TextAnswers.isEmpty() ? std::nullopt : TextAnswers.takeFirst();
    }
    void ShowMessage(QWidget*, const QString& text) override { Messages.append(text); }
    // No file is ever chosen: the window gets an empty path.
    QString OpenFileName(QWidget*, const QString&) override { return QString(); }
};

// The demo site on loopback, the tool's services bound to it, and the unit window.
class UnitWindowTest : public ::testing::Test {
protected:
    // Changes to the demo units before the site starts.
    virtual void AdjustSite(SimSite&) {}

    void SetUp() override {
        Site.LoadDemo();
        // AdjustSite runs after the demo is loaded and before Start, so a subclass's changes are
        // in place before any unit answers.
        AdjustSite(Site);
        SimNetworkOptions options;
        // Port 0 lets each socket take a free port; the actual UDP port is read back through
        // Site.UnitUdpPort() below.
        options.UnitUdpPort = 0;
        options.TcpPort = 0;
        options.WorkstationPort = 0;
        options.BroadcastAddress = QHostAddress(QStringLiteral("127.255.255.255"));
        QString error;
        ASSERT_TRUE(Site.Start(options, &error)) << error.toStdString();

        MainClass::Options mainOptions;
        mainOptions.WorkDir = Home.workFolder();
        mainOptions.Udp.LocalPort = 0;
        mainOptions.Udp.RemotePort = Site.UnitUdpPort();
        mainOptions.Udp.BroadcastAddress = QStringLiteral("127.255.255.255");
        Main = std::make_unique<MainClass>(mainOptions);
        Main->CreateTransport();
        // The transport must report 1 when bound to the loopback adapter at 127.0.0.1.
        ASSERT_EQ(Main->Transport().Bind(CommunicationClass::AdapterChoice{QStringLiteral("lo"),
                                                                           QStringLiteral("127.0.0.1"), 0}),
                  1);
        Window = std::make_unique<TFormUnitInfo>(*Main);
        // The window only keeps a pointer to Dialogs. Members are destroyed in reverse order, so
        // Window goes before Main and Dialogs, which it depends on.
        Window->SetDialogs(&Dialogs);
    }

    UnitConfigHandlerClass& Handler() { return Main->ConfigHandler(); }

    // Finds demo unit k the way the main window does: a discovery broadcast.
    UnitInfoClass* Discover(int index) {
        const QString mac = Site.Unit(index).MacText();
        Main->SendDiscovery(QString(), false);
        // A unit counts as found only once the handler knows its MAC and holds key 112 for it.
        const bool found = WaitUntil([&] {
            UnitInfoClass* unit = Handler().FindUnit(mac);
            return unit != nullptr && unit->FindKey(112) != nullptr;
        });
        // EXPECT rather than ASSERT, so the caller gets nullptr on failure and must check it.
        EXPECT_TRUE(found) << "demo unit " << index << " did not answer the discovery";
        return Handler().FindUnit(mac);
    }

    // Opens demo unit k and waits until its IP menu is printed.
    UnitInfoClass* OpenDemoUnit(int index) {
        UnitInfoClass* unit = Discover(index);
        if (unit == nullptr)
            return nullptr;
        Window->OpenUnit(unit, QString());
        // The "Gateway" row serves as the sign that the IP menu has been printed.
        EXPECT_TRUE(WaitUntil([&] { return Row(QStringLiteral("Gateway")) != nullptr; }))
            << "the IP menu was not printed";
        return unit;
    }

    // Clicks a menu by its caption and waits until a row of it is printed.
    void ChooseMenu(const QString& caption, const QString& rowCaption) {
        QListWidget& menus = Window->MenuListView();
        const QList<QListWidgetItem*> items = menus.findItems(caption, Qt::MatchExactly);
        // The caption must match exactly one menu entry; zero or several fail the test at this
        // point.
        ASSERT_EQ(items.size(), 1) << caption.toStdString();
        menus.setCurrentItem(items.first());
        // Selecting the entry is enough to print its menu; the wait ends when the named row
        // appears.
        ASSERT_TRUE(WaitUntil([&] { return Row(rowCaption) != nullptr; })) << rowCaption.toStdString();
    }

    QTreeWidgetItem* Row(const QString& caption) { return Window->SettingsListView().FindRow(caption); }

    template <typename Editor> Editor* EditorOf(const QString& caption) {
        QTreeWidgetItem* row = Row(caption);
        // Returns nullptr when the row is missing or when its editor is not of the requested type.
        return row == nullptr ? nullptr : qobject_cast<Editor*>(Window->SettingsListView().RowEditor(row));
    }

    // Write packets the simulated unit received, as their entries.
    QList<QList<ReplyEntry>> WritesReceived(int index) {
        return WritesReceivedBy(Site.Unit(index).MacText());
    }
    QList<QList<ReplyEntry>> WritesReceivedBy(const QString& mac) {
        QList<QList<ReplyEntry>> writes;
        for (const SimRecord& record : Site.Recorder().received(mac)) {
            const ParsedReply packet = ParseReply(record.Bytes);
            // Packets that fail to parse, and those of other types, are left out.
            if (packet.Sound && packet.Type == 0x01)
                writes.append(packet.Entries);
        }
        return writes;
    }

    // Group reads the simulated unit received, by their group id.
    QList<quint16> GroupReadsReceived(int index) {
        QList<quint16> groups;
        for (const SimRecord& record : Site.Recorder().received(Site.Unit(index).MacText())) {
            const ParsedReply packet = ParseReply(record.Bytes);
            if (!packet.Sound || packet.Type != 0x02)
                continue;
            for (const ReplyEntry& entry : packet.Entries)
                if (entry.Id >= 0xF000 && entry.Id <= 0xF010)
                    groups.append(entry.Id);
        }
        return groups;
    }

    // Home is declared first so it outlives Main, whose work folder it provides.
    TempHome Home;
    SimSite Site;
    ScriptedDialogs Dialogs;
    std::unique_ptr<MainClass> Main;
    std::unique_ptr<TFormUnitInfo> Window;
};
