/*
 * Turns a port's argument into an unprobed Link, or reports one problem and returns null. The
 * caller takes the port kinds from adapterPortKinds() and opens through their function pointers. A
 * USB transport is kept in a static and shared with the link, so the next open with the same
 * argument skips the backend, whereas a serial port is opened anew and belongs to its link. Hooks
 * are read while opening, so they must be set before the open they should affect.
 */
#include "onewire/adapterports.h"

#include "onewire/adapterproblems.h"
#include "onewire/ds2480blink.h"
#include "onewire/ds2490link.h"
#include "onewire/serialport.h"
#include "onewire/trace.h"
#include "onewire/usbtransport.h"

#include <cstring>

namespace onewire {

namespace {

const QString kUsbPrefix = QStringLiteral("usb:");
const QString kSerialPrefix = QStringLiteral("serial:");

AdapterHooks &hooks()
{
    static AdapterHooks h;
    return h;
}

// The DS2490 kept opened across sessions. A plain static: at exit it is destroyed, which
// releases the adapter to the kernel driver.
struct KeptUsb
{
    QString argument;
    std::shared_ptr<UsbTransport> transport;
};
KeptUsb &kept()
{
    static KeptUsb k;
    return k;
}

// Drops only this file's share of the transport: a link that still shares it keeps it alive until
// it lets go too.
void forgetKept()
{
    kept() = KeptUsb();
}

// Another port is installed: a problem of the next one is reported afresh.
void forgetAll()
{
    forgetKept();
    adapterWorks();
}

// Gives the zero-based adapter index, or -1 for text that is no adapter number: empty and "1" give
// 0, "3" gives 2, while "0", "-2" and "x" give -1. The plus sign is checked separately because
// toInt() would take "+2" as 2.
int usbIndex(const QString &argument)
{
    if (argument.isEmpty())
        return 0;
    bool ok = false;
    const int n = argument.toInt(&ok);
    return ok && n >= 1 && !argument.startsWith(QLatin1Char('+')) ? n - 1 : -1;
}

QString portName(const QString &description)
{
    return QStringLiteral("ONEWIRE_PORT ") + description;
}

// The index is zero-based and shown plus one. A negative count is a failed listing and is shown as
// 0 found.
void reportUsbOpenFailure(const QString &name, int error, int index, int count)
{
    switch (error) {
    case kUsbErrorAccess:
        reportAdapterProblem(name + QStringLiteral(": no permission to open the DS2490 USB adapter; install the udev rule ")
                             + QLatin1String(kUdevRuleFile) + QStringLiteral(" (see README)"));
        return;
    case kUsbErrorBusy:
        reportAdapterProblem(name + QStringLiteral(": the DS2490 USB adapter is busy: the kernel module ds2490 or another ")
                             + QStringLiteral("program holds it (modprobe -r ds2490, or blacklist ds2490)"));
        return;
    case kUsbErrorNoDevice:
    case kUsbErrorNotFound:
        if (index == 0)
            reportAdapterProblem(name + QStringLiteral(": no DS2490 USB adapter is attached"));
        else
            reportAdapterProblem(name + QStringLiteral(": no DS2490 USB adapter number %1 is attached (%2 found)")
                                            .arg(index + 1)
                                            .arg(count < 0 ? 0 : count));
        return;
    default:
        reportAdapterProblem(name + QStringLiteral(": the DS2490 USB adapter cannot be opened (libusb error %1)").arg(error));
        return;
    }
}

std::unique_ptr<Link> openUsb(const QString &argument)
{
    const QString name = portName(argument.isEmpty() ? QStringLiteral("usb") : kUsbPrefix + argument);
    const int index = usbIndex(argument);
    KeptUsb &k = kept();
    // The key is the argument's text, not the index, so "usb" and "usb:1" do not share an entry
    // though both mean index 0. The old entry goes before the new open, since it may hold the very
    // adapter wanted.
    if (!k.transport || k.argument != argument) {
        forgetKept();
        const std::shared_ptr<UsbBackend> backend = hooks().usbBackend ? hooks().usbBackend : libusbBackend();
        const int count = backend->count();
        // A negative count is itself the error code; an index past the end is reported as no such
        // device.
        if (count < 0 || index >= count) {
            reportUsbOpenFailure(name, count < 0 ? count : kUsbErrorNoDevice, index, count);
            return nullptr;
        }
        int error = 0;
        std::unique_ptr<UsbTransport> opened = backend->open(index, &error);
        if (!opened) {
            // A backend that fails without setting a negative error still gets a message, through
            // the default case.
            reportUsbOpenFailure(name, error < 0 ? error : kUsbErrorOther, index, count);
            return nullptr;
        }
        k.argument = argument;
        k.transport = std::move(opened);
        qCDebug(ds2490Trace).noquote() << name << "opened: adapter" << index + 1 << "of" << count;
    }
    // Used only for comparison, never dereferenced. A callback from an older link thus leaves a
    // newer kept transport alone, and the lambda does not prolong the transport's life.
    const UsbTransport *mine = k.transport.get();
    return std::make_unique<Ds2490Link>(k.transport, name, [mine] {
        if (kept().transport.get() == mine)
            forgetKept();
    });
}

std::unique_ptr<Link> openSerial(const QString &device)
{
    const QString name = portName(kSerialPrefix + device);
    SerialPort::OpenError error = SerialPort::OpenError::None;
    int errorNumber = 0;
    std::unique_ptr<SerialPort> port = SerialPort::open(device, &error, &errorNumber);
    switch (error) {
    case SerialPort::OpenError::None:
        break;
    case SerialPort::OpenError::NoSuchDevice:
        reportAdapterProblem(name + QStringLiteral(": no such device"));
        return nullptr;
    case SerialPort::OpenError::Permission:
        reportAdapterProblem(name + QStringLiteral(": no permission to open the serial line; add the user to the group ")
                             + QStringLiteral("dialout and log in again"));
        return nullptr;
    case SerialPort::OpenError::Busy:
        reportAdapterProblem(name + QStringLiteral(": the serial line is busy: another program holds it"));
        return nullptr;
    case SerialPort::OpenError::NotATerminal:
        reportAdapterProblem(name + QStringLiteral(": not a serial line"));
        return nullptr;
    case SerialPort::OpenError::Other:
        reportAdapterProblem(name + QStringLiteral(": the serial line cannot be opened (%1)")
                                        .arg(QString::fromLocal8Bit(std::strerror(errorNumber))));
        return nullptr;
    }
    qCDebug(ds2480bTrace).noquote() << name << "opened";
    Ds2480bLink::Limits limits;
    // Zero or a negative value leaves the default of Limits in force.
    if (hooks().serialAnswerTimeoutMs > 0)
        limits.answerTimeoutMs = hooks().serialAnswerTimeoutMs;
    std::unique_ptr<Link> link = std::make_unique<Ds2480bLink>(std::move(port), name, limits);
    // The wrapper takes ownership, and the caller gets whatever it returns.
    return hooks().wrapSerialLink ? hooks().wrapSerialLink(std::move(link)) : std::move(link);
}

} // namespace

std::vector<PortKind> adapterPortKinds()
{
    PortKind usb;
    usb.prefix = kUsbPrefix;
    usb.usage = QStringLiteral("usb, usb:N");
    usb.bare = true;
    // Refuses "usb:0" or "usb:x" by the same parsing openUsb() uses, whose own check does not
    // catch a negative index.
    usb.accepts = [](const QString &argument) { return usbIndex(argument) >= 0; };
    usb.open = &openUsb;
    usb.forget = &forgetAll;

    PortKind serial;
    serial.prefix = kSerialPrefix;
    serial.usage = QStringLiteral("serial:DEVICE");
    serial.open = &openSerial;
    serial.forget = &forgetAll;

    std::vector<PortKind> kinds;
    kinds.push_back(std::move(usb));
    kinds.push_back(std::move(serial));
    return kinds;
}

void setAdapterHooks(AdapterHooks h)
{
    // Without this, an open with the same argument would reuse a transport from the previous
    // backend and never ask the new one.
    forgetKept();
    hooks() = std::move(h);
}

} // namespace onewire
