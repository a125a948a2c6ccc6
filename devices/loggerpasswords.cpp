/*
 * Builds the password block written at a mission start and picks the password bytes sent
 * afterwards. The pointers handed out refer to the blank array, the session password in Settings
 * or the caller's own ByteVector, so staged bytes must stay unchanged while a pointer to them is
 * in use.
 */
#include "devices/loggerpasswords.h"

#include "foundation/settings.h"

namespace loggerpasswords {

const uchar blank[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool isBlank(const ByteVector &password)
{
    return password.isEmpty() || TabletDevice::isAllFF(password);
}

const uchar *orBlank(const uchar *password)
{
    return password ? password : blank;
}

const uchar *stagedOrBlank(const ByteVector &password)
{
    return password.size() == 8 ? password.constData() : blank;
}

bool staged(const ByteVector &read, const ByteVector &full)
{
    return read.size() == 8 && full.size() == 8;
}

ByteVector block(const ByteVector &read, const ByteVector &full)
{
    const bool off = isBlank(read) && isBlank(full);
    ByteVector bytes{static_cast<uchar>(off ? 0x00 : 0xAA)};
    for (const ByteVector *password : {&read, &full}) {
        // With only one password set, the other goes out as eight 0xFF bytes under control byte
        // 0xAA; the block is 17 bytes either way.
        const uchar *p = stagedOrBlank(*password);
        bytes.append(ByteVector(p, p + 8));
    }
    return bytes;
}

void afterStart(const ByteVector &read, const ByteVector &full, const uchar **readInUse,
                const uchar **fullInUse)
{
    const uchar *session = Settings::instance().password;
    *readInUse = isBlank(read) ? blank : session;
    *fullInUse = isBlank(full) ? blank : session;
}

bool findReadPassword(bool known, const uchar **readInUse, const std::function<bool()> &identify)
{
    if (known) {
        if (!*readInUse)
            *readInUse = blank;
        return true;
    }
    // The pointer is set before each try because identify takes no password argument.
    for (const uchar *password : {static_cast<const uchar *>(blank),
                                  static_cast<const uchar *>(Settings::instance().password)}) {
        *readInUse = password;
        if (identify())
            return true;
    }
    *readInUse = nullptr;
    return false;
}

bool isSessionPassword(const uchar *password)
{
    return password == Settings::instance().password;
}

} // namespace loggerpasswords
