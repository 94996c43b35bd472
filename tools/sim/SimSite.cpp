/*
 * Holds a simulated site: units owned through unique_ptr, serial devices created with new and
 * deleted here, and one recorder shared by the network and every device. Contents come from the
 * demo, from JSON or from a file, and a load is checked in full before it replaces what is there.
 * Start opens the network over the units and then the serial devices, and undoes both if either
 * fails; StartSerialOnly opens only the devices. Stop closes everything and runs before each
 * start, on Clear and on destruction. While running, an optional one-second timer moves each
 * unit's radio clock on.
 */
#include "sim/SimSite.h"

#include "sim/SimJsonFields.h"
#include "sim/SimSerialDevice.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

// The network gets the shared recorder here; serial devices get it as each is added or loaded. The
// one-second interval matches the one second AdvanceRadioClocks adds per tick.
SimSite::SimSite(QObject* parent) : QObject(parent) {
    Net.SetRecorder(&Records);
    RadioClock.setInterval(1000);
    connect(&RadioClock, &QTimer::timeout, this, &SimSite::AdvanceRadioClocks);
}

SimSite::~SimSite() {
    Stop();
}

// Stops first, so the network and open ports are closed before the units and devices they were
// started on are freed.
void SimSite::Clear() {
    Stop();
    Units.clear();
    RemoveSerialDevices();
}

// Devices are created with this as Qt parent and owned through this list; deleting a QObject child
// also detaches it from its parent.
void SimSite::RemoveSerialDevices() {
    for (SimSerialDevice* device : SerialDevices)
        delete device;
    SerialDevices.clear();
}

// Three demo units and two serial devices of hardware types 5 and 3. The third unit is marked as
// its factory state after its password is set, so the recorded state includes the password.
void SimSite::LoadDemo() {
    Clear();
    AddUnit(SimUnit::Demo(1, 0));
    AddUnit(SimUnit::Demo(3, 1));
    SimUnit& protectedUnit = AddUnit(SimUnit::Demo(4, DEMO_PASSWORD_UNIT));
    protectedUnit.SetPassword(QLatin1String(DEMO_PASSWORD));
    protectedUnit.MarkFactoryState();
    SimSerialDevice* device = AddSerialDevice();
    device->SetHardwareType(5);
    // A radio tester on a second port, so the signal chart has something to follow on the desk.
    SimSerialDevice* tester = AddSerialDevice();
    tester->SetHardwareType(3);
    tester->SetMac(QByteArray::fromHex("070001B237514F02"));
}

// Units holds unique_ptr, so the returned reference survives later additions; it goes stale on
// Clear or a successful LoadJson.
SimUnit& SimSite::AddUnit(SimUnit unit) {
    Units.push_back(std::make_unique<SimUnit>(std::move(unit)));
    return *Units.back();
}

// The device is not opened until Start or StartSerialOnly.
SimSerialDevice* SimSite::AddSerialDevice() {
    auto* device = new SimSerialDevice(this);
    device->SetRecorder(&Records);
    SerialDevices.push_back(device);
    return device;
}

// A missing "Units" or "SerialDevices" key loads as an empty list, because an undefined value
// converts to an empty array. Any failure leaves the current site as it was and names the bad
// entry by its 1-based position.
bool SimSite::LoadJson(const QJsonObject& json, QString* error) {
    const QJsonValue units = json.value(QStringLiteral("Units"));
    const QJsonValue devices = json.value(QStringLiteral("SerialDevices"));
    if (!units.isUndefined() && !units.isArray()) {
        SimSetError(error, QStringLiteral("site: \"Units\" must be an array"));
        return false;
    }
    if (!devices.isUndefined() && !devices.isArray()) {
        SimSetError(error, QStringLiteral("site: \"SerialDevices\" must be an array"));
        return false;
    }
    // Everything is checked before the current contents go.
    std::vector<SimUnit> loaded;
    const QJsonArray unitArray = units.toArray();
    for (qsizetype i = 0; i < unitArray.size(); ++i) {
        QString unitError;
        std::optional<SimUnit> unit = SimUnit::FromJson(unitArray.at(i).toObject(), &unitError);
        if (!unit) {
            SimSetError(error, QStringLiteral("site: unit %1: %2").arg(i + 1).arg(unitError));
            return false;
        }
        // Each new unit is compared against those already accepted. For example, two units with
        // the same MAC fail with "unit 2: the MAC … is used twice".
        for (const SimUnit& other : loaded) {
            if (other.Mac() == unit->Mac()) {
                SimSetError(error, QStringLiteral("site: unit %1: the MAC %2 is used twice")
                                       .arg(i + 1)
                                       .arg(unit->MacText()));
                return false;
            }
        }
        loaded.push_back(std::move(*unit));
    }
    std::vector<SimSerialDevice*> loadedDevices;
    const QJsonArray deviceArray = devices.toArray();
    for (qsizetype i = 0; i < deviceArray.size(); ++i) {
        // Devices are built before Clear, so on a failure the new one and those before it are
        // deleted and the old devices stay.
        auto* device = new SimSerialDevice(this);
        QString deviceError;
        if (!device->LoadJson(deviceArray.at(i).toObject(), &deviceError)) {
            delete device;
            for (SimSerialDevice* done : loadedDevices)
                delete done;
            SimSetError(error, QStringLiteral("site: serial device %1: %2").arg(i + 1).arg(deviceError));
            return false;
        }
        device->SetRecorder(&Records);
        loadedDevices.push_back(device);
    }
    // Clear also stops a running site; the caller must start it again after a load.
    Clear();
    for (SimUnit& unit : loaded)
        AddUnit(std::move(unit));
    // The loaded devices already carry the recorder.
    SerialDevices = loadedDevices;
    return true;
}

// Writes the same two keys LoadJson reads, so a saved site loads back.
QJsonObject SimSite::ToJson() const {
    QJsonArray units;
    for (const auto& unit : Units)
        units.append(unit->ToJson());
    QJsonArray devices;
    for (const SimSerialDevice* device : SerialDevices)
        devices.append(device->ToJson());
    return QJsonObject{{QStringLiteral("Units"), units}, {QStringLiteral("SerialDevices"), devices}};
}

// If the file cannot be read or is not a JSON object, this fails before LoadJson runs, so the site
// is unchanged.
bool SimSite::LoadFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SimSetError(error, QStringLiteral("Cannot read the site file %1: %2").arg(path, file.errorString()));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (document.isNull() || !document.isObject()) {
        SimSetError(error, QStringLiteral("The site file %1 is not a JSON object: %2 (at byte %3)")
                               .arg(path, parseError.errorString())
                               .arg(parseError.offset));
        return false;
    }
    return LoadJson(document.object(), error);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves the old file in place.
bool SimSite::SaveFile(const QString& path, QString* error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        SimSetError(error, QStringLiteral("Cannot write the site file %1: %2").arg(path, file.errorString()));
        return false;
    }
    file.write(QJsonDocument(ToJson()).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        SimSetError(error, QStringLiteral("Cannot write the site file %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Reaches only the units present now; units added later keep their own settings.
void SimSite::SetMisbehaviourForAll(const SimMisbehaviourSettings& settings) {
    for (const auto& unit : Units)
        unit->Misbehaviour.SetSettings(settings);
}

void SimSite::SetMaxReplyBytesForAll(int bytes) {
    for (const auto& unit : Units)
        unit->MaxReplyBytes = bytes;
}

// Units go to the network as raw pointers and stay owned here. If the devices fail to open, the
// network is stopped again so nothing is left half started.
bool SimSite::Start(const SimNetworkOptions& options, QString* error) {
    Stop();
    QList<SimUnit*> units;
    for (const auto& unit : Units)
        units.append(unit.get());
    if (!Net.Start(units, options, error))
        return false;
    if (!OpenSerialDevices(error)) {
        Net.Stop();
        return false;
    }
    Running = true;
    if (RadioClockEnabled)
        RadioClock.start();
    return true;
}

// The radio clock is not started here, but Running is set, so a later SetRadioClockEnabled(true)
// starts it.
bool SimSite::StartSerialOnly(QString* error) {
    Stop();
    if (!OpenSerialDevices(error))
        return false;
    Running = true;
    return true;
}

// At the first device that fails, every device is closed, including those not yet reached; the
// error is the failing device's.
bool SimSite::OpenSerialDevices(QString* error) {
    for (SimSerialDevice* device : SerialDevices) {
        if (!device->Open(error)) {
            for (SimSerialDevice* opened : SerialDevices)
                opened->Close();
            return false;
        }
    }
    return true;
}

void SimSite::Stop() {
    RadioClock.stop();
    Net.Stop();
    for (SimSerialDevice* device : SerialDevices)
        device->Close();
    Running = false;
}

// Enabling while stopped only records the choice; Start then starts the timer.
void SimSite::SetRadioClockEnabled(bool enabled) {
    RadioClockEnabled = enabled;
    if (!enabled)
        RadioClock.stop();
    else if (Running)
        RadioClock.start();
}

// Units without a radio are skipped.
void SimSite::AdvanceRadioClocks() {
    for (const auto& unit : Units) {
        if (unit->Radio)
            unit->Radio->AdvanceSeconds(1);
    }
}

SimUnit* SimSite::FindUnit(const QString& macText) {
    const int index = UnitIndex(macText);
    return index < 0 ? nullptr : Units[static_cast<size_t>(index)].get();
}

// The MAC text is matched case-insensitively and the first match wins; -1 when none matches.
int SimSite::UnitIndex(const QString& macText) const {
    for (size_t i = 0; i < Units.size(); ++i) {
        if (Units[i]->MacText().compare(macText, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList SimSite::UnitMacs() const {
    QStringList macs;
    for (const auto& unit : Units)
        macs.append(unit->MacText());
    return macs;
}

// Paths come back in the same order as the devices.
QStringList SimSite::SerialDevicePaths() const {
    QStringList paths;
    for (const SimSerialDevice* device : SerialDevices)
        paths.append(device->PortPath());
    return paths;
}
