// Writes one fuzz input per logger model into the folder given as the argument: the family
// code, then the memory image of a logger read after a mission on the emulated bus; and one
// of a DS1925L whose log is full, the largest image there is.

#include "tests/support/emulatedloggers.h"

#include "documents/datafile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    QVector<emulated::Model> models = emulated::models();
    emulated::Model full = *emulated::model(QStringLiteral("DS1925L"));
    full.name = QStringLiteral("DS1925L-full");
    full.intervalSeconds = 180; // the shortest the DS1925 takes
    full.startDelaySeconds = 0;
    // More intervals than the log holds samples at either resolution: the mission stops full.
    full.missionMs = qint64(datafile::maxImageSize + 100) * full.intervalSeconds * 1000;
    models.append(full);
    for (const emulated::Model &model : models) {
        emulated::Logger bus;
        const QString error = bus.run(model);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(model.name), qPrintable(error));
            return 1;
        }
        const TabletDevice *device = bus.device();
        QByteArray input(1, char(device->rom.at(0)));
        input.append(reinterpret_cast<const char *>(device->rawData().constData()), device->rawData().size());
        QFile out(QDir(QString::fromLocal8Bit(argv[1])).filePath(model.name));
        if (!out.open(QIODevice::WriteOnly) || out.write(input) != input.size())
            return 1;
    }
    return 0;
}
