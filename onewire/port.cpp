#include "onewire/port.h"

#include "onewire/emulator/bus.h"
#include "onewire/emulator/busfile.h"
#include "onewire/emulatorlink.h"
#include "onewire/sessiontable.h"

#include <QDebug>
#include <QJsonObject>
#include <QSet>
#include <map>

namespace onewire {

namespace {

const QString kEmulatorPrefix = QStringLiteral("emulator:");

struct LoadedBus
{
    std::shared_ptr<emu::Bus> bus;
    QJsonObject written; // the file as last read or written
};

struct PortState
{
    enum class Kind { Environment, Factory, Spec };
    Kind kind = Kind::Environment;
    LinkFactory factory;
    std::shared_ptr<emu::Bus> installedBus;
    QString spec;
    std::map<QString, LoadedBus> loaded;
    QSet<QString> reported;
};

// Never destroyed: sessions still open at exit save their bus through it.
PortState &state()
{
    static PortState *s = new PortState;
    return *s;
}

QString currentSpec()
{
    PortState &s = state();
    if (s.kind == PortState::Kind::Spec)
        return s.spec;
    return qEnvironmentVariable("ONEWIRE_PORT");
}

// The description file of the port in force, or an empty text when it is none.
QString emulatorPath()
{
    const QString spec = currentSpec().trimmed();
    if (spec.isEmpty())
        return QString();
    if (spec.startsWith(kEmulatorPrefix) && spec.size() > kEmulatorPrefix.size())
        return spec.mid(kEmulatorPrefix.size());
    PortState &s = state();
    if (!s.reported.contains(spec)) {
        s.reported.insert(spec);
        qWarning().noquote() << "ONEWIRE_PORT: unknown port" << spec << "(expected emulator:PATH)";
    }
    return QString();
}

void saveLoaded(const QString &path)
{
    PortState &s = state();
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

void install(PortState::Kind kind)
{
    SessionTable::instance().closeAll();
    PortState &s = state();
    s.kind = kind;
    s.factory = nullptr;
    s.installedBus.reset();
    s.spec.clear();
    s.loaded.clear();
}

} // namespace

void installLinkFactory(LinkFactory factory)
{
    install(PortState::Kind::Factory);
    state().factory = std::move(factory);
}

void installBus(std::shared_ptr<emu::Bus> bus)
{
    install(PortState::Kind::Factory);
    PortState &s = state();
    s.installedBus = bus;
    if (!bus)
        return;
    s.factory = [bus]() -> std::unique_ptr<Link> {
        if (bus->adapterFault() == emu::Bus::AdapterFault::NoSession)
            return nullptr;
        return std::make_unique<EmulatorLink>(bus);
    };
}

void installPortSpec(const QString &spec)
{
    install(PortState::Kind::Spec);
    state().spec = spec;
}

void resetPort()
{
    install(PortState::Kind::Environment);
}

std::shared_ptr<emu::Bus> currentBus()
{
    PortState &s = state();
    if (s.kind == PortState::Kind::Factory)
        return s.installedBus;
    const auto it = s.loaded.find(emulatorPath());
    return it == s.loaded.end() ? nullptr : it->second.bus;
}

bool portAvailable()
{
    PortState &s = state();
    if (s.kind == PortState::Kind::Factory)
        return static_cast<bool>(s.factory);
    return !emulatorPath().isEmpty();
}

std::unique_ptr<Link> openPort()
{
    PortState &s = state();
    if (s.kind == PortState::Kind::Factory)
        return s.factory ? s.factory() : nullptr;

    const QString path = emulatorPath();
    if (path.isEmpty())
        return nullptr;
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

} // namespace onewire
