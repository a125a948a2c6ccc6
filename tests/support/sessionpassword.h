#pragma once

#include "devices/tabletdevice.h"
#include "foundation/settings.h"

#include <QByteArray>
#include <QString>

// A logger password as the program keeps it: the eight bytes of its text, and the session's.
namespace sessionpassword {

inline QByteArray passwordArray(const QString &text)
{
    const ByteVector bytes = TabletDevice::passwordBytes(text);
    return QByteArray(reinterpret_cast<const char *>(bytes.constData()), bytes.size());
}

inline void setSessionPassword(const QString &text)
{
    const ByteVector bytes = TabletDevice::passwordBytes(text);
    Settings::instance().setPassword(bytes.constData());
}

} // namespace sessionpassword
