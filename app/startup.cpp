#include "app/startup.h"

#include "app/mainform.h"
#include "foundation/settings.h"
#include "onewire/emulator/emulatorport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

static void initTranslationResource()
{
    // The resource lives in a static library: nothing else would pull it into the program.
    Q_INIT_RESOURCE(vl_translations);
}

void setPluginFolders()
{
    // A relative entry (from QT_PLUGIN_PATH) would load code from the working folder.
    QStringList paths;
    for (const QString &path : QCoreApplication::libraryPaths()) {
        if (QDir::isAbsolutePath(path))
            paths << path;
    }
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("Plugins"));
    if (QDir::isAbsolutePath(beside) && QFileInfo(beside).isDir() && !paths.contains(beside))
        paths << beside;
    QCoreApplication::setLibraryPaths(paths);
}

void installTranslations(int language, QTranslator &program, QTranslator &qt)
{
    initTranslationResource();
    const bool english = language != 0;
    if (english && program.load(QStringLiteral(":/Translations/translation_en.qm")))
        QCoreApplication::installTranslator(&program);
    // Qt's standard buttons and dialogs in the same language; Qt's folder is absolute.
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString qtName = english ? QStringLiteral("qt_en") : QStringLiteral("qt_ru");
    if (QDir::isAbsolutePath(qtFolder) && qt.load(qtName, qtFolder))
        QCoreApplication::installTranslator(&qt);
}

int runVlStation(int &argc, char **argv)
{
    QApplication application(argc, argv);
    setPluginFolders();
    onewire::emu::registerEmulatorPort();
    QTranslator qtTranslator;
    QTranslator translator;
    installTranslations(Settings::instance().language, translator, qtTranslator);
    MainForm window;
    window.show();
    return application.exec();
}
