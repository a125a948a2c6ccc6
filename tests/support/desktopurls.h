#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// For its lifetime, takes the file URLs that QDesktopServices::openUrl is asked to open, as a
// desktop with a file manager would: openUrl answers true and nothing is launched. Without
// it, the offscreen platform refuses every file URL, as a desktop without a launcher does.
class DesktopUrls : public QObject
{
    Q_OBJECT

public:
    DesktopUrls();
    ~DesktopUrls() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url);
};
