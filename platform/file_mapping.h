#pragma once

#include "handles.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qfw::win {

// A read-write view of part of a file mapping, unmapped by the destructor. The offset need not
// be aligned: the view starts at the allocation granularity below it and data() points at the
// byte asked for.
class MappedView {
  public:
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    ~MappedView();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    friend class FileMapping;
    MappedView(void* base, std::uint8_t* data, std::size_t size) : base_(base), data_(data), size_(size) {}

    void* base_;
    std::uint8_t* data_;
    std::size_t size_;
};

// A named file mapping backed by the paging file.
class FileMapping {
  public:
    struct CreateResult;

    // Creates the mapping with `size` zero bytes, or opens the mapping of that name when one
    // exists; an existing mapping keeps its own size, and one smaller than `size` is refused
    // with std::length_error. Other failures throw std::system_error.
    static CreateResult CreateOrOpen(const std::wstring& name, std::size_t size);
    // Opens an existing mapping for reading and writing; throws std::system_error
    // (ERROR_FILE_NOT_FOUND when there is none).
    static FileMapping OpenExisting(const std::wstring& name);

    // Maps `length` bytes from `offset` for reading and writing; throws std::system_error,
    // also when the range lies beyond the mapping.
    MappedView Map(std::size_t offset, std::size_t length) const;
    // The bytes a view can reach: the mapping's size rounded up to whole pages.
    std::size_t UsableSize() const;

    HANDLE get() const { return mapping_.get(); }

  private:
    explicit FileMapping(HANDLE mapping) : mapping_(mapping) {}

    UniqueHandle mapping_;
};

struct FileMapping::CreateResult {
    FileMapping mapping;
    // False when an existing mapping was opened.
    bool created;
};

} // namespace qfw::win
