#include "image.h"

#include "checked.h"
#include "com.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdint>

namespace qfw::win {
namespace {

ComPtr<IWICImagingFactory> CreateImagingFactory() {
    ComPtr<IWICImagingFactory> factory;
    ThrowIfFailed(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory, factory.put_void()),
                  "CoCreateInstance(WICImagingFactory)");
    return factory;
}

ComPtr<IWICBitmapFrameDecode> DecodeFirstFrame(IWICImagingFactory& factory, const std::wstring& path) {
    ComPtr<IWICBitmapDecoder> decoder;
    ThrowIfFailed(factory.CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, decoder.put()),
                  "IWICImagingFactory::CreateDecoderFromFilename");
    ComPtr<IWICBitmapFrameDecode> frame;
    ThrowIfFailed(decoder->GetFrame(0, frame.put()), "IWICBitmapDecoder::GetFrame");
    return frame;
}

// Premultiplied before scaling, so that the filter never blends in the colour of a transparent
// pixel.
ComPtr<IWICFormatConverter> ToPremultipliedBgra(IWICImagingFactory& factory, IWICBitmapSource& source) {
    ComPtr<IWICFormatConverter> converter;
    ThrowIfFailed(factory.CreateFormatConverter(converter.put()),
                  "IWICImagingFactory::CreateFormatConverter");
    ThrowIfFailed(converter->Initialize(&source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                        nullptr, 0.0, WICBitmapPaletteTypeCustom),
                  "IWICFormatConverter::Initialize");
    return converter;
}

ComPtr<IWICBitmapScaler> Stretched(IWICImagingFactory& factory, IWICBitmapSource& source, UINT width,
                                   UINT height) {
    ComPtr<IWICBitmapScaler> scaler;
    ThrowIfFailed(factory.CreateBitmapScaler(scaler.put()), "IWICImagingFactory::CreateBitmapScaler");
    ThrowIfFailed(scaler->Initialize(&source, width, height, WICBitmapInterpolationModeFant),
                  "IWICBitmapScaler::Initialize");
    return scaler;
}

struct DibSection {
    UniqueBitmap bitmap;
    std::uint32_t* pixels = nullptr;
};

DibSection CreateTopDownDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    DibSection dib;
    dib.bitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib.bitmap)
        ThrowLastError("CreateDIBSection");
    dib.pixels = static_cast<std::uint32_t*>(bits);
    return dib;
}

} // namespace

UniqueBitmap LoadStretchedImage(const std::wstring& path, int width, int height) {
    if (width <= 0 || height <= 0)
        ThrowIfFailed(E_INVALIDARG, "LoadStretchedImage: the size must be positive");
    const UINT stride = CheckedMul(CheckedCast<UINT>(width), 4u);
    const UINT byteCount = CheckedMul(stride, CheckedCast<UINT>(height));

    const ComApartment com;
    const ComPtr<IWICImagingFactory> factory = CreateImagingFactory();
    const ComPtr<IWICBitmapFrameDecode> frame = DecodeFirstFrame(*factory.get(), path);
    const ComPtr<IWICFormatConverter> premultiplied = ToPremultipliedBgra(*factory.get(), *frame.get());
    const ComPtr<IWICBitmapScaler> stretched =
        Stretched(*factory.get(), *premultiplied.get(), static_cast<UINT>(width), static_cast<UINT>(height));

    DibSection dib = CreateTopDownDib(width, height);
    std::fill_n(dib.pixels, byteCount / 4, 0u);
    ThrowIfFailed(stretched->CopyPixels(nullptr, stride, byteCount, reinterpret_cast<BYTE*>(dib.pixels)),
                  "IWICBitmapSource::CopyPixels");
    return std::move(dib.bitmap);
}

} // namespace qfw::win
