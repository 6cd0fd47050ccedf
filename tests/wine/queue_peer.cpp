// Plays the server's side of the command queue, minimally, for the queue client's tests: it
// makes the mutex and both mappings, resets the pointer and the slots, and serves one slot per
// millisecond in order, with a reply made from the command. Each event is one JSON line in the
// report file, written at once, so that the test sees what was read from every slot.
//
//   queue_peer --report PATH [--drop I,J] [--misplace I,J] [--start-file PATH]
//
// --drop leaves the commands served as number I, J (from 0) without a reply or mark;
// --misplace answers them with the reply of another command; --start-file keeps the peer away
// from the mutex until that file exists.

#include "handles.h"
#include "text.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

using qfw::win::UniqueHandle;

constexpr std::size_t kSlotSize = 200;
constexpr std::size_t kSlotCount = 100;
constexpr std::size_t kReplyAt = 101;
constexpr std::size_t kReplyCapacity = 98;
constexpr std::size_t kMarkAt = 199;

struct Options {
    std::wstring report;
    std::wstring startFile;
    std::set<long> drop;
    std::set<long> misplace;
};

std::set<long> ParseList(const std::wstring& list) {
    std::set<long> numbers;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(L',', start);
        if (end == std::wstring::npos)
            end = list.size();
        numbers.insert(std::stol(list.substr(start, end - start)));
        start = end + 1;
    }
    return numbers;
}

Options ParseOptions(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        const std::wstring value = argv[i + 1];
        if (name == L"--report")
            options.report = value;
        else if (name == L"--start-file")
            options.startFile = value;
        else if (name == L"--drop")
            options.drop = ParseList(value);
        else if (name == L"--misplace")
            options.misplace = ParseList(value);
    }
    return options;
}

struct ViewPolicy {
    using Type = void*;
    static void* Invalid() { return nullptr; }
    static void Close(void* view) { ::UnmapViewOfFile(view); }
};
using UniqueView = qfw::win::UniqueAny<ViewPolicy>;

struct FilePolicy {
    using Type = std::FILE*;
    static std::FILE* Invalid() { return nullptr; }
    static void Close(std::FILE* file) { std::fclose(file); }
};
using UniqueStdFile = qfw::win::UniqueAny<FilePolicy>;

UniqueHandle CreateMapping(const wchar_t* name, DWORD size) {
    UniqueHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name));
    if (!mapping)
        qfw::win::ThrowLastError("CreateFileMappingW");
    return mapping;
}

UniqueView MapAll(HANDLE mapping, std::size_t size) {
    UniqueView view(::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
    if (!view)
        qfw::win::ThrowLastError("MapViewOfFile");
    return view;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

// The wheel's answer to a command, as many characters as the slot asks for.
std::string ReplyFor(const std::string& command, std::size_t length) {
    std::string reply = command == ":WP#" ? "03#" : command == ":DeviceInfo#" ? "QFWHL1980100#" : "";
    reply.resize(length, '1');
    return reply;
}

// An answer of another command's form, as a server that mixed up two slots would give.
std::string MisplacedReplyFor(const std::string& command, std::size_t length) {
    return ReplyFor(command == ":WP#" ? ":DeviceInfo#" : ":WP#", length);
}

class Peer {
  public:
    explicit Peer(const Options& options) : options_(options) {
        report_.reset(_wfopen(options.report.c_str(), L"w"));
        if (!report_)
            throw std::runtime_error("cannot write the report file");
        mutex_.reset(::CreateMutexW(nullptr, TRUE, L"Global\\QuorvelFilterWheelCommandPointerMutex"));
        if (!mutex_)
            qfw::win::ThrowLastError("CreateMutexW");
        const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
        if (!existed)
            ::ReleaseMutex(mutex_.get());
        pointerMapping_ = CreateMapping(L"QuorvelFilterWheelCommandPointer", 4);
        queueMapping_ = CreateMapping(L"QuorvelFilterWheelCommandQueue", kSlotSize * kSlotCount);
        pointerView_ = MapAll(pointerMapping_.get(), 4);
        queueView_ = MapAll(queueMapping_.get(), kSlotSize * kSlotCount);
        std::memset(pointerView_.get(), 0, 4);
        std::memset(queueView_.get(), 0, kSlotSize * kSlotCount);
        Report(std::string("{\"ready\": true, \"existed\": ") + (existed ? "true" : "false") + "}");
    }

    [[noreturn]] void Serve() {
        while (true) {
            ::Sleep(1);
            if (!options_.startFile.empty() && !std::filesystem::exists(options_.startFile))
                continue;
            if (ReadPointer() > served_)
                ServeSlot(served_++);
        }
    }

  private:
    std::int32_t ReadPointer() {
        const DWORD wait = ::WaitForSingleObject(mutex_.get(), INFINITE);
        if (wait == WAIT_ABANDONED)
            Report("{\"abandoned\": true}");
        std::int32_t pointer = 0;
        std::memcpy(&pointer, pointerView_.get(), 4);
        ::ReleaseMutex(mutex_.get());
        return pointer;
    }

    void ServeSlot(long number) {
        const std::size_t index = static_cast<std::size_t>(number) % kSlotCount;
        std::uint8_t* slot = static_cast<std::uint8_t*>(queueView_.get()) + index * kSlotSize;
        const std::size_t commandLength = slot[0];
        const std::size_t replyLength = slot[100];
        const std::size_t textLength = std::min<std::size_t>(commandLength, 99);
        const std::string command(slot + 1, slot + 1 + textLength);
        const bool dropped = options_.drop.contains(number);
        if (!dropped) {
            const std::size_t length = commandLength == 0 ? 0 : std::min(replyLength, kReplyCapacity);
            const std::string reply = options_.misplace.contains(number) ? MisplacedReplyFor(command, length)
                                                                         : ReplyFor(command, length);
            std::memset(slot + kReplyAt, 0, kReplyCapacity);
            std::memcpy(slot + kReplyAt, reply.data(), reply.size());
            std::atomic_ref<std::uint8_t>(slot[kMarkAt]).store(0xFF, std::memory_order_release);
        }
        Report("{\"served\": " + std::to_string(number) + ", \"slot\": " + std::to_string(index) +
               ", \"command_length\": " + std::to_string(commandLength) +
               ", \"reply_length\": " + std::to_string(replyLength) + ", \"command_hex\": \"" +
               Hex(slot + 1, textLength) + "\", \"marked\": " + (dropped ? "false" : "true") + "}");
    }

    void Report(const std::string& line) {
        std::fputs((line + "\n").c_str(), report_.get());
        std::fflush(report_.get());
    }

    const Options options_;
    UniqueStdFile report_;
    UniqueHandle mutex_;
    UniqueHandle pointerMapping_;
    UniqueHandle queueMapping_;
    UniqueView pointerView_;
    UniqueView queueView_;
    long served_ = 0;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        if (options.report.empty()) {
            std::fputs("usage: queue_peer --report PATH [--drop I,J] [--misplace I,J] [--start-file PATH]\n",
                       stderr);
            return 1;
        }
        Peer(options).Serve();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "queue_peer: %s\n", error.what());
        return 2;
    }
}
