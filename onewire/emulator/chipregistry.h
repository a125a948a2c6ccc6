#pragma once

#include "onewire/emulator/device.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace onewire {
namespace emu {

// The chips the bus description file can name, by model. A maker builds a chip from its
// entry in the file (the keys of "model", "rom" and whatever the chip's saveState() wrote);
// it answers null and sets *error when the entry does not describe a usable chip.
class ChipRegistry
{
public:
    using Maker = std::function<Device *(const QJsonObject &description, QString *error)>;

    // The process-wide registry, with the built-in chips registered on first use.
    static ChipRegistry &instance();

    void add(const QString &model, Maker maker);
    bool contains(const QString &model) const { return m_makers.contains(model); }
    QStringList models() const { return m_makers.keys(); }
    // The chip named by the entry's "model".
    std::shared_ptr<Device> create(const QJsonObject &description, QString *error) const;

private:
    QMap<QString, Maker> m_makers;
};

// Lists every chip maker of the emulator (builtinchips.cpp); called once by instance().
void registerBuiltinChips(ChipRegistry &registry);

} // namespace emu
} // namespace onewire
