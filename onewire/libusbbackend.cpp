/*
 * Finds, opens and drives DS2490 adapters through libusb. The backend lists the matching devices
 * afresh for each count() or open() and sorts them, so an index means the same adapter only while
 * the same ones stay plugged in. open() configures and claims the device before wrapping it in a
 * transport, which then owns the handle. Backend and transports share one libusb context, and
 * failures travel up as negative libusb codes.
 */
#include "onewire/usbtransport.h"

#include <libusb.h>

#include <algorithm>

namespace onewire {

namespace {

constexpr int kInterface = 0;
constexpr int kConfiguration = 1;
constexpr int kAlternateSetting = 3; // 1 ms interrupt polling, 64-byte bulk packets

// The libusb context; the transports keep it alive as long as they live.
class Context
{
public:
    Context() { m_error = libusb_init(&m_context); }
    ~Context()
    {
        // After a failed init there is no context to end, and get() gives null.
        if (m_error == 0)
            libusb_exit(m_context);
    }
    libusb_context *get() const { return m_error == 0 ? m_context : nullptr; }
    int error() const { return m_error; }

private:
    libusb_context *m_context = nullptr;
    int m_error = 0;
};

class LibusbTransport : public UsbTransport
{
public:
    // Takes over a handle that is open and has kInterface claimed; the destructor undoes both.
    LibusbTransport(std::shared_ptr<Context> context, libusb_device_handle *handle)
        : m_context(std::move(context))
        , m_handle(handle)
    {
    }
    ~LibusbTransport() override
    {
        // Releasing the interface lets libusb give the adapter back to the kernel driver.
        libusb_release_interface(m_handle, kInterface);
        // m_context is released only after this body, so the handle is closed before libusb_exit()
        // can run.
        libusb_close(m_handle);
    }

    int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                uint16_t length, unsigned timeoutMs) override
    {
        return libusb_control_transfer(m_handle, requestType, request, value, index, data, length, timeoutMs);
    }
    int bulkOut(const uint8_t *data, int length, unsigned timeoutMs) override
    {
        // libusb takes a non-const buffer for both directions, but only reads it for an OUT
        // endpoint.
        return transfer(kBulkOut, const_cast<uint8_t *>(data), length, timeoutMs, false);
    }
    int bulkIn(uint8_t *data, int length, unsigned timeoutMs) override
    {
        return transfer(kBulkIn, data, length, timeoutMs, false);
    }
    int interruptIn(uint8_t *data, int length, unsigned timeoutMs) override
    {
        return transfer(kInterruptIn, data, length, timeoutMs, true);
    }
    int clearHalt(uint8_t endpoint) override { return libusb_clear_halt(m_handle, endpoint); }

private:
    // Returns the number of bytes moved, which may be less than length, or a negative libusb code.
    // If 20 of 64 bytes arrive in a short packet the result is 20; if the time runs out after
    // those 20 it is LIBUSB_ERROR_TIMEOUT. A timeoutMs of 0 waits without limit.
    int transfer(uint8_t endpoint, uint8_t *data, int length, unsigned timeoutMs, bool interrupt)
    {
        int done = 0;
        const int rc = interrupt ? libusb_interrupt_transfer(m_handle, endpoint, data, length, &done, timeoutMs)
                                 : libusb_bulk_transfer(m_handle, endpoint, data, length, &done, timeoutMs);
        // A partial transfer that timed out is a failure: the bridge and we disagree now.
        return rc == 0 ? done : rc;
    }

    std::shared_ptr<Context> m_context;
    libusb_device_handle *m_handle;
};

class LibusbBackend : public UsbBackend
{
public:
    int count() override
    {
        std::vector<libusb_device *> list;
        libusb_device **all = nullptr;
        const int error = adapters(&all, &list);
        // Freeing the list also drops its device references, so from here on only the size of the
        // vector may be used, not its pointers.
        if (all)
            libusb_free_device_list(all, 1);
        return error < 0 ? error : static_cast<int>(list.size());
    }

    std::unique_ptr<UsbTransport> open(int index, int *error) override
    {
        std::vector<libusb_device *> list;
        libusb_device **all = nullptr;
        *error = adapters(&all, &list);
        // The index is checked only when the listing worked, so an earlier error is passed on
        // rather than replaced.
        if (*error >= 0 && (index < 0 || index >= static_cast<int>(list.size())))
            *error = LIBUSB_ERROR_NO_DEVICE;
        libusb_device_handle *handle = nullptr;
        if (*error >= 0)
            *error = libusb_open(list[static_cast<size_t>(index)], &handle);
        // An open handle holds its own reference to the device, so the list can go whether or not
        // libusb_open() succeeded.
        if (all)
            libusb_free_device_list(all, 1);
        if (*error < 0)
            return nullptr;
        *error = prepare(handle);
        // prepare() has already given back the interface if it had claimed it, which leaves only
        // the handle to close.
        if (*error < 0) {
            libusb_close(handle);
            return nullptr;
        }
        return std::make_unique<LibusbTransport>(m_context, handle);
    }

private:
    std::shared_ptr<Context> context()
    {
        // Made on first use and kept even if its init failed, so later calls report that same
        // error.
        if (!m_context)
            m_context = std::make_shared<Context>();
        return m_context;
    }

    // The DS2490 adapters in the order of bus number, then port path.
    int adapters(libusb_device ***all, std::vector<libusb_device *> *list)
    {
        const std::shared_ptr<Context> ctx = context();
        if (!ctx->get())
            return ctx->error() < 0 ? ctx->error() : LIBUSB_ERROR_OTHER;
        const ssize_t n = libusb_get_device_list(ctx->get(), all);
        if (n < 0)
            return static_cast<int>(n);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor((*all)[i], &descriptor) == 0 && descriptor.idVendor == kVendorId
                && descriptor.idProduct == kProductId)
                list->push_back((*all)[i]);
        }
        std::sort(list->begin(), list->end(), [](libusb_device *a, libusb_device *b) { return key(a) < key(b); });
        return 0;
    }

    // The vectors compare element by element: bus 1, ports 2 and 4, address 9 gives {1, 2, 4, 9},
    // which sorts before {1, 3, 5}. The address comes last because it can change when a device is
    // plugged in again, while the port path stays. If the path can't be read, depth is negative
    // and no port is added.
    static std::vector<int> key(libusb_device *device)
    {
        std::vector<int> k{libusb_get_bus_number(device)};
        uint8_t ports[8] = {};
        const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
        for (int i = 0; i < depth; ++i)
            k.push_back(ports[i]);
        k.push_back(libusb_get_device_address(device));
        return k;
    }

    // The order matters: libusb refuses to change the configuration while an interface is claimed,
    // and the alternate setting needs the claim.
    static int prepare(libusb_device_handle *handle)
    {
        // Not every platform can detach; claiming then reports the adapter busy.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        int configuration = 0;
        int rc = libusb_get_configuration(handle, &configuration);
        // Setting the configuration that is active already would reset the device.
        if (rc == 0 && configuration != kConfiguration)
            rc = libusb_set_configuration(handle, kConfiguration);
        if (rc < 0)
            return rc;
        rc = libusb_claim_interface(handle, kInterface);
        if (rc < 0)
            return rc;
        rc = libusb_set_interface_alt_setting(handle, kInterface, kAlternateSetting);
        if (rc == 0) {
            // The first failure stays in rc, and the endpoints after it are skipped.
            for (uint8_t endpoint : {UsbTransport::kInterruptIn, UsbTransport::kBulkOut, UsbTransport::kBulkIn})
                rc = rc < 0 ? rc : libusb_clear_halt(handle, endpoint);
        }
        // Reached with the interface claimed, so a failed setting or clear must release it; the
        // caller only closes the handle.
        if (rc < 0)
            libusb_release_interface(handle, kInterface);
        return rc;
    }

    std::shared_ptr<Context> m_context;
};

} // namespace

std::shared_ptr<UsbBackend> libusbBackend()
{
    // Built on the first call and shared by later ones, so their adapters are all reached through
    // one libusb context.
    static std::shared_ptr<UsbBackend> backend = std::make_shared<LibusbBackend>();
    return backend;
}

} // namespace onewire
