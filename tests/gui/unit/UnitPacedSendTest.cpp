// "Send New Settings" with more than one packet: the editors of a packet are emptied only once the
// unit acknowledged it, and the window says how far it got.
#include "UnitWindowFixture.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QStatusBar>

namespace {

QByteArray AckFrom(const QString& mac) {
    ConfigEnvelopeClass envelope;
    return envelope.BuildPacket(mac, CONFIG_WRITE_ACK, QString(), QByteArray(), 0x10000);
}

void SaveShot(QWidget& window, const char* name) {
    // Let the status line find its place in the layout first.
    WaitUntil([] { return false; }, 100);
    if (qEnvironmentVariableIsSet("UNITSCOPE_SCREENSHOTS"))
        window.grab().save(QStringLiteral("/tmp/%1.png").arg(QLatin1String(name)));
}

} // namespace

using UnitPacedSendTest = UnitWindowTest;

TEST_F(UnitPacedSendTest, EditorsOfUnacknowledgedPacketsKeepWhatWasTyped) {
    LogCapture log;
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    ChooseMenu(QStringLiteral("System"), QStringLiteral("Contact (Name)"));
    Window->show();
    QLineEdit* owner = EditorOf<QLineEdit>(QStringLiteral("System Owner"));
    QLineEdit* contact = EditorOf<QLineEdit>(QStringLiteral("Contact (Name)"));
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(contact, nullptr);
    // Two values of 700 characters do not fit one write packet together.
    owner->setText(QString(700, QLatin1Char('o')));
    contact->setText(QString(700, QLatin1Char('c')));
    const QString mac = unit->Mac;
    // From here on the unit hears nothing: only the acknowledgements given below arrive.
    Site.Stop();

    Window->OnSendNewSettingsClick();
    EXPECT_EQ(Window->statusBar()->currentMessage(), QStringLiteral("0 of 2 packets acknowledged"));
    EXPECT_EQ(owner->text().size(), 700);
    EXPECT_EQ(contact->text().size(), 700);
    ASSERT_TRUE(Handler().KeyChangesRunning());

    Handler().ParseConfig(AckFrom(mac), QStringLiteral("127.0.0.2"), 0);
    EXPECT_EQ(Window->statusBar()->currentMessage(), QStringLiteral("1 of 2 packets acknowledged"));
    EXPECT_TRUE(owner->text().isEmpty());
    EXPECT_EQ(contact->text().size(), 700);

    // The second packet is never acknowledged: after 20 s the rest is given up and its value stays.
    for (int tick = 0; tick < 20; ++tick)
        Handler().TimerTick();
    EXPECT_FALSE(Handler().KeyChangesRunning());
    EXPECT_EQ(Window->statusBar()->currentMessage(), QStringLiteral("1 of 2 packets acknowledged"));
    EXPECT_EQ(contact->text().size(), 700);
    EXPECT_TRUE(log.contains(QStringLiteral("SendKeyChanges(): 1 of 2 packets acknowledged")));
    SaveShot(*Window, "unit-window-paced-send");
}

TEST_F(UnitPacedSendTest, ASerialUnitWithoutItsProtocolSaysNothingWasSent) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    Window->show();
    unit->SocketType = UnitInfoClass::SOCKET_SERIAL;
    Window->OnRefreshClick();
    EXPECT_EQ(Window->statusBar()->currentMessage(), QStringLiteral("Not sent: serial device"));
    SaveShot(*Window, "unit-window-serial-not-sent");
}
