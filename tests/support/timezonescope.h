#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Runs the process in another time zone (a TZ name such as "Asia/Kolkata") for the lifetime
// of the scope, and after it puts back the zone the process had: the test's own
// (testzone.h), else the one it was started in.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};
