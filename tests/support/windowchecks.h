#pragma once

#include <QBoxLayout>
#include <QLayout>
#include <QString>
#include <QWidget>
#include <QtTest>

// Checks what every secondary window shares: a top-level widget without parent,
// application-modal, hidden after construction, with its object name and title.
inline void checkSecondaryWindow(QWidget *window, const QString &objectName, const QString &title)
{
    QVERIFY(window);
    QCOMPARE(window->objectName(), objectName);
    QVERIFY(window->isWindow());
    QVERIFY(!window->parentWidget());
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    QVERIFY(!window->isVisible());
    QCOMPARE(window->windowTitle(), title);
}

// The child of parent with this object name and type; fails the test when there is none.
template <typename T>
T *namedChild(QWidget *parent, const char *name)
{
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        QTest::qFail(qPrintable(QStringLiteral("no child ") + QLatin1String(name)), __FILE__, __LINE__);
    return child;
}

// The widgets that a layout holds directly, in order (nested layouts appear as null).
inline QList<QWidget *> layoutWidgets(QLayout *layout)
{
    QList<QWidget *> widgets;
    for (int i = 0; layout && i < layout->count(); ++i)
        widgets.append(layout->itemAt(i)->widget());
    return widgets;
}

// The window's layout "verticalLayout" holds the widgets of column from top to bottom and,
// when buttons are given, below them "horizontalLayout" with the buttons side by side.
inline void checkColumnLayout(QWidget *window, const QList<QWidget *> &column,
                              const QList<QWidget *> &buttons = {})
{
    auto *outer = qobject_cast<QVBoxLayout *>(window->layout());
    QVERIFY(outer);
    QCOMPARE(outer->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(outer->count(), column.size() + (buttons.isEmpty() ? 0 : 1));
    QCOMPARE(layoutWidgets(outer).mid(0, column.size()), column);
    if (buttons.isEmpty())
        return;
    auto *row = qobject_cast<QHBoxLayout *>(outer->itemAt(column.size())->layout());
    QVERIFY(row);
    QCOMPARE(row->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(layoutWidgets(row), buttons);
}
