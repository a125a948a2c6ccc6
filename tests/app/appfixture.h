#pragma once

// The real main window on a temporary copy of the demo bus, under the virtual clock, with
// scripted boxes and every web page the program opens captured.

#include "app/mainform.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/busfile.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"
#include "tests/support/scripteddialogs.h"
#include "workspace/deviceform.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace app {

// Records the addresses handed to the desktop's handler instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class Fixture
{
public:
    // settingsDir: where the settings file lives (empty: a temporary folder of the fixture).
    explicit Fixture(const QString &settingsDir = QString())
        : clock(std::make_unique<vl::VirtualClock>(
              QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch()))
        , clockScope(std::make_unique<vl::ClockScope>(clock.get()))
        , dialogs(std::make_unique<ScriptedDialogs>())
    {
        Settings::setStorageDirForTesting(settingsDir.isEmpty() ? dir.path() + QStringLiteral("/VLStation")
                                                                : settingsDir);
        Settings::resetForTesting();
        busPath = dir.path() + QStringLiteral("/demo-bus.json");
        QFile::copy(QStringLiteral(VL_SOURCE_DIR "/examples/demo-bus.json"), busPath);
        QString error;
        bus = onewire::emu::BusFile::load(busPath, &error);
        if (!bus)
            qWarning().noquote() << "demo bus:" << error;
        onewire::installBus(bus);
    }
    ~Fixture()
    {
        window.reset();
        onewire::resetPort();
        dialogs.reset();
        clockScope.reset();
        Settings::resetForTesting();
        Settings::setStorageDirForTesting(QString());
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    MainForm &makeWindow()
    {
        window = std::make_unique<MainForm>();
        window->devicePanel()->stopPollTimerForTesting();
        window->resize(941, 564);
        return *window;
    }

    // Reads the listed logger of this chip (its row names the chip after the maker's model
    // name, "VU-2L (DS1922L-F5)") through the panel, as a click on its row does.
    TabletDevice *readLogger(const QString &model) const
    {
        DeviceForm *panel = window->devicePanel();
        auto *list = panel->findChild<QListWidget *>(QStringLiteral("list_deviceList"));
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->text().contains(QLatin1Char('(') + model + QLatin1Char('-')))
                continue;
            list->setCurrentRow(row);
            QMetaObject::invokeMethod(panel, "on_list_deviceList_clicked",
                                      Q_ARG(QModelIndex, list->model()->index(row, 0)));
            return panel->selectedDevice();
        }
        for (int row = 0; row < list->count(); ++row)
            qWarning().noquote() << "listed:" << list->item(row)->text();
        return nullptr;
    }

    QAction *action(const char *name) const
    {
        auto *a = window->findChild<QAction *>(QString::fromLatin1(name));
        if (!a)
            qWarning() << "no action" << name;
        return a;
    }

    QString settingsPath() const { return Settings::instance().filePath(); }
    QByteArray settingsBytes() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The boxes shown, as "title: text".
    QStringList boxes() const
    {
        QStringList texts;
        for (const ScriptedDialogs::Call &call : dialogs->asked) {
            if (call.kind == QLatin1String("message"))
                texts << call.title + QStringLiteral(": ") + call.text;
        }
        return texts;
    }

    QTemporaryDir dir;
    QString busPath;
    std::unique_ptr<vl::VirtualClock> clock;
    std::unique_ptr<vl::ClockScope> clockScope;
    std::shared_ptr<onewire::emu::Bus> bus;
    std::unique_ptr<ScriptedDialogs> dialogs;
    UrlRecorder urls;
    std::unique_ptr<MainForm> window;
};

} // namespace app
