#include "core/unit/KeyEditTexts.h"

#include "core/unit/InputKeyText.h"
#include "core/unit/InputObjectClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyObjectClass.h"
#include "core/unit/UnitInfoClass.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

struct CopyCase {
    int Id;
    int32_t Value;
    QByteArray Data;
    std::optional<QString> Expected;
};

QString Latin1(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

TEST(EditableKeyText, CopiesTheValueInTheFormItsEditorTakesNotTheRowText) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-00-01"));
    const QByteArray panId = QByteArray::fromHex("00124B0001A2C3D4");
    const std::vector<CopyCase> cases = {
        // Text: the bytes as characters, whatever the row shows (the PAN id shows as hexadecimal).
        {KeyIds::KEY_SYSTEM_OWNER, 0, QByteArray("Acme AB"), QStringLiteral("Acme AB")},
        {KeyIds::KEY_DEVICE_EXTENDED_PAN_ID, 0, panId, Latin1(panId)},
        // The link key is never shown, so it is never copied either.
        {KeyIds::KEY_DEVICE_TC_LINK_KEY, 0, QByteArray("QuibLinkKey2017!"), std::nullopt},
        // Text lines: one row per line, whichever line break the unit used (the row shows "a;b;c").
        {KeyIds::KEY_SMS_RECEIVERS, 0, QByteArray("+4670\r\n+4671\r\n+4672"),
         QStringLiteral("+4670\n+4671\n+4672")},
        {KeyIds::KEY_SMS_RECEIVERS, 0, QByteArray("a\rb\nc\r\n"), QStringLiteral("a\nb\nc\n")},
        // Numbers in decimal; the temperature limits as the signed byte the unit reads.
        {42, 9000, {}, QStringLiteral("9000")},
        {KeyIds::KEY_MIN_TEMPERATURE, 0xFFF6, {}, QStringLiteral("-10")},
        {KeyIds::KEY_MAX_TEMPERATURE_INPUT_2, 45, {}, QStringLiteral("45")},
        // Kinds a copy does not fill, status keys and unknown ids: nothing.
        {4, 1, {}, std::nullopt},
        {KeyIds::KEY_IP_ADDRESS, 0, QByteArray::fromHex("7F000002"), std::nullopt},
        {44, 90, {}, std::nullopt},
        {KeyIds::KEY_MAC_ADDRESS, 0, QByteArray::fromHex("023CA7000001"), std::nullopt},
        {9999, 5, {}, std::nullopt},
    };
    for (const CopyCase& c : cases) {
        KeyObjectClass key(unit, c.Id);
        key.Value = c.Value;
        key.Data = c.Data;
        EXPECT_EQ(EditableKeyText(key), c.Expected) << "key " << c.Id;
    }
}

TEST(EditableKeyText, InputKeysCopyFromTheirInputRecord) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-00-01"));
    InputObjectClass input(QStringLiteral("2"));
    input.Text = QStringLiteral("Fire panel fault");
    input.Delay = 30;
    // The key records of an input hold its address, never its values.
    KeyObjectClass description(unit, KeyIds::KEY_INPUT_DESCRIPTION);
    description.Data = QByteArray("2");
    KeyObjectClass delay(unit, KeyIds::KEY_INPUT_DELAYED);
    delay.Data = QByteArray("2");
    KeyObjectClass maxTemp(unit, KeyIds::KEY_INPUT_MAX_TEMP);
    maxTemp.Data = QByteArray("2");

    EXPECT_EQ(EditableKeyText(description, &input), QStringLiteral("Fire panel fault"));
    EXPECT_EQ(EditableKeyText(delay, &input), QStringLiteral("30"));
    // A field the unit has not reported has no value to copy.
    EXPECT_EQ(EditableKeyText(maxTemp, &input), std::nullopt);
    EXPECT_EQ(EditableKeyText(description), std::nullopt);
}

TEST(DurationEditText, TypedTimesMeanWhatTheEditorShows) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("1 :30:00"), QStringLiteral("01:30:00")}, // typed "1:30:00"
        {QStringLiteral("0 :05:  "), QStringLiteral("00:05:00")}, // typed "0:05"
        {QStringLiteral(" 1:30:00"), QStringLiteral("01:30:00")},
        {QStringLiteral("01:30:05"), QStringLiteral("01:30:05")},
        {QStringLiteral("  :  : 7"), QStringLiteral("00:00:07")},
        {QStringLiteral("1:30"), QStringLiteral("01:30:00")},
        {QStringLiteral("18:12:15"), QStringLiteral("18:12:15")},
        // Not a time: handed on unchanged for the encoder to refuse.
        {QStringLiteral("  :  :  "), QStringLiteral("  :  :  ")},
        {QString(), QString()},
        {QStringLiteral("1a:00:00"), QStringLiteral("1a:00:00")},
        {QStringLiteral("123:00:00"), QStringLiteral("123:00:00")},
        {QStringLiteral("1:2:3:4"), QStringLiteral("1:2:3:4")},
    };
    for (const auto& [shown, expected] : cases)
        EXPECT_EQ(DurationEditText(shown), expected) << shown.toStdString();
}

TEST(InputKeyText, EachInputKeyShowsItsFieldOfTheInput) {
    InputObjectClass input(QStringLiteral("3"));
    input.Text = QStringLiteral("Door");
    input.Type = 2;
    input.Balance = 1;
    input.MaxTemp = 40;
    input.MinTemp = -5;
    input.Delay = 12;
    input.Status = 1;
    input.Analog = 509;
    input.Info = QStringLiteral("Hall");
    const std::vector<std::pair<int, QString>> cases = {
        {KeyIds::KEY_INPUT_ADDRESS, QStringLiteral("3")},
        {KeyIds::KEY_INPUT_DESCRIPTION, QStringLiteral("Door")},
        {KeyIds::KEY_INPUT_TYPE, GetKeyOptionText(KeyIds::KEY_INPUT_TYPE, 2)},
        {KeyIds::KEY_INPUT_BALANCED, GetKeyOptionText(KeyIds::KEY_INPUT_BALANCED, 1)},
        {KeyIds::KEY_INPUT_MAX_TEMP, QStringLiteral("40")},
        {KeyIds::KEY_INPUT_MIN_TEMP, QStringLiteral("-5")},
        {KeyIds::KEY_INPUT_DELAYED, QStringLiteral("12")},
        {KeyIds::KEY_INPUT_STATUS, QStringLiteral("Alarm")},
        {KeyIds::KEY_INPUT_ANALOG_VALUE, QStringLiteral("509")},
        {KeyIds::KEY_INPUT_INFO, QStringLiteral("Hall")},
        {KeyIds::KEY_INPUT_ACKNOWLEDGE, QStringLiteral(" ")},
        {160, QString()},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(InputKeyText(id, input), expected) << "key " << id;
    EXPECT_FALSE(GetKeyOptionText(KeyIds::KEY_INPUT_TYPE, 2).isEmpty());
}

} // namespace
