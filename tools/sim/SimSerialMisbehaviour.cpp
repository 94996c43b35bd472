/*
 * Holds the settings for deliberately faulty replies, with their checks and readers, and the state
 * that applies them. SimSerialMisbehaviour reads settings from JSON, where FromJson checks names,
 * types and ranges. It also takes a short comma-separated option text, which ApplyOptionText turns
 * into JSON via ToJson before passing it through the same check. SimSerialMisbehaviourState keeps
 * the active settings, a seeded generator and a read counter. AcceptRead decides whether a read is
 * answered, and Shape turns one reply frame into delayed pieces for the device to send.
 * SetSettings must be called to reseed, so that equal seeds give equal runs.
 */
#include "sim/SimSerialMisbehaviour.h"

#include "sim/SimJsonFields.h"

#include <QStringList>

namespace {

struct OptionName {
    const char* Short;
    const char* Json;
    const char* Help;
};

// Each entry pairs a short name used by ApplyOptionText with the JSON field used by FromJson and
// ToJson, plus a help line for OptionHelp.
constexpr OptionName OPTIONS[] = {
    {"drop", "DropFraction", "fraction of replies not sent"},
    {"no-identity", "NoIdentity", "never answer the identity read"},
    {"stop-after", "StopAfterReads", "answer N reads, then fall silent"},
    {"delay", "DelayMs", "every reply waits this many ms"},
    {"split", "Split", "each reply in two pieces, gap ms apart"},
    {"split-last", "SplitBeforeLast", "split just before the reply's last byte"},
    {"gap", "SplitGapMs", "pause between the pieces of a split reply (ms)"},
    {"noise", "NoiseFraction", "fraction of replies with junk bytes in front"},
    {"duplicate", "DuplicateFraction", "fraction of replies sent twice"},
    {"seed", "Seed", "seed of the generator"},
};

// These three options are booleans; every other option is a number.
bool IsFlag(const QString& json) {
    return json == QLatin1String("NoIdentity") || json == QLatin1String("Split") ||
           json == QLatin1String("SplitBeforeLast");
}

} // namespace

bool SimSerialMisbehaviour::IsQuiet() const {
    // Only options that change a reply count; SplitGapMs matters only when splitting, and Seed
    // only when drawing.
    return DropFraction <= 0 && !NoIdentity && StopAfterReads < 0 && DelayMs <= 0 && !Split &&
           !SplitBeforeLast && NoiseFraction <= 0 && DuplicateFraction <= 0;
}

QJsonObject SimSerialMisbehaviour::ToJson() const {
    // Seed is written as a double, which holds any 32-bit value exactly.
    return QJsonObject{
        {QStringLiteral("DropFraction"), DropFraction},
        {QStringLiteral("NoIdentity"), NoIdentity},
        {QStringLiteral("StopAfterReads"), StopAfterReads},
        {QStringLiteral("DelayMs"), DelayMs},
        {QStringLiteral("Split"), Split},
        {QStringLiteral("SplitBeforeLast"), SplitBeforeLast},
        {QStringLiteral("SplitGapMs"), SplitGapMs},
        {QStringLiteral("NoiseFraction"), NoiseFraction},
        {QStringLiteral("DuplicateFraction"), DuplicateFraction},
        {QStringLiteral("Seed"), double(Seed)},
    };
}

std::optional<SimSerialMisbehaviour> SimSerialMisbehaviour::FromJson(const QJsonObject& object,
                                                                     QString* error) {
    SimSerialMisbehaviour result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString name = it.key();
        const QJsonValue value = it.value();
        // A first pass refuses unknown names and wrong JSON types before any value is read.
        const bool known = std::any_of(std::begin(OPTIONS), std::end(OPTIONS), [&](const OptionName& option) {
            return name == QLatin1String(option.Json);
        });
        if (!known || (IsFlag(name) ? !value.isBool() : !value.isDouble())) {
            SimSetError(
                error,
                QStringLiteral("serial misbehaviour: \"%1\" is unknown or of the wrong kind").arg(name));
            return std::nullopt;
        }
    }
    result.DropFraction = object.value(QStringLiteral("DropFraction")).toDouble(0);
    result.NoIdentity = object.value(QStringLiteral("NoIdentity")).toBool(false);
    // A missing field takes its default: -1 reads means no limit, and the split gap defaults to 30
    // ms.
    result.StopAfterReads = object.value(QStringLiteral("StopAfterReads")).toInt(-1);
    result.DelayMs = object.value(QStringLiteral("DelayMs")).toInt(0);
    result.Split = object.value(QStringLiteral("Split")).toBool(false);
    result.SplitBeforeLast = object.value(QStringLiteral("SplitBeforeLast")).toBool(false);
    result.SplitGapMs = object.value(QStringLiteral("SplitGapMs")).toInt(30);
    result.NoiseFraction = object.value(QStringLiteral("NoiseFraction")).toDouble(0);
    result.DuplicateFraction = object.value(QStringLiteral("DuplicateFraction")).toDouble(0);
    result.Seed = quint32(object.value(QStringLiteral("Seed")).toDouble(1));
    // Fractions must lie from 0 to 1; StopAfterReads may be -1 (off) or any count from 0 up.
    const auto fraction = [](double f) { return f >= 0 && f <= 1; };
    if (!fraction(result.DropFraction) || !fraction(result.NoiseFraction) ||
        !fraction(result.DuplicateFraction) || result.DelayMs < 0 || result.SplitGapMs < 0 ||
        result.StopAfterReads < -1) {
        SimSetError(
            error,
            QStringLiteral("serial misbehaviour: fractions run from 0 to 1 and times cannot be negative"));
        return std::nullopt;
    }
    return result;
}

bool SimSerialMisbehaviour::ApplyOptionText(const QString& text, QString* error) {
    // Starting from the current settings, options change only the fields they name, and an option
    // without '=' means 1; e.g. "split,gap=50,drop=0.25".
    QJsonObject object = ToJson();
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString key = part.left(equals).trimmed();
        const QString valueText = equals < 0 ? QStringLiteral("1") : part.mid(equals + 1).trimmed();
        const OptionName* found =
            std::find_if(std::begin(OPTIONS), std::end(OPTIONS),
                         [&](const OptionName& option) { return key == QLatin1String(option.Short); });
        bool ok = false;
        const double value = valueText.toDouble(&ok);
        if (found == std::end(OPTIONS) || !ok) {
            SimSetError(error, QStringLiteral("Unknown serial misbehaviour \"%1\"").arg(part));
            return false;
        }
        const QString json = QLatin1String(found->Json);
        // A flag is on for any nonzero number, so "split=0" turns it off.
        if (IsFlag(json))
            object.insert(json, value != 0);
        else
            object.insert(json, value);
    }
    // The result goes through FromJson's checks and is assigned only on success, so a bad option
    // leaves the settings unchanged.
    const std::optional<SimSerialMisbehaviour> parsed = FromJson(object, error);
    if (!parsed)
        return false;
    *this = *parsed;
    return true;
}

QString SimSerialMisbehaviour::OptionHelp() {
    QStringList lines;
    for (const OptionName& option : OPTIONS)
        lines.append(
            QStringLiteral("  %1: %2").arg(QLatin1String(option.Short), -16).arg(QLatin1String(option.Help)));
    return lines.join(QLatin1Char('\n'));
}

void SimSerialMisbehaviourState::SetSettings(const SimSerialMisbehaviour& settings) {
    Config = settings;
    // Reseeding and zeroing the read count make a run with the same seed repeat the same draws and
    // the same read limit.
    Random.seed(settings.Seed);
    Reads = 0;
}

bool SimSerialMisbehaviourState::Draw(double fraction) {
    // A zero fraction takes no number from the generator; a fraction of 1 always draws, since the
    // uniform value stays below 1.
    if (fraction <= 0)
        return false;
    return std::uniform_real_distribution<double>(0, 1)(Random) < fraction;
}

bool SimSerialMisbehaviourState::AcceptRead(quint8 item) {
    // A refused identity read does not count toward StopAfterReads.
    if (item == 1 && Config.NoIdentity)
        return false;
    // With StopAfterReads N, the first N accepted reads are answered and every later one is
    // refused; 0 refuses all.
    if (Config.StopAfterReads >= 0 && Reads >= Config.StopAfterReads)
        return false;
    ++Reads;
    return true;
}

QList<SimSerialMisbehaviourState::Piece> SimSerialMisbehaviourState::Shape(const QByteArray& reply) {
    // A dropped reply yields no pieces, and the noise and duplicate draws are skipped for it.
    if (Draw(Config.DropFraction))
        return {};
    QByteArray first = reply;
    QList<Piece> pieces;
    // Junk that starts no frame: no 0x12, 0x20 or 0xEE among it.
    if (Draw(Config.NoiseFraction))
        first.prepend(QByteArray::fromHex("00FF5A0D0A"));
    if ((Config.Split || Config.SplitBeforeLast) && reply.size() > 1) {
        // SplitBeforeLast wins when both are set, and the cut counts any noise. Example: a 6-byte
        // reply with the 5 noise bytes is 11 bytes, and a half split cuts after byte 5.
        const qsizetype cut = Config.SplitBeforeLast ? first.size() - 1 : first.size() / 2;
        // The first piece waits DelayMs, and the second follows SplitGapMs after it.
        pieces.append({Config.DelayMs, first.left(cut)});
        pieces.append({Config.SplitGapMs, first.mid(cut)});
    } else {
        pieces.append({Config.DelayMs, first});
    }
    if (Draw(Config.DuplicateFraction))
        pieces.append({0, reply});
    return pieces;
}
