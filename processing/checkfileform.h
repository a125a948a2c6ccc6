#pragma once

#include <QString>
#include <QWidget>

class QTableWidget;

namespace Ui {
class CheckFileForm;
}

// The signature check: runs the data-file reader's check on one chosen file or on every
// file of a chosen folder and lists each with its verdict. It reads only what it checks.
class CheckFileForm : public QWidget
{
    Q_OBJECT

public:
    explicit CheckFileForm(QWidget *parent = nullptr);
    ~CheckFileForm() override;

    // Empties the table and sets its three columns up.
    void clearTable();
    // Appends one row: the number, the file's name as the table shows it, the verdict.
    void addRow(const QString &name, const QString &verdict);

    QTableWidget *table() const;

public slots:
    void on_check_file_clicked();
    void on_check_folder_clicked();

private:
    // Appends the row of the file at the system's bytes nativePath, named as given.
    void addFileRow(const QString &name, const QByteArray &nativePath);

    QString lastDir;
    Ui::CheckFileForm *ui = nullptr;
};
