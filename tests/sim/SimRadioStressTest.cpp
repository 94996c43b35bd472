#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/radio/RadioTableGroups.h"
#include "core/radio/RadioTreeBuilder.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "sim/SimRadioNetwork.h"
#include "support/TempHome.h"

#include <QPair>
#include <gtest/gtest.h>

namespace {

QByteArray U16(quint16 value) {
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// The value of the one entry of a reply.
QByteArray Value(const std::optional<QByteArray>& reply) {
    if (!reply || reply->size() < 4)
        return {};
    const int length = (quint8((*reply)[2]) << 8) | quint8((*reply)[3]);
    return reply->mid(4, length);
}

// Reads a paged list the way the tool does: page 0, then whatever position the parser asks for.
int ReadPaged(SimRadioNetwork& network, RadioPayloadsClass& radio, UnitInfoClass& unit, quint16 key,
              int maxReply) {
    QList<quint16> asked{0};
    QObject::connect(&radio, &RadioPayloadsClass::requestShortKey,
                     [&asked, key](quint16 k, quint16 position) {
                         if (k == key)
                             asked.append(position);
                     });
    int pages = 0;
    while (!asked.isEmpty() && pages < 1000) {
        const QByteArray value = Value(network.AnswerRead(key, U16(asked.takeFirst()), maxReply));
        ++pages;
        if (key == KeyIds::KEY_IEEE_UNITS_PAGE)
            radio.ParseIEEEUnits(unit, static_cast<int>(value.size()), value);
        else
            radio.ParseZones(unit, static_cast<int>(value.size()), value);
    }
    return pages;
}

} // namespace

// The stress network read through the tool's own parsers: every device arrives, the tree leaves
// out the loop and the dangling parent, the zones come page by page, zone 255 included.
TEST(SimRadioStress, TheToolReadsTheWholeStressNetwork) {
    LogCapture log;
    SimRadioNetwork network = SimRadioNetwork::Stress();
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    RadioPayloadsClass radio;

    EXPECT_GT(ReadPaged(network, radio, unit, KeyIds::KEY_IEEE_UNITS_PAGE, 1400), 20);
    ASSERT_EQ(unit.Devices.size(), SimRadioNetwork::STRESS_DEVICES);
    int hostile = 0;
    for (const IEEEObjectClass* d : unit.Devices)
        hostile += d->Name.contains(QLatin1Char(';')) || d->Name.contains(QLatin1Char('\n'));
    EXPECT_EQ(hostile, 2);

    const RadioTree tree = BuildRadioTree(unit);
    EXPECT_EQ(tree.DeviceLines,
              SimRadioNetwork::STRESS_DEVICES - 4); // the loop pair, the orphan and its child
    int deepest = 0;
    for (const RadioTreeLine& line : tree.Lines)
        deepest = std::max(deepest, line.Depth);
    EXPECT_EQ(deepest, SimRadioNetwork::STRESS_CHAIN_DEPTH + 1);

    // Zones in pages of a few records each.
    EXPECT_GT(ReadPaged(network, radio, unit, KeyIds::KEY_ZONES_PAGE, 64), 2);
    EXPECT_EQ(unit.Zones.size(), 6);
    EXPECT_NE(unit.FindZoneObject(QStringLiteral("255")), nullptr);

    // Neighbor groups: owner 10 above owner 9, as the view sorts them.
    for (const SimNeighbor& n : network.Neighbors) {
        NeighborObjectClass* entry = unit.FindOrAddNeighbor(n.OwnerNWK, n.NeighborNWK);
        entry->type = n.type;
        entry->depth = n.depth;
    }
    const QList<RadioTableGroup> groups = NeighborGroups(unit, false, OWNER_FILTER_ALL);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[1].Owner, 0x000A);
    EXPECT_EQ(groups[2].Owner, 0x0009);
}
