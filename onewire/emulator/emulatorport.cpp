#include "onewire/emulator/emulatorport.h"

#include "onewire/emulator/bus.h"
#include "onewire/emulator/busfile.h"
#include "onewire/emulator/emulatorlink.h"
#include "onewire/port.h"

#include <QDebug>
#include <QJsonObject>
#include <map>

namespace onewire {

namespace {

const QString kEmulatorPrefix = QStringLiteral("emulator:");

struct LoadedBus
{
    std::shared_ptr<emu::Bus> bus;
    QJsonObject written; // the file as last read or written
};

struct EmulatorState
{
    std::shared_ptr<emu::Bus> installedBus;
    std::map<QString, LoadedBus> loaded;
};

// Never destroyed: sessions still open at exit save their bus through it.
EmulatorState &state()
{
    static EmulatorState *s = new EmulatorState;
    return *s;
}

// The description file the port in force names, or an empty text when it names none.
QString emulatorPath()
{
    const QString description = currentPortDescription();
    if (description.startsWith(kEmulatorPrefix) && description.size() > kEmulatorPrefix.size())
        return description.mid(kEmulatorPrefix.size());
    return QString();
}

void saveLoaded(const QString &path)
{
    EmulatorState &s = state();
    const auto it = s.loaded.find(path);
    if (it == s.loaded.end() || !it->second.bus)
        return;
    const QJsonObject now = emu::BusFile::toJson(*it->second.bus, it->second.written);
    if (now == it->second.written)
        return;
    QString error;
    if (!emu::BusFile::writeJson(path, now, &error)) {
        qWarning().noquote() << "ONEWIRE_PORT:" << error;
        return;
    }
    it->second.written = now;
}

std::unique_ptr<Link> openFile(const QString &path)
{
    EmulatorState &s = state();
    auto it = s.loaded.find(path);
    if (it == s.loaded.end()) {
        // Loaded once and kept, so the chips' state lives on from one session to the next.
        LoadedBus loaded;
        QString error;
        if (!emu::BusFile::readJson(path, &loaded.written, &error)
            || !(loaded.bus = emu::BusFile::fromJson(loaded.written, &error))) {
            qWarning().noquote() << "ONEWIRE_PORT:" << error;
            return nullptr;
        }
        it = s.loaded.emplace(path, std::move(loaded)).first;
    }
    const std::shared_ptr<emu::Bus> bus = it->second.bus;
    if (bus->adapterFault() == emu::Bus::AdapterFault::NoSession)
        return nullptr;
    return std::make_unique<EmulatorLink>(bus, [path] { saveLoaded(path); });
}

// Without saving the loaded buses: that happens when their session ends.
void forget()
{
    EmulatorState &s = state();
    s.installedBus.reset();
    s.loaded.clear();
}

} // namespace

namespace emu {

void registerEmulatorPort()
{
    PortKind kind;
    kind.prefix = kEmulatorPrefix;
    kind.usage = QStringLiteral("emulator:PATH");
    kind.open = &openFile;
    kind.forget = &forget;
    registerPortKind(std::move(kind));
}

} // namespace emu

void installBus(std::shared_ptr<emu::Bus> bus)
{
    emu::registerEmulatorPort();
    if (!bus) {
        installLinkFactory(nullptr);
        return;
    }
    installLinkFactory([bus]() -> std::unique_ptr<Link> {
        if (bus->adapterFault() == emu::Bus::AdapterFault::NoSession)
            return nullptr;
        return std::make_unique<EmulatorLink>(bus);
    });
    state().installedBus = bus;
}

std::shared_ptr<emu::Bus> currentBus()
{
    EmulatorState &s = state();
    if (s.installedBus)
        return s.installedBus;
    const auto it = s.loaded.find(emulatorPath());
    return it == s.loaded.end() ? nullptr : it->second.bus;
}

} // namespace onewire
