#include "devices/tabletsession.h"

#include "devices/accessprimitives.h"
#include "devices/tabletdevice.h"
#include "devices/tabletdevicefactory.h"

#include <QDebug>
#include <QSet>

#include <cstring>
#include <utility>

namespace {

bool isAdapterIdChip(const QVector<short> &rom)
{
    return rom.size() == 8 && (rom.at(0) == 0x81 || rom.at(0) == 0x01);
}

const QVector<short> *adapterIdChip(const QVector<QVector<short>> &found)
{
    for (const QVector<short> &code : found) {
        if (isAdapterIdChip(code))
            return &code;
    }
    return nullptr;
}

} // namespace

TabletSession::TabletSession()
{
    std::memset(stateBuffer, 0, sizeof stateBuffer);
}

TabletSession::~TabletSession()
{
    endSession();
    clearDevices();
}

bool TabletSession::scan()
{
    const bool stoodBefore = std::exchange(m_adapterStateStands, true);
    const int brokenBefore = std::exchange(m_brokenScansInARow, 0);
    m_adapterStateTold = true;
    if (!openSession())
        return adapterMissing();
    const int16_t first = TMFirst(handle, stateBuffer);
    // A first step that found nothing or failed although a device answers the reset is a
    // search that broke off, not a silent bus: TMFirst answers 0 as well when the reset saw
    // a presence pulse and then nobody answered a bit of the pass, which is what the line
    // gives when the device the pass was following leaves while it runs (those after it in
    // the search order are still there). Only a line that gives no presence is silent.
    const bool failedFirst = first <= 0 && TMTouchReset(handle) > 0;
    if (first <= 0 && !failedFirst) {
        busSilent();
        return false;
    }

    QVector<QVector<short>> found;
    bool complete = false;
    if (failedFirst)
        qDebug("Search failed");
    else
        complete = enumerate(found) && confirmMissing(found);
    const QVector<short> *idChip = adapterIdChip(found);
    if (idChip)
        adapterRom = *idChip;

    // An enumeration that broke off says nothing about the devices it did not reach:
    // deleting their objects would hand loggers already processed to the automatic
    // processing again as new arrivals and drop what was read from them. Keep the list.
    // An ID chip it met tells that the adapter is found; without one it tells nothing.
    if (!complete) {
        if (idChip)
            adapterState = AdapterFound;
        else
            adapterStateUntold(stoodBefore, brokenBefore + 1);
        return false;
    }

    if (!idChip) {
        clearDevices();
        adapterState = NoIdChip;
        return true;
    }
    adapterState = AdapterFound;
    return updateDevices(std::move(found));
}

bool TabletSession::openSession()
{
    if (handle > 0)
        return true;
    int16_t port = 0;
    int16_t type = 0;
    if (TMReadDefaultPort(&port, &type) <= 0)
        return false;
    handle = TMExtendedStartSession(port, type, nullptr);
    if (handle <= 0) {
        qDebug("Error setup driver port");
        return false;
    }
    const int16_t setup = TMSetup(handle);
    if (setup != 1 && setup != 2) {
        TMEndSession(handle);
        handle = 0;
        qDebug("Adapter not found");
        return false;
    }
    TMAutoOverDrive(handle, stateBuffer, 0);
    qDebug("Info: OverDrive off");
    return true;
}

bool TabletSession::adapterMissing()
{
    adapterState = NoAdapter;
    const bool changed = !devices.isEmpty();
    while (!devices.isEmpty())
        removeAt(0);
    return changed;
}

void TabletSession::busSilent()
{
    adapterState = BusSilent;
    TMEndSession(handle);
    handle = 0;
    qDebug("Device not found");
}

void TabletSession::adapterStateUntold(bool stoodBefore, int brokenInARow)
{
    // Nor does it say anything about an ID chip it did not reach. But the adapter answered
    // and devices gave their presence: a state told before that says no more stands; no
    // adapter and a silent bus do not, nor does the state before any was told. Nor does one
    // that a run of such scans has outlasted: a line where every search breaks off (a part
    // that gives its presence and never answers the search, with the ID chip and loggers
    // taken off) would keep it shown for good. Then all the scan bears out is devices without
    // an ID chip among those it reached.
    m_adapterStateTold = false;
    m_brokenScansInARow = brokenInARow;
    m_adapterStateStands = stoodBefore && (adapterState == AdapterFound || adapterState == NoIdChip)
                           && brokenInARow <= kBrokenScansAStateOutlasts;
    if (!m_adapterStateStands)
        adapterState = NoIdChip;
}

// A search that misread a branch (the bit and its complement both 0, one read as 1) hides
// every device behind it for that pass, and so may devices that leave while it runs; it
// still ends complete with sound ROMs, and no CRC can tell. So nothing the list holds is
// given up on the search's word alone: the adapter's ID chip, when the adapter was found or
// logger objects stand on it, and every logger the search did not find, are each looked for
// along their own ROM (the 1-Wire verify), and those on the line join what was found. On a
// bus that stays as it was nothing is missing, and this costs nothing.
//
// A scan whose search missed a device that the verify finds still counts as complete: every
// ROM the search found is on the line (a pass found it whole, with its CRC), so its arrivals
// are made and handed out as new; every device it missed was judged on its own, so those
// really gone leave now, as after any complete scan; and the adapter state follows the ID
// chip, found or verified. What such a misread may still hide is a logger put on behind
// the same branch since the last scan, which the next poll finds as it finds one put on a
// moment later: holding the whole scan back would gain nothing and keep loggers taken off
// for a poll longer.
bool TabletSession::confirmMissing(QVector<QVector<short>> &found)
{
    QVector<QVector<short>> missing;
    if (!adapterIdChip(found) && isAdapterIdChip(adapterRom)
        && (adapterState == AdapterFound || !devices.isEmpty()))
        missing.append(adapterRom);
    for (const TabletDevice *device : devices) {
        if (!found.contains(device->rom))
            missing.append(device->rom);
    }
    for (const QVector<short> &rom : missing) {
        int16_t entries[8] = {};
        for (int i = 0; i < 8; ++i)
            entries[i] = rom.at(i);
        const int16_t there = onewire::verifyRom(handle, stateBuffer, entries);
        if (there < 0) {
            // Nothing is known of it: as a search that broke off, the scan keeps the list.
            qDebug("Search failed: the verify of a device it did not find failed");
            return false;
        }
        if (there > 0) {
            qDebug("A device the search did not find is on the line");
            found.append(rom);
        } else if (isAdapterIdChip(rom)) {
            break; // without the ID chip the list is cleared: its loggers need no verify
        }
    }
    return true;
}

bool TabletSession::updateDevices(QVector<QVector<short>> found)
{
    bool changed = false;
    for (int i = 0; i < devices.size();) {
        const int before = found.size();
        found.removeAll(devices.at(i)->rom);
        if (found.size() == before) {
            removeAt(i);
            changed = true;
        } else {
            ++i;
        }
    }

    for (const QVector<short> &code : found) {
        TabletDevice *device = TabletDeviceFactory::instance().create(code, this);
        if (device) {
            devices.append(device);
            changed = true;
        }
    }
    return changed;
}

bool TabletSession::enumerate(QVector<QVector<short>> &found)
{
    QVector<short> rom(8, 0);
    int16_t entries[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    auto readRom = [&]() -> bool {
        entries[0] = 0;
        if (TMRom(handle, stateBuffer, entries) <= 0)
            return false;
        for (int i = 0; i < 8; ++i)
            rom[i] = entries[i];
        return true;
    };

    if (!readRom()) {
        qDebug("Fail on read ROM");
        return false;
    }
    // Every code this search handed out, valid or not. A search hands each code out once;
    // one that comes again has gone round in a circle and would never end.
    QSet<quint64> handedOut;
    for (;;) {
        quint64 code = 0;
        for (int i = 0; i < 8; ++i)
            code |= quint64(rom.at(i) & 0xFF) << (8 * i);
        if (handedOut.contains(code)) {
            qDebug("Search failed: a ROM came twice");
            return false;
        }
        if (handedOut.size() >= onewire::kScanRomsAtMost) {
            qDebug("Search failed: more ROMs than a bus holds");
            return false;
        }
        handedOut.insert(code);
        if (TabletDevice::romIsValid(rom))
            found.append(rom);
        const int16_t next = TMNext(handle, stateBuffer);
        if (next == 0)
            return true;
        if (next < 0) {
            qDebug("Search failed");
            return false;
        }
        if (!readRom()) {
            qDebug("Fail on read ROM");
            return false;
        }
    }
}

void TabletSession::removeAt(int index)
{
    if (currentIndex >= index)
        --currentIndex;
    delete devices.at(index);
    devices.remove(index);
}

int TabletSession::indexOf(const TabletDevice *device) const
{
    if (!device)
        return -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i) == device)
            return i;
    }
    return -1;
}

int TabletSession::indexOfRom(const QVector<short> &rom) const
{
    if (rom.size() != 8)
        return -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i)->rom == rom)
            return i;
    }
    return -1;
}

void TabletSession::markAllSeen()
{
    currentIndex = devices.size() - 1;
}

TabletDevice *TabletSession::nextDevice()
{
    if (currentIndex + 1 < devices.size()) {
        ++currentIndex;
        return devices.at(currentIndex);
    }
    return nullptr;
}

void TabletSession::clearDevices()
{
    const QVector<TabletDevice *> old = devices;
    devices.clear();
    currentIndex = -1;
    for (TabletDevice *device : old)
        delete device;
}

QString TabletSession::adapterIdText() const
{
    if (adapterState != AdapterFound)
        return QString();
    return access::romText(adapterRom, access::RomOrder::CrcFirst);
}

void TabletSession::endSession()
{
    if (handle > 0) {
        TMEndSession(handle);
        handle = 0;
    }
}
