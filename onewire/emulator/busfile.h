#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>

namespace onewire {
namespace emu {

class Bus;

// The bus description file (JSON; format in README.md, "Emulated 1-Wire bus").
class BusFile
{
public:
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    // Null and *error set on a description that cannot be used.
    static std::shared_ptr<Bus> fromJson(const QJsonObject &description, QString *error);
    // The bus and its chips' state. Entries of `previous` (the file as it was read) are kept
    // where the chips do not write the key themselves, and its ROM texts where unchanged.
    static QJsonObject toJson(const Bus &bus, const QJsonObject &previous = QJsonObject());

    static bool readJson(const QString &path, QJsonObject *description, QString *error);
    // Written whole or not at all, only over a regular file (a link to one stays a link) or
    // a missing name, and at most kMaxFileSize bytes.
    static bool writeJson(const QString &path, const QJsonObject &description, QString *error);
    static std::shared_ptr<Bus> load(const QString &path, QString *error);
    static bool save(const Bus &bus, const QString &path, QString *error);
};

} // namespace emu
} // namespace onewire
