/*
 * Turns the flat driver calls into calls on session objects: a call that takes a handle looks it
 * up in the session table and passes its arguments on. A handle without a session gets the call's
 * own failure answer, 0 where that already means "not done" and -1 where 0 is a real result.
 * TMExtendedStartSession opens a session and TMEndSession ends it. The caller's state buffer is
 * not touched, since the search position and the current device live in the session.
 */
#include "onewire/tmex.h"

#include "onewire/port.h"
#include "onewire/sessiontable.h"

using onewire::Session;
using onewire::SessionTable;

namespace {

Session *session(int32_t handle)
{
    return SessionTable::instance().find(handle);
}

} // namespace

// Neither output is written when the answer is 0.
int16_t TMReadDefaultPort(int16_t *portNum, int16_t *portType)
{
    if (!portNum || !portType || !onewire::portAvailable())
        return 0;
    *portNum = onewire::kDefaultPortNumber;
    *portType = onewire::kDefaultPortType;
    return 1;
}

int32_t TMExtendedStartSession(int16_t portNum, int16_t portType, void *reserved)
{
    Q_UNUSED(reserved);
    if (portNum != onewire::kDefaultPortNumber || portType != onewire::kDefaultPortType
        || !onewire::portAvailable())
        return 0;
    // Should openPort() give no link, open() answers 0, the same as for a wrong port.
    return SessionTable::instance().open(onewire::openPort());
}

int16_t TMSetup(int32_t handle)
{
    Session *s = session(handle);
    return s ? s->setup() : 0;
}

int16_t TMAutoOverDrive(int32_t handle, void *state, int16_t mode)
{
    Q_UNUSED(state);
    Q_UNUSED(mode);
    // Standard speed only, whatever is asked.
    return session(handle) ? 1 : 0;
}

int16_t TMFirst(int32_t handle, void *state)
{
    Q_UNUSED(state);
    Session *s = session(handle);
    return s ? s->first() : -1;
}

int16_t TMNext(int32_t handle, void *state)
{
    Q_UNUSED(state);
    Session *s = session(handle);
    return s ? s->next() : -1;
}

// The first entry picks the direction: 0 reads the current ROM out, so a code passed with 0 there
// cannot be made current.
int16_t TMRom(int32_t handle, void *state, int16_t *rom)
{
    Q_UNUSED(state);
    Session *s = session(handle);
    return s ? s->rom(rom) : 0;
}

int16_t TMValidSession(int32_t handle)
{
    return session(handle) ? 1 : 0;
}

int16_t TMStrongAccess(int32_t handle, void *state)
{
    Q_UNUSED(state);
    Session *s = session(handle);
    return s ? s->access() : 0;
}

int16_t TMTouchReset(int32_t handle)
{
    Session *s = session(handle);
    return s ? s->touchReset() : -1;
}

int16_t TMAccess(int32_t handle, void *state)
{
    Q_UNUSED(state);
    Session *s = session(handle);
    return s ? s->access() : 0;
}

int16_t TMTouchByte(int32_t handle, int16_t byte)
{
    Session *s = session(handle);
    return s ? s->touchByte(byte) : -1;
}

int16_t TMOneWireLevel(int32_t handle, int16_t operation, int16_t levelMode, int16_t primed)
{
    Session *s = session(handle);
    return s ? s->oneWireLevel(operation, levelMode, primed) : -1;
}

int16_t TMEndSession(int32_t handle)
{
    return SessionTable::instance().close(handle) ? 1 : 0;
}

int16_t onewire::touchBlock(int32_t handle, uint8_t *bytes, int16_t count)
{
    Session *s = session(handle);
    return s ? s->touchBlock(bytes, count) : int16_t(-1);
}

int16_t onewire::writeBlock(int32_t handle, const uint8_t *bytes, int16_t count)
{
    Session *s = session(handle);
    return s ? s->writeBlock(bytes, count) : int16_t(-1);
}

int16_t onewire::verifyRom(int32_t handle, void *state, const int16_t *rom)
{
    Q_UNUSED(state);
    Session *s = session(handle);
    return s ? s->verifyRom(rom) : int16_t(-1);
}
