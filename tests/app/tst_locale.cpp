// Qt's default locale follows the chosen language, for Qt's own dialogs; the program's own
// numbers, dates and files never depend on it: the reports, tables and the views' axes made
// under a Russian or an English default are byte for byte those made under the C locale.

#include "app/startup.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/clock.h"
#include "foundation/widgets/qsspinbox.h"
#include "tests/support/datafiles.h"
#include "workspace/curveform.h"
#include "workspace/histogramform.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <memory>

namespace {

// Restores Qt's default locale when it ends.
class DefaultLocaleScope
{
public:
    explicit DefaultLocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocaleScope() { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

// The labels of an axis' major ticks, and of a few values of each kind the axes show.
QStringList axisLabels(QwtPlot *plot, int axis)
{
    QStringList labels;
    const QwtAbstractScaleDraw *draw = plot->axisScaleDraw(axis);
    for (double tick : plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick))
        labels << draw->label(tick).text();
    for (double v : {-12.5, 0.0, 0.25, 25.5, 99.9, 1000.0, 8192.0, 123456.0})
        labels << draw->label(v).text();
    return labels;
}

// What the program makes of a data file: its table, its report, its views' value axes, and
// a signed spin box's text.
QByteArrayList made(const QByteArray &dataFile, QString *error)
{
    vl::VirtualClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    vl::ClockScope clockScope(&clock);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.vld"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(dataFile) != dataFile.size()) {
        *error = QStringLiteral("cannot write the data file");
        return {};
    }
    file.close();
    std::unique_ptr<TabletDevice_Data> data(openDataFile(source));
    if (!data) {
        *error = QStringLiteral("the data file does not open");
        return {};
    }
    QByteArrayList out;
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    QString failed = data->saveCsv(csv);
    failed += data->savePdf(pdf);
    if (!failed.isEmpty()) {
        *error = failed;
        return {};
    }
    for (const QString &path : {csv, pdf}) {
        QFile f(path);
        out << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    CurveForm curve;
    curve.setDevice(data.get());
    out << axisLabels(curve.plotWidget(), QwtPlot::yLeft).join(QLatin1Char('|')).toUtf8();
    curve.setDevice(nullptr);
    HistogramForm histogram;
    histogram.setDevice(data.get());
    out << axisLabels(histogram.plotWidget(), QwtPlot::yLeft).join(QLatin1Char('|')).toUtf8();
    histogram.setDevice(nullptr);
    QSSpinBox spin;
    spin.setRange(-99999, 99999);
    for (int v : {-12345, -5, 0, 3, 12345}) {
        spin.setValue(v);
        out << spin.text().toUtf8();
    }
    return out;
}

} // namespace

class TestLocale : public QObject
{
    Q_OBJECT

    QVector<datafiles::Logged> m_files;
    QTemporaryDir m_settings;

public:
    // Before the application is made: the tests take the system locale to be C wherever they
    // run, and Qt reads it from the environment once, when it is first asked for.
    static void initMain()
    {
        qputenv("LC_ALL", "C.UTF-8");
        qunsetenv("LANGUAGE");
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_files = datafiles::readAll(&error);
        QVERIFY2(!m_files.isEmpty(), qPrintable(error));
    }

    // The default as the start-up sets it, by the stored language, on a C system locale.
    void defaultFollowsTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("december");
        QTest::newRow("Russian") << 0 << "ru_RU" << QString::fromUtf8("декабрь");
        QTest::newRow("English") << 1 << "en_US"
                                 << "December";
    }

    void defaultFollowsTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        QFETCH(QString, december);
        QCOMPARE(QLocale::system().language(), QLocale::C);
        DefaultLocaleScope restore{QLocale()};
        setDefaultLocale(language);
        QCOMPARE(QLocale().name(), name);
        QCOMPARE(QLocale().standaloneMonthName(12), december);
    }

    void ownOutputIndependentOfTheDefault_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"ru_RU", "en_US", "de_DE"}) {
            for (const datafiles::Logged &l : m_files)
                QTest::addRow("%s, %s", name, qPrintable(l.model)) << QString::fromLatin1(name);
        }
    }

    void ownOutputIndependentOfTheDefault()
    {
        QFETCH(QString, locale);
        const QString model = QString::fromLatin1(QTest::currentDataTag()).section(QStringLiteral(", "), 1);
        QByteArray dataFile;
        for (const datafiles::Logged &l : m_files) {
            if (l.model == model)
                dataFile = l.file;
        }
        QVERIFY(!dataFile.isEmpty());
        QString error;
        QByteArrayList base;
        {
            DefaultLocaleScope c{QLocale::system()}; // C, as initMain() sets it
            base = made(dataFile, &error);
        }
        QVERIFY2(!base.isEmpty(), qPrintable(error));
        QByteArrayList other;
        {
            DefaultLocaleScope chosen{QLocale(locale)};
            other = made(dataFile, &error);
        }
        QVERIFY2(!other.isEmpty(), qPrintable(error));
        QCOMPARE(other.size(), base.size());
        const char *const what[] = {"CSV", "PDF", "curve axis", "histogram axis"};
        for (int i = 0; i < base.size(); ++i)
            QVERIFY2(other.at(i) == base.at(i), qPrintable(QStringLiteral("%1: %2 / %3")
                                                               .arg(QLatin1String(i < 4 ? what[i] : "spin box"),
                                                                    QString::fromUtf8(other.at(i).left(200)),
                                                                    QString::fromUtf8(base.at(i).left(200)))));
        // The axes read as they do under the C locale.
        QVERIFY2(base.at(2).contains("|25.5|") && base.at(2).contains("|1,000|"), base.at(2).constData());
    }
};

QTEST_MAIN(TestLocale)
#include "tst_locale.moc"
