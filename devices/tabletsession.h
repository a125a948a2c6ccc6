#pragma once

#include "onewire/tmex.h"

#include <QString>
#include <QVector>

#include <cstdint>

class TabletDevice;

// The connection to the 1-Wire adapter and the logger objects of the loggers on the bus.
// scan() runs from the logger panel's timer; the device list doubles as the queue of newly
// attached loggers (nextDevice()). Logger objects point back at their session, so a session
// is never copied or moved.
class TabletSession
{
public:
    TabletSession();
    ~TabletSession();

    TabletSession(const TabletSession &) = delete;
    TabletSession &operator=(const TabletSession &) = delete;
    TabletSession(TabletSession &&) = delete;
    TabletSession &operator=(TabletSession &&) = delete;

    // One scan of the bus; true when the device list changed (or was cleared because no
    // adapter ID chip answered). Only a search that runs to its end changes the list, and
    // it gives up nothing on its word alone: the ID chip and each logger it did not find are
    // looked for on the line along their own ROM (onewire::verifyRom) before the adapter
    // state or the logger's object is given up, so a branch the search misread, or loggers
    // that left while it ran, delete no logger still on the line. A first step that finds
    // nobody while the reset sees devices' presence is a search that broke off, not a silent
    // line. A scan that broke off keeps the list, also in a run of them, so that loggers
    // already processed are not handed out again; the adapter state it keeps only for a
    // while (adapterStateStands()).
    bool scan();
    int indexOf(const TabletDevice *device) const;
    int indexOfRom(const QVector<short> &rom) const;
    void markAllSeen();
    TabletDevice *nextDevice();
    void clearDevices();
    // The adapter ID chip's ROM, last entry first, while adapterState is AdapterFound; else
    // empty.
    QString adapterIdText() const;
    // The last scan told the adapter state: it found no adapter or a silent bus, ran to the
    // end of the search, or met an adapter ID chip. A search that broke off before it met
    // one (its first step included) tells nothing.
    bool lastScanToldAdapterState() const { return m_adapterStateTold; }
    // adapterState is a state a scan told: the last scan's, or an earlier one's that the
    // scans since, which told nothing, do not disprove. Such a scan met the adapter and
    // devices that answer: the adapter found, or devices without an ID chip, still stand;
    // no adapter and a silent bus do not. A state stands over kBrokenScansAStateOutlasts
    // such scans in a row, not over a longer run. False before any scan and from a scan that
    // told nothing but disproved the state before it (or followed none), or ended such a
    // run, until a scan tells one.
    bool adapterStateStands() const { return m_adapterStateStands; }
    // The scans in a row that broke off (told nothing) a state told before stands over. A
    // logger taken off while the search runs breaks one scan, a flaky contact may break two;
    // a third in a row is the line itself, and the state told before is no longer borne out.
    static constexpr int kBrokenScansAStateOutlasts = 2;
    void endSession();

    // Adapter state codes (NoAdapter before any scan). While the state does not stand, it is
    // NoIdChip, all that a search broken off before any ID chip met: devices answered, and
    // none it reached was an ID chip.
    enum AdapterState {
        NoAdapter = 0,     // no driver session, or the adapter setup failed
        BusSilent = 1,     // not even the adapter's ID chip answered
        NoIdChip = 2,      // devices answered, none of them an adapter ID chip
        AdapterFound = 3,
    };

    int32_t handle = 0;                                 // <= 0: no open session
    unsigned char stateBuffer[onewire::kStateBufferSize]; // the driver's, never read here
    QVector<short> adapterRom;                          // the adapter ID chip's ROM
    QVector<TabletDevice *> devices;                    // owned, in order of creation
    int currentIndex = -1;  // last object handed out by nextDevice() or marked seen
    int adapterState = NoAdapter;

private:
    bool m_adapterStateTold = false;
    bool m_adapterStateStands = false;
    int m_brokenScansInARow = 0; // scans that told no adapter state, up to the last one

    // The driver session open and its adapter set up, opened now when there was none.
    bool openSession();
    // No session: no adapter, and no logger objects; true when there were some.
    bool adapterMissing();
    // Nobody answered the search: the session ends, the next scan opens it again.
    void busSilent();
    // A search that broke off before any ID chip: no adapter state told. brokenInARow
    // counts this scan and those right before it that told none either.
    void adapterStateUntold(bool stoodBefore, int brokenInARow);
    // The logger objects follow the ROMs found: those gone deleted, the new ones made, the
    // others kept; true when the list changed.
    bool updateDevices(QVector<QVector<short>> found);
    // After a search that ran to its end: the ID chip (while it stands for the adapter or
    // for logger objects) and every logger of the list that the search did not find, each
    // verified on the line along its own ROM; those there are added to found. False when a
    // verify failed on the link: the scan then counts as one that broke off.
    bool confirmMissing(QVector<QVector<short>> &found);
    // Enumerates the bus into found; false when the enumeration broke off on a failure, or
    // when the link's search went wrong: a ROM handed out twice, or more ROMs than any bus
    // holds.
    bool enumerate(QVector<QVector<short>> &found);
    void removeAt(int index);
};
