/*
 * Checks when a finished cloud firmware download is handed to a unit. Each HandOver fixture has
 * its own config handler, cloud interface, open unit and downloaded file, and ends by reporting
 * the transfer as finished. A two-tick countdown then starts the hand-over, and the result arrives
 * later through the unitFirmwareHandedOver signal. Only the fixture whose unit is still current
 * and whose file names the unit's product may start a firmware job.
 */
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/protocol/ConfigTestSupport.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace configtest;

namespace {

// A unit open in the config handler, and a firmware file downloaded for it.
struct HandOver {
    QTemporaryDir Work;
    UnitConfigHandlerClass Handler;
    SentPackets Sent{Handler};
    CloudInterfaceClass Cloud;
    UnitInfoClass* Unit = nullptr;
    std::unique_ptr<QSignalSpy> Outcome;

    // The unit must be current and opened in the cloud, and the file must be in the download
    // folder, before TransferFinished runs. The spy is created before that call so no outcome
    // signal is missed.
    explicit HandOver(const QByteArray& file) {
        Unit = Handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP);
        Unit->SetKeyData(KeyIds::KEY_PRODUCT_INFO, QByteArray("RDM22SMS v4.1.0"));
        Handler.SetCurrentUnit(Unit, QString());
        Cloud.SetUnitHandler(&Handler);
        Cloud.SetWorkFolder(Work.path());
        Cloud.UnitOpened(*Unit);
        QDir().mkpath(Cloud.DownloadFolder());
        QFile out(QDir(Cloud.DownloadFolder()).filePath(QStringLiteral("fw.bin")));
        if (out.open(QIODevice::WriteOnly))
            out.write(file);
        Cloud.UpdatePackageID = QStringLiteral("P-FW");
        Cloud.UpdateFileName = QStringLiteral("fw.bin");
        Outcome = std::make_unique<QSignalSpy>(&Cloud, &CloudInterfaceClass::unitFirmwareHandedOver);
        Cloud.TransferFinished(QStringLiteral("P-FW"), QStringLiteral("4"),
                               QStringLiteral("Transfer Complete"));
    }
};

// Each file is header text with a product and a version, followed by 3,000 filler bytes.
// "RDM22SMS" matches the product info given to each unit; "Q7" does not.
QByteArray Firmware(const char* product) {
    return QByteArray("PRODUCT:") + product + ";PVER:4.2.1;" + QByteArray(3000, '\x42');
}

} // namespace

TEST(CloudFirmwareHandOverTest, DownloadedFirmwareGoesOnlyToTheUnitItWasAskedForAfterTheFileCheck) {
    HandOver good(Firmware("RDM22SMS"));
    HandOver closed(Firmware("RDM22SMS"));
    HandOver otherUnit(Firmware("RDM22SMS"));
    HandOver wrongProduct(Firmware("Q7"));
    // One fixture closes its unit and another makes a second MAC current. This leaves the
    // downloaded file's target unit no longer the one open.
    closed.Handler.ClearCurrentUnit();
    UnitInfoClass* other = otherUnit.Handler.FindOrCreateUnit(QStringLiteral("02-00-00-00-00-99"), UNIT_IP);
    otherUnit.Handler.SetCurrentUnit(other, QString());

    for (HandOver* h : {&good, &closed, &otherUnit, &wrongProduct}) {
        // TransferFinished sets the countdown to 2, and two ticks bring it to 0 in every fixture.
        EXPECT_EQ(h->Cloud.UnitUpdateCountdown, 2);
        h->Cloud.TimerTick();
        h->Cloud.TimerTick();
        EXPECT_EQ(h->Cloud.UnitUpdateCountdown, 0);
    }
    // The wait is a timer: nothing has gone to a unit yet, and the event loop keeps running.
    EXPECT_EQ(good.Sent.size(), 0);
    // Waits up to 5,000 ms until each of the four spies has recorded its single outcome.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return good.Outcome->count() + closed.Outcome->count() + otherUnit.Outcome->count() +
                       wrongProduct.Outcome->count() ==
                   4;
        },
        5000));

    // The first signal argument is success, and the second is the reason text printed on failure.
    EXPECT_TRUE(good.Outcome->first().at(0).toBool());
    EXPECT_TRUE(UnitJobsClass::Of(good.Handler).Firmware().Running());
    EXPECT_GE(good.Sent.size(), 1);
    for (HandOver* h : {&closed, &otherUnit, &wrongProduct}) {
        EXPECT_FALSE(h->Outcome->first().at(0).toBool())
            << h->Outcome->first().at(1).toString().toStdString();
        EXPECT_FALSE(UnitJobsClass::Of(h->Handler).Firmware().Running());
        EXPECT_EQ(h->Sent.size(), 0);
    }
    EXPECT_TRUE(closed.Outcome->first().at(1).toString().contains(QStringLiteral("no longer open")));
}
