#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qfw::bench {

// The value below which the given fraction of the samples lies (nearest rank); 0 for no samples.
inline double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

inline double Mean(const std::vector<double>& samples) {
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (double sample : samples)
        sum += sample;
    return sum / static_cast<double>(samples.size());
}

// Milliseconds on the performance counter.
class Stopwatch {
  public:
    Stopwatch() {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        ticksPerMs_ = static_cast<double>(frequency.QuadPart) / 1000.0;
    }
    std::int64_t Now() const {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
    double Milliseconds(std::int64_t from, std::int64_t to) const {
        return static_cast<double>(to - from) / ticksPerMs_;
    }

  private:
    double ticksPerMs_ = 1.0;
};

// One flat JSON object of numbers on one line of standard output.
class JsonLine {
  public:
    JsonLine& Number(std::string_view key, double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.4f", value);
        return Field(key, text);
    }
    JsonLine& Integer(std::string_view key, std::int64_t value) { return Field(key, std::to_string(value)); }
    void Print() const { std::printf("{%s}\n", body_.c_str()); }

  private:
    JsonLine& Field(std::string_view key, const std::string& value) {
        if (!body_.empty())
            body_ += ',';
        body_ += '"';
        body_ += key;
        body_ += "\":";
        body_ += value;
        return *this;
    }
    std::string body_;
};

// A failure reported the same way, so the script that reads the line can say what went wrong.
inline int PrintError(std::string_view what, DWORD code) {
    std::string text;
    for (char c : what) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    std::printf("{\"error\":\"%s\",\"code\":%lu}\n", text.c_str(), static_cast<unsigned long>(code));
    return 1;
}

} // namespace qfw::bench
