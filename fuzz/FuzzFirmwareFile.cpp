// A firmware file as the update window and `firmware` look at it: the tag search, the size and
// checksum, and the decision whether it may go to a unit (with that unit's product info) or to the
// radio, with the version comparison the update window shows.
//
// Input: the unit's product info text, FUZZ_PIECE_MARK, the file (without the mark: the whole input
// is the file and the product info is a typical one).
#include "FuzzSupport.h"
#include "core/protocol/FirmwareFileClass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = FuzzBytes(data, size);
    const qsizetype mark = input.indexOf(FUZZ_PIECE_MARK);
    const QString productInfo =
        mark >= 0 ? QString::fromLatin1(input.left(mark)) : QStringLiteral("RDM22SMS v3.4.2 2017-06-05");
    const QByteArray file = mark >= 0 ? input.mid(mark + FUZZ_PIECE_MARK.size()) : input;

    const FirmwareFileInfo inspected = FirmwareFileClass::Inspect(file);
    const FirmwareFileInfo unit = FirmwareFileClass::CheckUnitFile(file, productInfo);
    const FirmwareFileInfo radio = FirmwareFileClass::CheckRadioFile(file);
    // A file accepted for a unit always names its product.
    if (unit.Accepted && unit.Product.isEmpty())
        __builtin_trap();
    if (inspected.Accepted)
        (void)inspected.PacketCount();
    if (radio.Accepted)
        (void)radio.PacketCount();
    FirmwareFileClass::IsOlderVersion(inspected.Version, FirmwareFileClass::UnitVersionOf(productInfo));
    QString reason;
    FirmwareFileClass::ParseRadioVersion(inspected.Version, &reason);
    return 0;
}
