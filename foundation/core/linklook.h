#pragma once

#include <QByteArray>

#include <sys/stat.h>

namespace vl {

// After a link examined at name was found to lead nowhere: whether name still holds that very
// link (the same entry) and it still leads nowhere (to nothing, back to itself, through a
// file). False when the link was removed or changed since, or leads somewhere now: the name is
// then to be examined again, for another process may have moved it meanwhile.
inline bool stillLeadsNowhere(const QByteArray &name, const struct stat &examined)
{
    struct stat now;
    if (::lstat(name.constData(), &now) != 0 || !S_ISLNK(now.st_mode) || now.st_dev != examined.st_dev
        || now.st_ino != examined.st_ino)
        return false;
    return ::stat(name.constData(), &now) != 0;
}

} // namespace vl
