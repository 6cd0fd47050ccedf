#include "theme.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace qfw::ui {
namespace {

// A flat button that is held down shows a darker red than its text, so the press is visible.
constexpr COLORREF kPressedBackColor = RGB(64, 0, 0);
constexpr COLORREF kDisabledTextColor = RGB(128, 128, 128);
// Room between a radio button's circle and its text, and after the text, in design pixels.
constexpr int kRadioTextGap = 6;
constexpr int kRadioTrailingRoom = 2;
// An entry of a drop-down list: room above and below its text, and before it, in design pixels.
constexpr int kListItemPadding = 4;
constexpr int kListTextIndent = 3;

HINSTANCE Instance() {
    return ::GetModuleHandleW(nullptr);
}

HBRUSH BackBrush() {
    return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
}

// A window's device context, released on every path; null when none could be had.
class WindowDC {
  public:
    explicit WindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() {
        if (dc_ != nullptr)
            ::ReleaseDC(window_, dc_);
    }
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A window's device context with the shared font selected, for measuring text.
class FontDC {
  public:
    FontDC(HWND window, HFONT font) : dc_(window) {
        if (dc_.get() == nullptr)
            win::ThrowLastError("GetDC");
        previous_ = ::SelectObject(dc_.get(), font);
    }
    FontDC(const FontDC&) = delete;
    FontDC& operator=(const FontDC&) = delete;
    ~FontDC() { ::SelectObject(dc_.get(), previous_); }
    HDC get() const { return dc_.get(); }

  private:
    WindowDC dc_;
    HGDIOBJ previous_ = nullptr;
};

SIZE MeasureSingleLine(HDC dc, const std::wstring& text) {
    RECT bounds{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

int ToPixels(double designLength, UINT dpi) {
    return static_cast<int>(std::lround(designLength * static_cast<double>(dpi) / kDesignDpi));
}

double ToDesign(int pixels, UINT dpi) {
    return static_cast<double>(pixels) * kDesignDpi / static_cast<double>(dpi);
}

UINT DpiOf(HWND window) {
    const UINT dpi = ::GetDpiForWindow(window);
    return dpi == 0 ? kDesignDpi : dpi;
}

// Themed radio buttons and drop-down lists draw their text in the theme's colour and ignore
// WM_CTLCOLOR*; without a theme they take the shared red on black.
void DrawWithoutVisualStyle(HWND control) {
    ::SetWindowTheme(control, L"", L"");
}

COLORREF FrameColor() {
    return ::GetSysColor(COLOR_WINDOWFRAME);
}

// The platform draws a drop-down list with a 3-D edge and a raised arrow button in system
// colours; over that, the flat look: a thin frame, a black arrow box and a red arrow.
void PaintFlatComboFrame(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!::GetComboBoxInfo(combo, &info))
        return;
    const WindowDC windowDc(combo);
    const HDC dc = windowDc.get();
    if (dc == nullptr)
        return;
    RECT client{};
    ::GetClientRect(combo, &client);
    const int saved = ::SaveDC(dc);
    // The selection field is drawn entry-wise by the layout; around it, and over the one-pixel
    // ring that the platform frames it with, everything is repainted.
    ::ExcludeClipRect(dc, info.rcItem.left + 1, info.rcItem.top + 1, info.rcItem.right - 1,
                      info.rcItem.bottom - 1);
    ::FillRect(dc, &client, BackBrush());
    const UniqueBrush frame(::CreateSolidBrush(FrameColor()));
    ::FrameRect(dc, &client, frame.get());

    const RECT& button = info.rcButton;
    const int half = std::max(2, static_cast<int>(button.right - button.left) / 4);
    const int centreX = (button.left + button.right) / 2;
    const int centreY = (button.top + button.bottom) / 2;
    const POINT arrow[] = {{centreX - half, centreY - half / 2},
                           {centreX + half, centreY - half / 2},
                           {centreX, centreY + half / 2 + 1}};
    const UniqueBrush arrowBrush(::CreateSolidBrush(kThemeForeColor));
    ::SelectObject(dc, arrowBrush.get());
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::Polygon(dc, arrow, static_cast<int>(std::size(arrow)));
    ::RestoreDC(dc, saved);
}

LRESULT CALLBACK FlatComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR) {
    const LRESULT result = ::DefSubclassProc(combo, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        PaintFlatComboFrame(combo);
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(combo, &FlatComboProc, id);
        break;
    default:
        break;
    }
    return result;
}

} // namespace

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ComboEntryText(HWND comboBox, int index) {
    const auto length = ::SendMessageW(comboBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = ::SendMessageW(comboBox, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

int ScaleToDpi(int designLength, UINT dpi) {
    return ::MulDiv(designLength, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

UniqueFont CreateThemeFont(UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -::MulDiv(kFontPoints, static_cast<int>(dpi), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = CLEARTYPE_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    ::wcsncpy(font.lfFaceName, kFontFace, LF_FACESIZE - 1);
    UniqueFont handle(::CreateFontIndirectW(&font));
    if (!handle)
        win::ThrowLastError("CreateFontIndirect");
    return handle;
}

void RegisterThemedWindowClass(const wchar_t* className, WNDPROC windowProc) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = BackBrush();
    windowClass.lpszClassName = className;
    // A second registration, from whichever thread, finds the class in place: that is success.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        win::ThrowLastError("RegisterClassEx");
}

ThemedLayout::ThemedLayout(HWND window, SIZE designClientSize)
    : window_(window), designClientSize_(designClientSize), dpi_(DpiOf(window)),
      font_(CreateThemeFont(dpi_)) {
    SizeClientArea();
}

HWND ThemedLayout::AddLabel(int id, const wchar_t* text, DesignRect rect, Sizing sizing) {
    return Create(L"Static", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_VISIBLE, id, rect, sizing);
}

HWND ThemedLayout::AddRadioButton(int id, const wchar_t* text, DesignRect rect, Sizing sizing) {
    HWND radio =
        Create(L"Button", text, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE, id, rect, sizing);
    DrawWithoutVisualStyle(radio);
    return radio;
}

HWND ThemedLayout::AddButton(int id, const wchar_t* text, DesignRect rect, bool redBorder) {
    HWND button = Create(L"Button", text, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, id, rect, Sizing::Fixed);
    controls_.back().redBorder = redBorder;
    return button;
}

HWND ThemedLayout::AddDropDownList(int id, DesignRect rect, int visibleItems) {
    // Drawn by the layout, entry by entry, so that the colours and the vertical centring of the
    // text are the same on every platform.
    HWND list =
        Create(L"ComboBox", L"",
               CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE,
               id, rect, Sizing::Fixed);
    DrawWithoutVisualStyle(list);
    ::SetWindowSubclass(list, &FlatComboProc, 0, 0);
    ::SendMessageW(list, CB_SETMINVISIBLE, static_cast<WPARAM>(visibleItems), 0);
    Control& control = controls_.back();
    control.isDropDownList = true;
    control.visibleItems = visibleItems;
    Apply(control);
    return list;
}

HWND ThemedLayout::AddLanguageList(int id, DesignRect rect) {
    constexpr int kVisibleItems = 9;
    HWND list = AddDropDownList(id, rect, kVisibleItems);
    for (const wchar_t* language : {L"English", L"简体中文"})
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language));
    return list;
}

HWND ThemedLayout::AddPictureBox(int id, DesignRect rect, bool visible) {
    // SS_REALSIZECONTROL keeps the box at its own size whatever image it is given.
    return Create(L"Static", L"", SS_BITMAP | SS_REALSIZECONTROL | (visible ? WS_VISIBLE : 0u), id, rect,
                  Sizing::Fixed);
}

HWND ThemedLayout::Create(const wchar_t* className, const wchar_t* text, DWORD style, int id, DesignRect rect,
                          Sizing sizing) {
    HWND control = ::CreateWindowExW(0, className, text, WS_CHILD | style, Scale(rect.x), Scale(rect.y),
                                     Scale(rect.width), Scale(rect.height), window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (control == nullptr)
        win::ThrowLastError("CreateWindowEx");
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    controls_.push_back({control, static_cast<double>(rect.x), static_cast<double>(rect.y),
                         static_cast<double>(rect.width), static_cast<double>(rect.height), sizing});
    if (sizing == Sizing::FitText)
        Apply(controls_.back());
    return control;
}

const ThemedLayout::Control* ThemedLayout::Find(HWND control) const {
    const auto found = std::find_if(controls_.begin(), controls_.end(), [control](const Control& candidate) {
        return candidate.handle == control;
    });
    return found == controls_.end() ? nullptr : &*found;
}

ThemedLayout::Control* ThemedLayout::Find(HWND control) {
    return const_cast<Control*>(std::as_const(*this).Find(control));
}

void ThemedLayout::SizeClientArea() {
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    RECT outer{0, 0, Scale(designClientSize_.cx), Scale(designClientSize_.cy)};
    if (!::AdjustWindowRectExForDpi(&outer, style, FALSE, exStyle, dpi_))
        win::ThrowLastError("AdjustWindowRectExForDpi");
    ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ThemedLayout::Apply(const Control& control) {
    const int x = ToPixels(control.x, dpi_);
    const int y = ToPixels(control.y, dpi_);
    int width = ToPixels(control.width, dpi_);
    int height = ToPixels(control.height, dpi_);
    if (control.sizing == Sizing::FitText) {
        const SIZE fitted = FittedSize(control);
        width = fitted.cx;
        height = std::max(height, static_cast<int>(fitted.cy));
    }
    ::SetWindowPos(control.handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (control.isDropDownList)
        FitDropDownHeight(control, height, width);
}

SIZE ThemedLayout::FittedSize(const Control& control) const {
    FontDC dc(control.handle, font_.get());
    SIZE size = MeasureSingleLine(dc.get(), WindowText(control.handle));
    const LONG_PTR style = ::GetWindowLongPtrW(control.handle, GWL_STYLE);
    wchar_t className[16] = {};
    ::GetClassNameW(control.handle, className, static_cast<int>(std::size(className)));
    if (std::wstring_view(className) == L"Button" && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        const int circle = ::GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_);
        size.cx += circle + Scale(kRadioTextGap) + Scale(kRadioTrailingRoom);
        size.cy = std::max(size.cy, static_cast<LONG>(circle));
    }
    return size;
}

void ThemedLayout::FitDropDownHeight(const Control& control, int fieldHeight, int width) const {
    // The height a combo box is given is that of its open list; its closed height follows from
    // the height of its selection field, which is set so that the closed box has the design
    // height.
    const int itemHeight = ListItemHeight();
    ::SendMessageW(control.handle, CB_SETITEMHEIGHT, 0, itemHeight);
    constexpr int kListFrame = 2; // the open list's border, top and bottom
    const int listHeight = itemHeight * control.visibleItems + kListFrame;
    ::SetWindowPos(control.handle, nullptr, 0, 0, width, fieldHeight + listHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Set and read back until it fits: some platforms (Wine) report a field height that differs
    // from the one set, so each try corrects the previous request by what is still missing.
    auto request =
        static_cast<int>(::SendMessageW(control.handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    for (int attempt = 0; attempt < 4; ++attempt) {
        RECT closed{};
        ::GetWindowRect(control.handle, &closed);
        const int missing = fieldHeight - static_cast<int>(closed.bottom - closed.top);
        if (missing == 0)
            break;
        request += missing;
        ::SendMessageW(control.handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                       static_cast<LPARAM>(request));
    }
}

void ThemedLayout::TextChanged(HWND control) {
    if (Control* changed = Find(control); changed != nullptr && changed->sizing == Sizing::FitText)
        Apply(*changed);
}

void ThemedLayout::SetText(HWND control, const std::wstring& text) {
    if (text == WindowText(control))
        return;
    ::SetWindowTextW(control, text.c_str());
    TextChanged(control);
}

void ThemedLayout::PlaceInPixels(HWND control, const RECT& pixels) {
    Control* placed = Find(control);
    if (placed == nullptr)
        return;
    placed->x = ToDesign(pixels.left, dpi_);
    placed->y = ToDesign(pixels.top, dpi_);
    placed->width = ToDesign(pixels.right - pixels.left, dpi_);
    placed->height = ToDesign(pixels.bottom - pixels.top, dpi_);
    Apply(*placed);
}

int ThemedLayout::MeasureTextWidth(const wchar_t* text) const {
    FontDC dc(window_, font_.get());
    return MeasureSingleLine(dc.get(), text).cx;
}

std::optional<LRESULT> ThemedLayout::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, kThemeForeColor);
        ::SetBkColor(dc, kThemeBackColor);
        return reinterpret_cast<LRESULT>(BackBrush());
    }
    case WM_MEASUREITEM: {
        // Sent while a drop-down list is being created, before the layout knows it.
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_COMBOBOX)
            return std::nullopt;
        item.itemHeight = static_cast<UINT>(ListItemHeight());
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (Find(item.hwndItem) == nullptr)
            return std::nullopt;
        if (item.CtlType == ODT_BUTTON)
            DrawButton(item);
        else if (item.CtlType == ODT_COMBOBOX)
            DrawListItem(item);
        else
            return std::nullopt;
        return TRUE;
    }
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ACTIVATE:
        if (HIWORD(wParam) != 0)
            return std::nullopt; // minimised: the platform keeps the focus where it was
        OnActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    default:
        return std::nullopt;
    }
}

void ThemedLayout::DrawButton(const DRAWITEMSTRUCT& item) const {
    const HDC dc = item.hDC;
    RECT bounds = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;

    const UniqueBrush fill(::CreateSolidBrush(pressed ? kPressedBackColor : kThemeBackColor));
    ::FillRect(dc, &bounds, fill.get());
    // Without the red border a flat button keeps the platform's frame colour, so that it still
    // reads as a button on the black background.
    const bool redBorder = Find(item.hwndItem)->redBorder;
    const UniqueBrush frame(::CreateSolidBrush(redBorder ? kThemeForeColor : FrameColor()));
    ::FrameRect(dc, &bounds, frame.get());

    const std::wstring text = WindowText(item.hwndItem);
    const HGDIOBJ previousFont = ::SelectObject(dc, font_.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, disabled ? kDisabledTextColor : kThemeForeColor);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, previousFont);

    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        const int inset = Scale(3);
        ::InflateRect(&bounds, -inset, -inset);
        ::DrawFocusRect(dc, &bounds);
    }
}

int ThemedLayout::ListItemHeight() const {
    FontDC dc(window_, font_.get());
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc.get(), &metrics);
    return metrics.tmHeight + Scale(kListItemPadding);
}

void ThemedLayout::DrawListItem(const DRAWITEMSTRUCT& item) const {
    const HDC dc = item.hDC;
    RECT bounds = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &bounds, selected ? ::GetSysColorBrush(COLOR_HIGHLIGHT) : BackBrush());
    if (item.itemID == static_cast<UINT>(-1))
        return; // an empty selection field
    const std::wstring text = ComboEntryText(item.hwndItem, static_cast<int>(item.itemID));
    const HGDIOBJ previousFont = ::SelectObject(dc, font_.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : kThemeForeColor);
    bounds.left += Scale(kListTextIndent);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, previousFont);
}

void ThemedLayout::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    UniqueFont font = CreateThemeFont(dpi_);
    for (const Control& control : controls_)
        ::SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    font_ = std::move(font);
    for (const Control& control : controls_)
        Apply(control);
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(window_, nullptr, TRUE);
}

void ThemedLayout::OnActivate(bool active) {
    // A plain window, unlike a dialog, does not give the focus back to the control that had it:
    // without this the keyboard would reach no control after the window was activated.
    if (!active) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_, focus))
            lastFocus_ = focus;
        return;
    }
    HWND target = lastFocus_;
    if (target == nullptr || !::IsWindow(target) || !::IsWindowVisible(target) || !::IsWindowEnabled(target))
        target = ::GetNextDlgTabItem(window_, nullptr, FALSE);
    ::SetFocus(target != nullptr ? target : window_);
}

} // namespace qfw::ui
