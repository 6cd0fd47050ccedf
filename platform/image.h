#pragma once

#include "handles.h"

#include <windows.h>

#include <string>

namespace qfw::win {

struct BitmapPolicy {
    using Type = HBITMAP;
    static HBITMAP Invalid() { return nullptr; }
    static void Close(HBITMAP bitmap) { ::DeleteObject(bitmap); }
};
using UniqueBitmap = UniqueAny<BitmapPolicy>;

// Loads an image file that the system's decoders read (PNG among them) and stretches it over a
// new 32-bit top-down DIB section of exactly width x height pixels, each direction on its own,
// so the aspect ratio is not kept. The pixels carry premultiplied alpha, ready for AlphaBlend,
// and what the image leaves transparent stays fully transparent. Throws std::system_error for a
// missing or unreadable file, a file that is no image, or a size that is not positive.
UniqueBitmap LoadStretchedImage(const std::wstring& path, int width, int height);

} // namespace qfw::win
