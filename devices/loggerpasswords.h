#pragma once

#include "devices/tabletdevice.h"

#include <functional>

// The read and full-access passwords of the loggers that have them (DS1922/DS1923, DS1925):
// the blank password, the password block the logger takes in one write, and the passwords
// a driver sends after a start that wrote new ones. The pointers a driver keeps never own
// what they point at.
namespace loggerpasswords {

// The chips' blank password: eight 0xFF bytes.
extern const uchar blank[8];

// A staged password is blank when it is empty (never staged) or all 0xFF.
bool isBlank(const ByteVector &password);
// The 8 bytes a pointer in use sends: null sends the blank password.
const uchar *orBlank(const uchar *password);
// The 8 bytes of a staged password, the blank password while none is staged.
const uchar *stagedOrBlank(const ByteVector &password);
// True once both passwords are staged (setPasswords ran).
bool staged(const ByteVector &read, const ByteVector &full);

// The password control byte and both passwords, as the logger wants them written together:
// 0xAA (checking on) unless both are blank, then 0x00.
ByteVector block(const ByteVector &read, const ByteVector &full);

// After a start that wrote new passwords the logger is read and written with the password
// the user entered for the session, or with the blank one where the new password is blank.
void afterStart(const ByteVector &read, const ByteVector &full, const uchar **readInUse,
                const uchar **fullInUse);

// Finds the read password the logger takes: `identify` is tried with *readInUse at the
// blank password, then at the session password; *readInUse is null when both fail. A model
// already known (`known`) keeps its pointer, null becoming the blank password.
bool findReadPassword(bool known, const uchar **readInUse, const std::function<bool()> &identify);

// The read needed the session password (pointer identity, not the bytes).
bool isSessionPassword(const uchar *password);

} // namespace loggerpasswords
