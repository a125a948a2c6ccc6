// Renders each SVG drawing named on the command line into a square PNG of the given size
// beside it: Icons/name.svg becomes Icons/name_32.png. Run through tools/make-icons.sh.

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QTextStream>

// Takes the drawings one at a time; one that fails is counted and the rest still run. Exits with 2
// for bad arguments, 1 after any failure, else 0.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: make-icons SIZE FILE.svg...\n";
        return 2;
    }
    bool ok = false;
    const int size = args.takeFirst().toInt(&ok);
    if (!ok || size <= 0) {
        QTextStream(stderr) << "make-icons: bad size\n";
        return 2;
    }
    int failures = 0;
    for (const QString &path : args) {
        QImageReader reader(path, "svg");
        // Set before read(), so the drawing is rasterised at the final size rather than resampled.
        reader.setScaledSize(QSize(size, size));
        QImage image = reader.read();
        // Only the last suffix is dropped: a.b.svg at size 32 gives a.b_32.png.
        const QFileInfo info(path);
        const QString target = info.path() + QLatin1Char('/') + info.completeBaseName()
            + QStringLiteral("_%1.png").arg(size);
        // Nothing replaces an existing PNG until commit() succeeds; leaving the loop body earlier
        // discards the partial output.
        QSaveFile out(target);
        if (image.isNull() || !out.open(QIODevice::WriteOnly)
            || !image.convertToFormat(QImage::Format_ARGB32).save(&out, "PNG") || !out.commit()) {
            QTextStream(stderr) << "make-icons: cannot render " << path << " into " << target
                                << (image.isNull() ? ": " + reader.errorString() : QString()) << "\n";
            ++failures;
            continue;
        }
        QTextStream(stdout) << target << "\n";
    }
    return failures == 0 ? 0 : 1;
}
