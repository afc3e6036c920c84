#include "platform/RegularFile.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform
{

#if defined(_WIN32)

namespace
{
// Opens the path for reading; a device name (CON, NUL, COM1) opens as its
// device, which the caller's file-type check refuses.
HANDLE openForReading(const juce::File& file, DWORD access)
{
    return CreateFileW(file.getFullPathName().toWideCharPointer(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool isDiskFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

bool isRegularFile(const juce::File& file)
{
    if (file == juce::File())
        return false;
    const auto handle = openForReading(file, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool regular = isDiskFile(handle);
    CloseHandle(handle);
    return regular;
}

bool readRegularFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    if (file == juce::File())
        return false;
    const auto handle = openForReading(file, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    LARGE_INTEGER size{};
    bool ok = isDiskFile(handle) && GetFileSizeEx(handle, &size) && size.QuadPart <= maxBytes;
    juce::MemoryOutputStream out;
    while (ok)
    {
        char buffer[65536];
        DWORD got = 0;
        ok = ReadFile(handle, buffer, (DWORD)sizeof(buffer), &got, nullptr) != 0;
        if (!ok || got == 0)
            break;
        out.write(buffer, (size_t)got);
        // A file that grew beyond the limit since it was opened.
        ok = (juce::int64)out.getDataSize() <= maxBytes;
    }
    CloseHandle(handle);
    if (ok)
        data = out.getMemoryBlock();
    return ok;
}

#else

namespace
{
// A descriptor that closes itself.
struct Descriptor
{
    explicit Descriptor(int fdToOwn) : fd(fdToOwn) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd;
};
} // namespace

bool isRegularFile(const juce::File& file)
{
    struct stat info = {};
    return file != juce::File() && ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool readRegularFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    if (file == juce::File())
        return false;

    // Without O_NONBLOCK, opening a FIFO waits until something opens it for
    // writing; the type is checked on what was opened.
    const Descriptor opened(
        ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.fd < 0)
        return false;

    struct stat info = {};
    if (::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode) || (juce::int64)info.st_size > maxBytes)
        return false;

    juce::MemoryOutputStream out;
    char buffer[65536];
    for (;;)
    {
        const auto got = ::read(opened.fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        out.write(buffer, (size_t)got);
        // A file that grew beyond the limit since it was opened.
        if ((juce::int64)out.getDataSize() > maxBytes)
            return false;
    }
    data = out.getMemoryBlock();
    return true;
}

#endif

} // namespace platform
