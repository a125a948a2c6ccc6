#pragma once

#include "foundation/pdf/wostream.h"

#include <QString>

#include <cstdint>
#include <memory>

class CheckedSaveFile;

// The report's file sink: bytes gather in a small buffer and go in pieces of at most 512
// bytes into a save file (unbuffered, every write's count checked), which replaces the target
// only at a close after writes that all reached the disk. A failed write marks the stream
// failed until the next open; later bytes are still taken and dropped.
class MyStream : public WOStream
{
public:
    MyStream();
    ~MyStream() override;
    MyStream(const MyStream &) = delete;
    MyStream &operator=(const MyStream &) = delete;

    // Closes a file still open, then opens path for writing (replaced at the close).
    bool open(const QString &path);
    // Every byte is taken: returns length.
    std::uint32_t write(const char *data, std::uint32_t length) override;
    // Bytes taken since the open: buffered plus written.
    std::uint32_t size() const override;
    virtual std::uint32_t writeAgain(const char *data, std::uint32_t length);

    // Writes the buffered bytes out and replaces the target when every write took; otherwise
    // the target stays as it was. Returns the stream's verdict (the same for a second close).
    bool close();
    // Drops the file being written without touching the target; close() then answers false.
    void discard();
    // Writes the buffered bytes to the file (they stay counted in `used`).
    void flush();

    bool isOk() const { return ok; }
    std::uint32_t bufferedBytes() const { return used; }
    std::uint32_t flushedBytes() const { return flushed; }

    static const std::uint32_t bufferSize = 512;

private:
    std::unique_ptr<CheckedSaveFile> file;
    bool ok = true;
    char buffer[bufferSize];
    std::uint32_t used = 0;
    std::uint32_t flushed = 0;
};
