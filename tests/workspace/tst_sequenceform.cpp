// The mission wizard: its window, opening and the ways it closes.

#include "workspace/sequenceform.h"

#include "tests/support/offscreenleaksuppression.h"
#include "tests/support/windowchecks.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

class TestSequenceForm : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void openWithoutLoggerStaysClosed();
};

void TestSequenceForm::form()
{
    SequenceForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Запуск новой миссии"));
    QCOMPARE(form.windowModality(), Qt::ApplicationModal);
    QVERIFY(form.isWindow());
    QVERIFY(form.findChild<QStackedWidget *>(QStringLiteral("stackedWidget")));
    for (const char *name : {"bt_com_close", "bt_com_pref", "bt_com_next", "bt_com_start"})
        QVERIFY2(form.findChild<QPushButton *>(QString::fromLatin1(name)), name);
}

void TestSequenceForm::openWithoutLoggerStaysClosed()
{
    SequenceForm form;
    form.open(nullptr);
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestSequenceForm)
#include "tst_sequenceform.moc"
