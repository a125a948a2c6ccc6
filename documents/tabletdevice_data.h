#pragma once

#include "devices/tabletdevice.h"
#include "foundation/pdf/document.h"
#include "foundation/pdf/table.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

#include <string>

// The snapshot of a logger: a copy of every value another logger object answers, answering
// the logger interface from those copies alone (it never talks to the bus). Every document is
// made from a snapshot, and the snapshot is at the same time the PDF document of its report.
//
// A snapshot is complete when its construction returns and never changes afterwards, except
// the document part and the report's page fields. It keeps no pointer to its source.
class TabletDevice_Data : public TabletDevice, public DynamicPdf::Document
{
    // The same translation context as the interface's, declared again so that lupdate files
    // this class's texts under it too.
    Q_DECLARE_TR_FUNCTIONS(QObject)

public:
    // The copied values. Each holds what the source's interface operation of the same name
    // answered; a group whose presence flag was false keeps the initial values.
    struct Fields
    {
        QVector<uchar> raw; // rawData, zero-padded to a multiple of 16 bytes
        QString familyName;
        QString modelName;
        QDateTime deviceTime;
        QString missionStateText;
        bool missionRunning = false;
        QDateTime missionStart;
        QDateTime missionEnd;

        bool hasTemperature = false;
        Range temperatureRange = TabletDevice::defaultRange;
        Alarms temperatureAlarms;
        bool temperatureHighAlarm = false;
        bool temperatureLowAlarm = false;

        bool hasHumidity = false;
        Range humidityRange = TabletDevice::defaultRange;
        Alarms humidityAlarms;
        bool humidityHighAlarm = false;
        bool humidityLowAlarm = false;

        bool hasLogInfo = false;
        bool overflow = false;
        int capacity = 0;
        int missionSampleCount = 0;
        int logSampleCount = 0;
        int totalSampleCount = 0;
        int interval = 0;   // seconds
        int startDelay = 0; // seconds
        bool rollover = false;
        QDateTime measurementStart;
        QDateTime measurementEnd;

        bool hasCharts = false; // false when no chart was copied
        QDateTime chartStart;
        int chartInterval = 0; // seconds
        QVector<ChartData> charts;

        bool hasHistogram = false; // false when the source gave no bins or no ranges
        QString histogramName;
        int histogramKind = 0;
        QVector<double> histogramBins;
        QVector<QPair<double, double>> histogramRanges;

        bool hasAlarmLog = false; // false when the source gave no table
        QVector<QVector<QString>> alarmLog;

        bool hasComment = false;
        QString comment;
    };

    // A snapshot of source, owned by the caller; null when source is null or its model name
    // is empty. The only way the program makes snapshots.
    static TabletDevice_Data *create(const TabletDevice *source);

    // A null source gives a ROM of 8 zero entries and the initial values.
    explicit TabletDevice_Data(const TabletDevice *source);
    ~TabletDevice_Data() override;

    // The copies, for the documents.
    const Fields &fields() const { return m_fields; }

    // Writes the snapshot as a logger data file (documents/datafile.h) under exactly path: an
    // empty text on success, else the error text. An earlier file of that name survives any
    // failure.
    QString writeDataFile(const QString &path) const;

    // Writes the CSV table under exactly path, in the locale's encoding and the display
    // formats: an empty text on success, else the error text. An earlier file of that name
    // survives any failure.
    QString saveCsv(const QString &path) const;

    // The logger interface, answered from the copies.
    bool isDevice() const override;
    bool identify() override;
    void clearData() override;
    bool readNext(bool *complete, int *percent) override;
    bool readStatus() override;
    void decode() override;
    bool isReadComplete() const override;
    QDateTime readTime() const override;
    const QVector<uchar> &rawData() const override;
    bool useSessionPassword() override;

    QString familyName() const override;
    QString modelName() const override;
    QDateTime deviceTime() const override;
    QDateTime clockSetting() const override;
    bool setClockSetting(const QDateTime &time) override;
    const QStringList &samplingModes() const override;
    SamplingMode samplingMode() const override;
    void setSamplingMode(SamplingMode mode) override;
    QString missionStateText() const override;
    bool isMissionRunning() const override;
    bool startMission() override;
    bool stopMission() override;
    QDateTime missionStart() const override;
    QDateTime missionEnd() const override;

    bool hasTemperature() const override;
    bool temperatureInSettings() const override;
    const QStringList &temperatureResolutions() const override;
    Resolution temperatureResolution() const override;
    void setTemperatureResolution(Resolution resolution) override;
    const Range &temperatureRange() const override;
    const Range &temperatureRangeForSettings() const override;
    double currentTemperature() const override;
    bool temperatureHighAlarmOccurred() const override;
    bool temperatureLowAlarmOccurred() const override;
    Alarms temperatureAlarms() const override;
    Alarms temperatureAlarmsSetting() const override;
    QString setTemperatureAlarms(const Alarms &raw) override;

    bool hasHumidity() const override;
    bool humidityInSettings() const override;
    const QStringList &humidityResolutions() const override;
    Resolution humidityResolution() const override;
    void setHumidityResolution(Resolution resolution) override;
    const Range &humidityRange() const override;
    const Range &humidityRangeForSettings() const override;
    double currentHumidity() const override;
    bool humidityHighAlarmOccurred() const override;
    bool humidityLowAlarmOccurred() const override;
    Alarms humidityAlarms() const override;
    Alarms humidityAlarmsSetting() const override;
    QString setHumidityAlarms(const Alarms &raw) override;

    bool hasLogInfo() const override;
    const QStringList &loggingModes() const override;
    LoggingMode loggingMode() const override;
    void setLoggingMode(LoggingMode mode) override;
    bool isOverflow() const override;
    int capacity() const override;
    int capacityForSettings() const override;
    int missionSampleCount() const override;
    int logSampleCount() const override;
    int totalSampleCount() const override;
    int interval() const override;
    int maxInterval() const override;
    int intervalSetting() const override;
    QString setInterval(int seconds) override;
    int startDelay() const override;
    int maxStartDelay() const override;
    int startDelaySetting() const override;
    QString setStartDelay(int seconds) override;
    bool isRollover() const override;
    bool rolloverSetting() const override;
    bool setRollover(bool on) override;
    QDateTime measurementStart() const override;
    QDateTime measurementEnd() const override;
    QDateTime plannedStart() const override;
    QDateTime plannedBufferFull() const override;

    bool hasClockControl() const override;
    bool isClockStopped() const override;
    bool setHibernation(bool on) override;

    bool hasCharts() const override;
    QDateTime chartStart() const override;
    int chartInterval() const override;
    int chartCount() const override;
    const ChartData *chart(int index) const override;
    bool hasHistogram() const override;
    QString histogramName() const override;
    int histogramKind() const override;
    const QVector<double> *histogramBins() const override;
    const QVector<QPair<double, double>> *histogramRanges() const override;
    bool hasAlarmLog() const override;
    const QVector<QVector<QString>> *alarmLog() const override;

    bool hasComment() const override;
    int commentMaxLength() const override;
    QString comment() const override;
    QString setComment(const QString &text) override;
    bool hasPassword() const override;
    bool isPasswordEnabled() const override;
    bool isReadProtected() const override;
    void setPasswords(const QString &readPassword, const QString &fullPassword) override;
    bool hasBatteryVoltage() const override;
    double batteryVoltage(QString *error) override;
    bool isSnapshot() const override;

    // Writes the PDF report under exactly path: an empty text on success, else the error
    // text. An earlier file of that name survives any failure.
    QString savePdf(const QString &path);

    // Draws the report's pages (the PDF document part).
    void render() override;
    // The number of pages render() draws.
    int pdfPlannedPages() const;

protected:
    // Worked by the report while it is drawn and saved.
    int pageNumber = 0;
    int pageCount = 0;
    QDateTime documentDate;

    // The report's pieces (documents/pdfreport.cpp).
    void pdfPageFrame();
    std::string pdfProgramLine() const;
    std::string pdfTitleText() const;
    int pdfTitle(int y);
    int pdfDeviceBlock(int y);
    int pdfMissionBlock(int y);
    void pdfResultPage(bool temperature);
    int pdfChart(int top, const ChartData *chart);
    void pdfTablePages();
    void pdfTableHeader(DynamicPdf::Table &table);

private:
    bool hasLoggedSamples() const;
    qint64 pdfTableRows() const;
    void pdfTableFrame();
    void pdfTableHeaderRow(DynamicPdf::Table &table);

    void copyFrom(const TabletDevice &source);

    Fields m_fields;
};
