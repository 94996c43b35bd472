/*
 * Tests serial device detection. IdentityMac reads an identity reply and IdentityRequest gives the
 * probe frame. A reply arriving through the transport's serialFrameReceived ends the ten-second
 * countdown, creates a serial unit, makes it current and stores the raw MAC bytes under
 * KEY_DEVICE_MAC_ADDRESS. If no reply comes, noDeviceDetected is raised once, when Tick has
 * brought the countdown to zero.
 */
#include "core/protocol/SerialDeviceDetector.h"

#include "ConfigTestSupport.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace configtest;

TEST(SerialDeviceDetector, ReadsOnlyAnIdentityReplyOfEightBytes) {
    // A reply is "01 08 00" and eight bytes; the MAC text is those bytes reversed. Bytes after
    // them are ignored. A different first byte, a length byte other than 08, or too few bytes give
    // an empty result.
    EXPECT_EQ(SerialDeviceDetector::IdentityMac(Hex("01 08 00 01 02 03 04 05 06 07 08")),
              QStringLiteral("08 07 06 05 04 03 02 01"));
    EXPECT_EQ(SerialDeviceDetector::IdentityMac(Hex("01 08 00 01 02 03 04 05 06 07 08 FF")),
              QStringLiteral("08 07 06 05 04 03 02 01"));
    for (const char* other :
         {"01 08 00 01 02 03", "02 08 00 01 02 03 04 05 06 07 08", "01 06 00 01 02 03 04 05 06", "01", ""})
        EXPECT_TRUE(SerialDeviceDetector::IdentityMac(Hex(other)).isEmpty()) << other;
    EXPECT_EQ(SerialDeviceDetector::IdentityRequest(), Hex("11 01 00 00"));
}

TEST(SerialDeviceDetector, EndsWhenTheDeviceAnswersOrAfterTenSeconds) {
    TempHome home;
    LogCapture log;
    MainClass main(MainClass::Options{home.workFolder(), {}});
    main.CreateTransport();
    UnitConfigHandlerClass& handler = main.ConfigHandler();
    // A password set before detection is still the handler's password after the found device
    // becomes current.
    handler.SetUnitPassword(QStringLiteral("1234"));
    SerialDeviceDetector detector(main.Transport(), handler);
    QSignalSpy identified(&detector, &SerialDeviceDetector::deviceIdentified);
    QSignalSpy nobody(&detector, &SerialDeviceDetector::noDeviceDetected);
    QSignalSpy listed(&handler, &UnitConfigHandlerClass::unitListChanged);

    detector.Start();
    // Start sets ten seconds and each Tick takes one off.
    EXPECT_EQ(detector.SecondsLeft(), 10);
    detector.Tick();
    EXPECT_EQ(detector.SecondsLeft(), 9);
    // The device answers: the detection is over at once, with no "No device detected" later.
    Q_EMIT main.Transport().serialFrameReceived(Hex("01 08 00 01 02 03 04 05 06 07 08 00"));
    // The reply sets the countdown to zero at once, so the twelve ticks below raise no
    // noDeviceDetected.
    EXPECT_EQ(detector.SecondsLeft(), 0);
    ASSERT_EQ(identified.size(), 1);
    UnitInfoClass* unit = handler.FindUnit(QStringLiteral("08 07 06 05 04 03 02 01"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->SocketType, UnitInfoClass::SOCKET_SERIAL);
    EXPECT_EQ(handler.CurrentUnit(), unit);
    EXPECT_EQ(handler.UnitPassword(), QStringLiteral("1234"));
    ASSERT_NE(unit->FindKey(KeyIds::KEY_DEVICE_MAC_ADDRESS), nullptr);
    EXPECT_EQ(unit->FindKey(KeyIds::KEY_DEVICE_MAC_ADDRESS)->Data, Hex("01 02 03 04 05 06 07 08"));
    EXPECT_EQ(listed.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Mac parsed: 08 07 06 05 04 03 02 01")));
    EXPECT_TRUE(log.contains(QStringLiteral("New UnitInfoClass created")));
    for (int i = 0; i < 12; ++i)
        detector.Tick();
    EXPECT_EQ(nobody.size(), 0);

    // A device that never answers is reported once, after ten seconds.
    detector.Start();
    // Nine ticks leave one second. The tenth raises the signal, and a further tick does not raise
    // it again.
    for (int i = 0; i < 9; ++i)
        detector.Tick();
    EXPECT_EQ(nobody.size(), 0);
    detector.Tick();
    EXPECT_EQ(nobody.size(), 1);
    detector.Tick();
    EXPECT_EQ(nobody.size(), 1);
}
