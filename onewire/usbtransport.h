#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace onewire {

// The USB transfers the DS2490 link needs, as libusb-1.0 offers them on one opened and
// claimed adapter. Every call answers the bytes transferred (>= 0) or a negative error
// code with libusb's numbers (UsbError). Tests put an emulated bridge behind it.
class UsbTransport
{
public:
    static constexpr uint8_t kInterruptIn = 0x81; // status packets
    static constexpr uint8_t kBulkOut = 0x02;     // data for the line
    static constexpr uint8_t kBulkIn = 0x83;      // data from the line

    virtual ~UsbTransport() = default;

    virtual int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t *data, uint16_t length, unsigned timeoutMs) = 0;
    virtual int bulkOut(const uint8_t *data, int length, unsigned timeoutMs) = 0;
    virtual int bulkIn(uint8_t *data, int length, unsigned timeoutMs) = 0;
    virtual int interruptIn(uint8_t *data, int length, unsigned timeoutMs) = 0;
    virtual int clearHalt(uint8_t endpoint) = 0;
};

// libusb's error numbers.
enum UsbError {
    kUsbErrorIo = -1,
    kUsbErrorInvalidParam = -2,
    kUsbErrorAccess = -3,
    kUsbErrorNoDevice = -4,
    kUsbErrorNotFound = -5,
    kUsbErrorBusy = -6,
    kUsbErrorTimeout = -7,
    kUsbErrorOverflow = -8,
    kUsbErrorPipe = -9,
    kUsbErrorInterrupted = -10,
    kUsbErrorNoMem = -11,
    kUsbErrorNotSupported = -12,
    kUsbErrorOther = -99
};

// Lists the attached DS2490 adapters (04FA:2490) and opens one of them.
class UsbBackend
{
public:
    static constexpr uint16_t kVendorId = 0x04FA;
    static constexpr uint16_t kProductId = 0x2490;

    virtual ~UsbBackend() = default;

    // The adapters attached now, in a stable order (bus number, then port path); a negative
    // UsbError when the list cannot be had.
    virtual int count() = 0;
    // Opens the adapter at `index` (0-based in that order): the kernel driver detached
    // while we hold it, configuration 1, interface 0 claimed, alternate setting 3, the
    // halts of the three endpoints cleared. Null with *error set when it cannot be.
    virtual std::unique_ptr<UsbTransport> open(int index, int *error) = 0;
};

// The libusb-1.0 backend (one per process, created on first use).
std::shared_ptr<UsbBackend> libusbBackend();

} // namespace onewire
