/*
 * Shows two addresses from weblinks as clickable labels and passes an activated link to the
 * desktop's URL handler.
 */
#include "app/vendorform.h"

#include "ui_vendorform.h"

#include "app/weblinks.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
// Both %1 marks are filled by the one arg call; escaping keeps characters such as & or quotes from
// breaking the markup.
QString linkText(const QString &url)
{
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped());
}
} // namespace

VendorForm::VendorForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::VendorForm)
{
    ui->setupUi(this);
    ui->lb_site0->setText(linkText(weblinks::makerHome()));
    ui->lb_site1->setText(linkText(weblinks::catalogue()));
}

VendorForm::~VendorForm()
{
    delete ui;
}

void VendorForm::on_bt_close_clicked()
{
    hide();
}

void VendorForm::on_lb_site0_linkActivated(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link));
}

void VendorForm::on_lb_site1_linkActivated(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link));
}
