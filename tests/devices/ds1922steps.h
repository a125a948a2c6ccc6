#pragma once

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/tabletsession.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "tests/support/bustrace.h"
#include "tests/support/sessionpassword.h"

#include <QStringList>
#include <QVector>
#include <QtTest>

#include <memory>

// The DS1922/DS1923's writes as the bus trace shows them, and its passwords set up in the
// chip and in the session.
namespace ds1922steps {

using bustrace::Exchange;

// The copies, commands and waits of an exchange list, in order: "copy ADDR" with the
// scratchpad's first byte, "stop", "clear", "start", "wipe", "wait MS".
inline QStringList steps(const QVector<Exchange> &list)
{
    QStringList out;
    QVector<int> lastBytes;
    for (const Exchange &x : list) {
        switch (x.first()) {
        case 0x0F: {
            lastBytes = x.sent.mid(3);
            QVector<int> counting;
            for (int i = 0; i < 32; ++i)
                counting.append(i);
            if (x.address() == 0 && lastBytes == counting)
                out << QStringLiteral("wipe");
            break;
        }
        case 0x99:
            out << QStringLiteral("copy %1: %2 bytes, first %3")
                       .arg(x.address(), 3, 16, QLatin1Char('0'))
                       .arg(lastBytes.size())
                       .arg(lastBytes.value(0), 2, 16, QLatin1Char('0'));
            break;
        case 0x33:
            out << QStringLiteral("stop");
            break;
        case 0x96:
            out << QStringLiteral("clear");
            break;
        case 0xCC:
            out << QStringLiteral("start");
            break;
        case -2:
            out << QStringLiteral("wait %1").arg(x.reads);
            break;
        default:
            break;
        }
    }
    return out;
}

using sessionpassword::passwordArray;
using sessionpassword::setSessionPassword;

// A new object of the logger `device` is, reading with the session password `password`.
inline bool readsWith(const TabletDevice &device, TabletSession *session, const QString &password)
{
    setSessionPassword(password);
    std::unique_ptr<TabletDevice> d(TabletDevice_DS1922::create(device.rom, session));
    return d && !d->modelName().isEmpty() && d->readStatus();
}

// Passwords switched on in the logger by someone else; the logger is found again with the
// read password as the session password.
inline void protect(onewire::emu::Ds1922Chip &chip, std::unique_ptr<TabletSession> *session,
                    TabletDevice_DS1922 **device, const QString &read, const QString &full)
{
    chip.setPasswords(passwordArray(read), passwordArray(full), true);
    setSessionPassword(read);
    *device = nullptr;
    *session = std::make_unique<TabletSession>();
    QVERIFY((*session)->scan());
    *device = dynamic_cast<TabletDevice_DS1922 *>((*session)->devices.value(0));
    QVERIFY(*device);
    QVERIFY((*device)->isReadProtected());
}

} // namespace ds1922steps
