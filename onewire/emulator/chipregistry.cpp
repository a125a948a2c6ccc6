/*
 * Keeps a table from model name to maker function and builds a chip from its JSON entry by looking
 * up the entry's "model".
 */
#include "onewire/emulator/chipregistry.h"

#include <QJsonValue>

namespace onewire {
namespace emu {

ChipRegistry &ChipRegistry::instance()
{
    // The built-in chips are registered through *r, because calling instance() from inside this
    // initializer would re-enter it. The registry is never deleted.
    static ChipRegistry *registry = [] {
        auto *r = new ChipRegistry;
        registerBuiltinChips(*r);
        return r;
    }();
    return *registry;
}

void ChipRegistry::add(const QString &model, Maker maker)
{
    // An empty maker is ignored, since create() calls what it finds without checking. Adding a
    // model again replaces its maker.
    if (maker)
        m_makers.insert(model, std::move(maker));
}

std::shared_ptr<Device> ChipRegistry::create(const QJsonObject &description, QString *error) const
{
    const QString model = description.value(QStringLiteral("model")).toString();
    const auto it = m_makers.constFind(model);
    if (it == m_makers.constEnd()) {
        if (error)
            *error = QStringLiteral("unknown model \"%1\"").arg(model);
        return nullptr;
    }
    QString why;
    std::shared_ptr<Device> device((*it)(description, &why));
    if (!device && error)
        *error = QStringLiteral("%1: %2").arg(model, why.isEmpty() ? QStringLiteral("bad description") : why);
    return device;
}

} // namespace emu
} // namespace onewire
