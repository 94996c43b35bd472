// "Update progress": the elapsed "m:ss" clock, driven by a clock the test moves by hand.
#include "gui/update/TFormUpdate.h"

#include "../../core/protocol/ConfigTestSupport.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/UnitInfoClass.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace configtest;

TEST(TFormUpdateTest, ElapsedClockCountsUpWhileTheUploadRunsAndStopsAtTheEnd) {
    UnitConfigHandlerClass handler;
    handler.SetCurrentUnit(handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP), QString());
    FirmwareUploadClass& upload = UnitJobsClass::Of(handler).Firmware();
    TFormUpdate form(upload);
    qint64 now = 5000000; // any starting point: only the difference is shown
    form.ClockMs = [&now] { return now; };

    QByteArray bytes = "PRODUCT:RDM22SMS;PVER:4.2.1;";
    bytes.append(QByteArray(3000, '\x42'));
    ASSERT_TRUE(
        upload.InitFlashHandler(FirmwareFileClass::CheckUnitFile(bytes, QStringLiteral("RDM22SMS v4.1.0"))));
    EXPECT_EQ(form.ElapsedText(), QStringLiteral("0:00"));

    // The label follows the clock on the window's own refresh, minutes and zero-padded seconds.
    for (const auto& [advanceMs, shown] :
         {std::pair{999, "0:00"}, {1001, "0:02"}, {59000, "1:01"}, {70000, "2:11"}, {540000, "11:11"}}) {
        now += advanceMs;
        EXPECT_TRUE(WaitUntil([&] { return form.ElapsedText() == QLatin1String(shown); }, 3000))
            << "expected " << shown << ", shows " << form.ElapsedText().toStdString();
    }

    // Once the upload has ended the clock stands still.
    upload.Abort();
    EXPECT_EQ(form.ElapsedText(), QStringLiteral("11:11"));
    now += 120000;
    WaitUntil([] { return false; }, 600);
    EXPECT_EQ(form.ElapsedText(), QStringLiteral("11:11"));
}
