#pragma once

#include <QString>
#include <QVector>

// The web pages the information windows open: all at the chip maker, Analog Devices
// (formerly Maxim Integrated), whose iButton loggers this program reads. No page of a seller
// of loggers or of software for them.
namespace weblinks {

struct Model
{
    QString name; // as the supported-loggers list shows it
    QString url;  // the chip's product page; empty: the chip has none, the catalogue stands in
};

// The supported models in the list's order.
QVector<Model> models();
// The maker's overview of its iButton temperature and humidity loggers.
QString catalogue();
// The maker's home page.
QString makerHome();
// The page for the portable reader: it has none of its own, so the catalogue.
QString portableReader();

} // namespace weblinks
