/*
 * Converts between a JSON bus description and a live Bus. Loading goes through readJson() and then
 * fromJson(), which sets the adapter state and the silent flag and has ChipRegistry build the
 * chips one by one; the first unusable value ends it with null. Saving reads the file at the
 * target path again and hands it to toJson() as the base, so keys that neither the bus nor its
 * chips write survive the round trip.
 */
#include "onewire/emulator/busfile.h"

#include "foundation/core/regularfile.h"

#include "onewire/emulator/bus.h"
#include "onewire/emulator/chipregistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace onewire {
namespace emu {

namespace {

const QString kDevices = QStringLiteral("devices");
const QString kAdapter = QStringLiteral("adapter");
const QString kSilent = QStringLiteral("silent");
const QString kModel = QStringLiteral("model");
const QString kRom = QStringLiteral("rom");
const QString kVersion = QStringLiteral("version");

// Lets callers pass a null error pointer, as save() does for its first read.
void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// The bus stays local until the last line, so a refusal halfway drops it together with the chips
// attached so far.
std::shared_ptr<Bus> BusFile::fromJson(const QJsonObject &description, QString *error)
{
    auto bus = std::make_shared<Bus>();
    const QJsonValue version = description.value(kVersion);
    // An absent version is accepted. toInt(-1) turns anything that is not a whole number into -1,
    // so the text "1" or the number 1.5 is refused like a wrong version.
    if (!version.isUndefined() && version.toInt(-1) != 1) {
        fail(error, QStringLiteral("unsupported \"version\" (1 expected)"));
        return nullptr;
    }
    // Absent is ready; any other value that is not one of the three texts is refused.
    const QJsonValue adapterValue = description.value(kAdapter);
    // A number, null or object has no text here: toString() gives an empty string, which matches
    // none of the branches below and ends in the refusal.
    const QString adapter = adapterValue.isUndefined() ? QStringLiteral("ready") : adapterValue.toString();
    if (adapter == QLatin1String("ready")) {
        bus->setAdapterFault(Bus::AdapterFault::None);
    } else if (adapter == QLatin1String("missing")) {
        bus->setAdapterFault(Bus::AdapterFault::NoSession);
    } else if (adapter == QLatin1String("not-ready")) {
        bus->setAdapterFault(Bus::AdapterFault::NotReady);
    } else {
        fail(error, QStringLiteral("\"adapter\" must be \"ready\", \"missing\" or \"not-ready\""));
        return nullptr;
    }
    // Absent is false; a value that is neither true nor false is refused.
    const QJsonValue silent = description.value(kSilent);
    if (!silent.isUndefined() && !silent.isBool()) {
        fail(error, QStringLiteral("\"silent\" must be true or false"));
        return nullptr;
    }
    bus->setSilent(silent.toBool(false));

    const QJsonValue devices = description.value(kDevices);
    if (!devices.isUndefined() && !devices.isArray()) {
        fail(error, QStringLiteral("\"devices\" must be an array"));
        return nullptr;
    }
    const QJsonArray list = devices.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        Rom rom{};
        if (!parseRom(entry.value(kRom).toString(), &rom)) {
            fail(error, QStringLiteral("device %1: \"rom\" must hold 14 or 16 hexadecimal digits").arg(i));
            return nullptr;
        }
        // Must come before attach(), or the device would clash with itself. Unique ROMs also
        // matter to toJson(), which finds a chip's old entry by its ROM.
        if (bus->find(rom)) {
            fail(error, QStringLiteral("device %1: ROM %2 is listed twice").arg(i).arg(romText(rom)));
            return nullptr;
        }
        QString why;
        std::shared_ptr<Device> device = ChipRegistry::instance().create(entry, &why);
        if (!device) {
            fail(error, QStringLiteral("device %1: %2").arg(i).arg(why));
            return nullptr;
        }
        // The order of the list becomes the attach order, and toJson() writes the devices back in
        // that order.
        bus->attach(std::move(device));
    }
    return bus;
}

QJsonObject BusFile::toJson(const Bus &bus, const QJsonObject &previous)
{
    QJsonObject out = previous;
    // A non-empty description without a version stays without one; a fresh description gets it.
    if (previous.isEmpty() || previous.contains(kVersion))
        out.insert(kVersion, 1);
    switch (bus.adapterFault()) {
    case Bus::AdapterFault::None:
        // "ready" is the default, so it is written only over an existing key: a file that says
        // "missing" turns to "ready" once the fault is cleared, while a file without the key does
        // not gain one. "silent" below follows the same rule.
        if (out.contains(kAdapter))
            out.insert(kAdapter, QStringLiteral("ready"));
        break;
    case Bus::AdapterFault::NoSession:
        out.insert(kAdapter, QStringLiteral("missing"));
        break;
    case Bus::AdapterFault::NotReady:
        out.insert(kAdapter, QStringLiteral("not-ready"));
        break;
    }
    if (bus.isSilent() || out.contains(kSilent))
        out.insert(kSilent, bus.isSilent());

    const QJsonArray before = previous.value(kDevices).toArray();
    QJsonArray devices;
    for (const auto &device : bus.devices()) {
        QJsonObject entry;
        // Old entries are matched by ROM and not by position, so extra keys follow their chip when
        // the order changes. The new array is built from the attached devices alone, which drops
        // the entries of chips that have left.
        for (const QJsonValue &old : before) {
            Rom oldRom{};
            if (parseRom(old.toObject().value(kRom).toString(), &oldRom) && oldRom == device->rom()) {
                entry = old.toObject();
                break;
            }
        }
        const QJsonObject state = device->saveState();
        for (auto it = state.begin(); it != state.end(); ++it)
            entry.insert(it.key(), it.value());
        // Set after the state is merged, so the device's own model wins over a "model" key from
        // the old entry or from the state.
        entry.insert(kModel, device->model());
        Rom oldRom{};
        // The text is replaced only when it does not parse to this device's ROM, which keeps the
        // spelling the file used.
        if (!parseRom(entry.value(kRom).toString(), &oldRom) || oldRom != device->rom())
            entry.insert(kRom, romText(device->rom()));
        devices.append(entry);
    }
    out.insert(kDevices, devices);
    return out;
}

bool BusFile::readJson(const QString &path, QJsonObject *description, QString *error)
{
    QFile file;
    QString why;
    if (!vl::openRegularFile(file, path, &why)) {
        fail(error, why);
        return false;
    }
    // Asking for one byte more than the limit tells a full-size file from an oversized one without
    // reading all of it: 16777216 bytes pass, while 16777217 bytes read mean too large.
    const QByteArray data = file.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize) {
        fail(error, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileSize));
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString()));
        return false;
    }
    // Assigned only after every check has passed, so a failed read leaves the caller's object
    // untouched; save() relies on that.
    if (description)
        *description = document.object();
    return true;
}

bool BusFile::writeJson(const QString &path, const QJsonObject &description, QString *error)
{
    // Only over a regular file or a missing name, and never larger than readJson accepts.
    return vl::replaceRegularFile(path, QJsonDocument(description).toJson(QJsonDocument::Indented), kMaxFileSize,
                                  error);
}

std::shared_ptr<Bus> BusFile::load(const QString &path, QString *error)
{
    QJsonObject description;
    if (!readJson(path, &description, error))
        return nullptr;
    return fromJson(description, error);
}

bool BusFile::save(const Bus &bus, const QString &path, QString *error)
{
    QJsonObject previous;
    // The result is ignored on purpose: with a missing or unparsable file `previous` stays empty
    // and the description is written from scratch. The null error pointer keeps a failed read from
    // leaving a message behind when the write succeeds.
    readJson(path, &previous, nullptr);
    return writeJson(path, toJson(bus, previous), error);
}

} // namespace emu
} // namespace onewire
