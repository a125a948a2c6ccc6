/*
 * Settles which adapter a new session gets and opens it. One process-wide state holds the source
 * in force and the list of port kinds. A description is matched against the kinds anew at every
 * query, so a changed environment variable or a newly registered kind counts from the next call.
 * Changing the source ends the open sessions first, then clears the old choice, and only then
 * stores the new one.
 */
#include "onewire/port.h"

#include "onewire/adapterports.h"
#include "onewire/sessiontable.h"

#include <QDebug>
#include <QSet>
#include <QStringList>
#include <vector>

namespace onewire {

namespace {

struct PortState
{
    enum class Kind { Environment, Factory, Description };
    Kind kind = Kind::Environment;
    LinkFactory factory;
    QString description;
    std::vector<PortKind> kinds;
    // Descriptions already warned about: repeated queries log each unknown one once, and installs
    // do not clear it.
    QSet<QString> reported;
};

// Never destroyed: sessions still open at exit save their bus through it.
PortState &state()
{
    static PortState *s = [] {
        auto *created = new PortState;
        // The real adapters are always known.
        for (PortKind &kind : adapterPortKinds())
            created->kinds.push_back(std::move(kind));
        return created;
    }();
    return *s;
}

struct Choice
{
    // Points into the state's vector of kinds, so it holds only until the next registration; the
    // callers use it at once.
    const PortKind *kind = nullptr;
    QString argument;
};

// The registered kind the description in force names, with its argument; none when the
// description is empty or names no known kind.
Choice choice()
{
    const QString description = currentPortDescription();
    if (description.isEmpty())
        return {};
    PortState &s = state();
    for (const PortKind &kind : s.kinds) {
        QString argument;
        // With the prefix "usb:" and bare set, "usb" gives an empty argument and "usb:2" gives
        // "2"; "usb:" alone fits neither test and goes on to the next kind.
        if (kind.bare && description + QLatin1Char(':') == kind.prefix)
            argument = QString();
        else if (description.startsWith(kind.prefix) && description.size() > kind.prefix.size())
            argument = description.mid(kind.prefix.size());
        else
            continue;
        // A refused argument does not end the search: a later kind may still match, otherwise the
        // warning below covers it.
        if (!kind.accepts || kind.accepts(argument))
            return {&kind, argument};
    }
    if (!s.reported.contains(description)) {
        s.reported.insert(description);
        QStringList usages;
        for (const PortKind &kind : s.kinds)
            usages << kind.usage;
        const QString expected = usages.isEmpty() ? QStringLiteral("no port kind is built in")
                                                  : QStringLiteral("expected ") + usages.join(QStringLiteral(", "));
        qWarning().noquote() << "ONEWIRE_PORT: unknown port" << description << "(" + expected + ")";
    }
    return {};
}

void install(PortState::Kind kind)
{
    // Sessions end while the old source is still in place, and the kinds forget their ports last.
    // Factory and description are cleared here, so the install functions must store theirs after
    // this call.
    SessionTable::instance().closeAll();
    PortState &s = state();
    s.kind = kind;
    s.factory = nullptr;
    s.description.clear();
    for (const PortKind &k : s.kinds) {
        if (k.forget)
            k.forget();
    }
}

} // namespace

void registerPortKind(PortKind kind)
{
    PortState &s = state();
    for (PortKind &known : s.kinds) {
        if (known.prefix == kind.prefix) {
            // Replaced in place, so the kind keeps its turn in the order choice() tries them.
            known = std::move(kind);
            return;
        }
    }
    s.kinds.push_back(std::move(kind));
}

void installLinkFactory(LinkFactory factory)
{
    install(PortState::Kind::Factory);
    state().factory = std::move(factory);
}

void installPortDescription(const QString &description)
{
    install(PortState::Kind::Description);
    state().description = description;
}

void resetPort()
{
    install(PortState::Kind::Environment);
}

QString currentPortDescription()
{
    PortState &s = state();
    switch (s.kind) {
    case PortState::Kind::Factory:
        return QString();
    case PortState::Kind::Description:
        return s.description.trimmed();
    case PortState::Kind::Environment:
        break;
    }
    return qEnvironmentVariable("ONEWIRE_PORT").trimmed();
}

// Opens nothing: true means that a factory or a matching kind exists, and openPort() can still
// return null.
bool portAvailable()
{
    PortState &s = state();
    if (s.kind == PortState::Kind::Factory)
        return static_cast<bool>(s.factory);
    return choice().kind != nullptr;
}

std::unique_ptr<Link> openPort()
{
    PortState &s = state();
    if (s.kind == PortState::Kind::Factory)
        return s.factory ? s.factory() : nullptr;
    const Choice chosen = choice();
    return chosen.kind && chosen.kind->open ? chosen.kind->open(chosen.argument) : nullptr;
}

} // namespace onewire
