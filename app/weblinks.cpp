/*
 * Keeps the addresses in one table and finds them by key, so callers name a purpose and not an
 * address. models() pairs each logger name with the page of its chip, while the other functions
 * look up fixed entries. A chip without a page gives an empty string, which the caller has to
 * replace before opening it.
 */
#include "app/weblinks.h"

namespace weblinks {

namespace {

// A null url marks a known key that has no page.
struct Page
{
    const char *what;
    const char *url;
};

// Every address the program opens, with what it is for.
const Page pages[] = {
    {"home", "https://www.analog.com/"},
    {"catalogue", "https://www.analog.com/en/resources/technical-articles/"
                  "overview-of-ibuttonreg-sensors-and-temperaturehumidity-data-loggers.html"},
    {"DS1921G", "https://www.analog.com/en/products/ds1921g.html"},
    {"DS1921H", nullptr}, // no product page of its own
    {"DS1921Z", "https://www.analog.com/en/products/ds1921z.html"},
    {"DS1922E", "https://www.analog.com/en/products/ds1922e.html"},
    {"DS1922F", nullptr}, // no product page of its own
    {"DS1922L", "https://www.analog.com/en/products/ds1922l.html"},
    {"DS1922T", "https://www.analog.com/en/products/ds1922t.html"},
    {"DS1923", "https://www.analog.com/en/products/ds1923.html"},
    {"DS1925", "https://www.analog.com/en/products/ds1925.html"},
};

// Compares whole keys, case included. A null url and an unknown key give the same empty string, so
// a mistyped key raises no error.
QString urlOf(const char *what)
{
    for (const Page &page : pages) {
        if (qstrcmp(page.what, what) == 0)
            return page.url ? QString::fromLatin1(page.url) : QString();
    }
    return QString();
}

} // namespace

// Keys leave out the package suffix: DS1925L-F5 is looked up as DS1925.
QVector<Model> models()
{
    // The maker's model name, then the chip and its package.
    return {
        {QStringLiteral("DI-1G (DS1921G-F5)"), urlOf("DS1921G")},
        {QStringLiteral("DI-1H (DS1921H-F5)"), urlOf("DS1921H")},
        {QStringLiteral("DI-1Z (DS1921Z-F5)"), urlOf("DS1921Z")},
        {QStringLiteral("VU-2E (DS1922E-F5)"), urlOf("DS1922E")},
        {QStringLiteral("VU-2F (DS1922F-F5)"), urlOf("DS1922F")},
        {QStringLiteral("VU-2L (DS1922L-F5)"), urlOf("DS1922L")},
        {QStringLiteral("VU-2T (DS1922T-F5)"), urlOf("DS1922T")},
        {QStringLiteral("VU-2V (DS1923-F5)"), urlOf("DS1923")},
        {QStringLiteral("VI-5V (DS1925L-F5)"), urlOf("DS1925")},
    };
}

QString catalogue()
{
    return urlOf("catalogue");
}

QString makerHome()
{
    return urlOf("home");
}

// Has no table entry of its own and shares the catalogue's.
QString portableReader()
{
    return catalogue();
}

} // namespace weblinks
