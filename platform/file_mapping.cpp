#include "file_mapping.h"

#include "text.h"

#include <stdexcept>
#include <utility>

namespace qfw::win {
namespace {

constexpr DWORD kReadWrite = FILE_MAP_READ | FILE_MAP_WRITE;

DWORD AllocationGranularity() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

DWORD High(std::uint64_t value) {
    return static_cast<DWORD>(value >> 32);
}

DWORD Low(std::uint64_t value) {
    return static_cast<DWORD>(value & 0xFFFF'FFFFu);
}

} // namespace

MappedView::MappedView(MappedView&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    if (this != &other) {
        if (base_ != nullptr)
            ::UnmapViewOfFile(base_);
        base_ = std::exchange(other.base_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedView::~MappedView() {
    if (base_ != nullptr)
        ::UnmapViewOfFile(base_);
}

FileMapping::CreateResult FileMapping::CreateOrOpen(const std::wstring& name, std::size_t size) {
    HANDLE handle = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, High(size), Low(size),
                                         name.c_str());
    const DWORD error = ::GetLastError();
    if (handle == nullptr)
        ThrowWin32Error(error, "CreateFileMapping");
    CreateResult result{FileMapping(handle), error != ERROR_ALREADY_EXISTS};
    if (const std::size_t usable = result.mapping.UsableSize(); usable < size)
        throw std::length_error("file mapping \"" + WideToUtf8(name) + "\" holds " + std::to_string(usable) +
                                " bytes, fewer than the " + std::to_string(size) + " needed");
    return result;
}

FileMapping FileMapping::OpenExisting(const std::wstring& name) {
    HANDLE handle = ::OpenFileMappingW(kReadWrite, FALSE, name.c_str());
    if (handle == nullptr)
        ThrowLastError("OpenFileMapping");
    return FileMapping(handle);
}

MappedView FileMapping::Map(std::size_t offset, std::size_t length) const {
    const std::size_t lead = offset % AllocationGranularity();
    const std::uint64_t start = offset - lead;
    void* base = ::MapViewOfFile(mapping_.get(), kReadWrite, High(start), Low(start), lead + length);
    if (base == nullptr)
        ThrowLastError("MapViewOfFile");
    return MappedView(base, static_cast<std::uint8_t*>(base) + lead, length);
}

std::size_t FileMapping::UsableSize() const {
    // A view of length 0 reaches the whole mapping, and its region is the mapping's pages.
    void* base = ::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0);
    if (base == nullptr)
        ThrowLastError("MapViewOfFile");
    const MappedView whole(base, static_cast<std::uint8_t*>(base), 0);
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(base, &region, sizeof region) == 0)
        ThrowLastError("VirtualQuery");
    return region.RegionSize;
}

} // namespace qfw::win
