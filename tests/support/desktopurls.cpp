/*
 * Handles the file scheme from construction to destruction, collecting URLs in call order.
 */
#include "tests/support/desktopurls.h"

#include <QDesktopServices>

DesktopUrls::DesktopUrls()
{
    // Invoked by name: renaming the slot breaks this only at run time.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

DesktopUrls::~DesktopUrls()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void DesktopUrls::open(const QUrl &url)
{
    opened.append(url);
}
