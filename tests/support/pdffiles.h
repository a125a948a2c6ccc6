#pragma once

#include "foundation/bytes.h"
#include "tests/support/waituntil.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <zlib.h>

// Reading back the report files: the real parsers (qpdf, poppler) run as programs, and the
// drawing of each page is read from its inflated content chunks.
namespace pdffiles {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Run run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    Run r;
    if (!p.waitForStarted(kWaitBoundMs) || !p.waitForFinished(kWaitBoundMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// qpdf's verdict: empty when the file is sound, else what it said.
inline QString qpdfCheck(const QString &file)
{
    const Run r = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    if (r.exitCode == 0)
        return QString();
    return QString::fromUtf8(r.out + r.err).left(2000);
}

// The page count pdfinfo reads, or -1.
inline int pdfinfoPages(const QString &file)
{
    const Run r = run(QStringLiteral("pdfinfo"), {file});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                         QRegularExpression::MultilineOption)
                                          .match(QString::fromUtf8(r.out));
    return r.exitCode == 0 && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// pdftotext of every page in content order, whitespace runs made one space.
inline QStringList pdftotextPages(const QString &file)
{
    const Run r = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                    QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (r.exitCode != 0)
        return {};
    QStringList pages = QString::fromUtf8(r.out).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &p : pages)
        p = p.simplified();
    return pages;
}

// The raw and the stored bytes of one content chunk.
struct Chunk
{
    QByteArray raw;
    QByteArray stored;
};

// Every content chunk in file order, inflated; an empty list when one does not inflate.
inline QVector<Chunk> contentChunks(const QByteArray &pdf)
{
    // "N 0 obj\n<</Length L/Filter/FlateDecode/Length1 R>> \nstream\n" then L bytes.
    QVector<Chunk> chunks;
    const QByteArray key("<</Length ");
    int at = pdf.indexOf(key);
    while (at >= 0) {
        const int slash = pdf.indexOf('/', at + key.size());
        const int raw = pdf.indexOf("/Length1 ", at);
        const int head = pdf.indexOf(">> \nstream\n", at);
        if (slash < 0 || raw < 0 || head < 0)
            break;
        if (pdf.mid(slash, 20) != "/Filter/FlateDecode/" || raw > head) {
            at = pdf.indexOf(key, at + 1);
            continue;
        }
        const int length = pdf.mid(at + key.size(), slash - at - key.size()).toInt();
        const uLongf rawLength = pdf.mid(raw + 9, head - raw - 9).toULong();
        const int data = head + 11;
        Chunk c;
        c.stored = pdf.mid(data, length);
        c.raw.resize(int(rawLength));
        uLongf got = rawLength;
        if (uncompress(reinterpret_cast<Bytef *>(c.raw.data()), &got,
                       reinterpret_cast<const Bytef *>(c.stored.constData()), uLong(c.stored.size()))
                != Z_OK
            || got != rawLength)
            return {};
        chunks.append(c);
        at = pdf.indexOf(key, data + length);
    }
    return chunks;
}

// The content of every page: the chunks joined, cut where a page's stream begins.
inline QVector<QByteArray> pageContents(const QByteArray &pdf)
{
    QByteArray all;
    for (const Chunk &c : contentChunks(pdf))
        all += c.raw;
    const QByteArray start("0.1 0 0 0.1 0 0 cm\n");
    QVector<QByteArray> pages;
    int at = all.indexOf(start);
    while (at >= 0) {
        const int next = all.indexOf(start, at + start.size());
        pages.append(all.mid(at, next < 0 ? -1 : next - at));
        at = next;
    }
    return pages;
}

// The texts a page shows, in drawing order: one entry per text object, its strings joined
// (a line break between the strings of separate text lines).
inline QStringList pageTexts(const QByteArray &content)
{
    QStringList texts;
    QByteArray current;
    bool inText = false;
    for (const QByteArray &line : content.split('\n')) {
        if (line == "BT") {
            inText = true;
            current.clear();
        } else if (line == "ET") {
            if (inText)
                texts << fromCp1251(current);
            inText = false;
        } else if (inText && line.startsWith('(')) {
            // (text) Tj or (text) Tj T*
            const int end = line.lastIndexOf(") Tj");
            QByteArray s;
            for (int i = 1; i < end; ++i) {
                char ch = line.at(i);
                if (ch == '\\' && i + 1 < end) {
                    ch = line.at(++i);
                    if (ch == 't')
                        ch = '\t';
                    else if (ch == 'b')
                        ch = '\b';
                }
                s += ch;
            }
            current += s;
            if (line.endsWith("T*"))
                current += '\n';
        }
    }
    return texts;
}

// The points of every path segment start or end ("x y m" / "x y l") and of every rule, in
// page coordinates (y downward).
inline QVector<QPair<qint64, qint64>> pathPoints(const QByteArray &content)
{
    QVector<QPair<qint64, qint64>> points;
    static const QRegularExpression one(QStringLiteral("^(-?\\d+) (-?\\d+) [ml]$"));
    static const QRegularExpression rule(QStringLiteral("^(-?\\d+) (-?\\d+) m (-?\\d+) (-?\\d+) l S$"));
    for (const QByteArray &line : content.split('\n')) {
        const QString l = QString::fromLatin1(line);
        QRegularExpressionMatch m = one.match(l);
        if (m.hasMatch()) {
            points.append({m.captured(1).toLongLong(), -m.captured(2).toLongLong()});
            continue;
        }
        m = rule.match(l);
        if (m.hasMatch()) {
            points.append({m.captured(1).toLongLong(), -m.captured(2).toLongLong()});
            points.append({m.captured(3).toLongLong(), -m.captured(4).toLongLong()});
        }
    }
    return points;
}

} // namespace pdffiles
