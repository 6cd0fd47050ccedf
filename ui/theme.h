#pragma once

#include "handles.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qfw::ui {

// The look every window of the server shares: black background, red text, "Segoe UI" 12 point,
// flat buttons and drop-down lists in the same colours, laid out in pixels of a 96-DPI design
// and scaled by the window's DPI.
inline constexpr COLORREF kThemeBackColor = RGB(0, 0, 0);
inline constexpr COLORREF kThemeForeColor = RGB(255, 0, 0);
inline constexpr UINT kDesignDpi = 96;
inline constexpr int kFontPoints = 12;
inline constexpr const wchar_t* kFontFace = L"Segoe UI";

// A rectangle of the 96-DPI design, in client coordinates of its window.
struct DesignRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A design length at `dpi`, rounded to the nearest pixel.
int ScaleToDpi(int designLength, UINT dpi);

template <typename T> struct GdiObjectPolicy {
    using Type = T;
    static T Invalid() { return nullptr; }
    static void Close(T object) { ::DeleteObject(object); }
};
using UniqueFont = win::UniqueAny<GdiObjectPolicy<HFONT>>;
using UniqueBrush = win::UniqueAny<GdiObjectPolicy<HBRUSH>>;

// A window's or control's own text.
std::wstring WindowText(HWND window);
// The text of entry `index` of a combo box; empty when there is no such entry.
std::wstring ComboEntryText(HWND comboBox, int index);

// The shared font at `dpi`; the platform substitutes its nearest face where "Segoe UI" is missing.
UniqueFont CreateThemeFont(UINT dpi);

// Registers a top-level window class with the shared background and no icon; once per process
// and class name, from any thread.
void RegisterThemedWindowClass(const wchar_t* className, WNDPROC windowProc);

// The extended style of every themed top-level window: WS_EX_DLGMODALFRAME keeps the title bar
// free of the default icon that Windows would draw for a window without one.
inline constexpr DWORD kThemedWindowExStyle = WS_EX_DLGMODALFRAME;

// A control's size: fixed by its design rectangle, or fitted to its text (labels and radio
// buttons that size themselves; the design height is then the least height).
enum class Sizing { Fixed, FitText };

// The children of one top-level window, each remembered in design units, so that the whole
// window can be laid out again at any DPI. It also answers the messages through which the
// controls take the shared colours, and draws the flat buttons.
class ThemedLayout {
  public:
    // Sizes the window's client area to `designClientSize` at the window's DPI.
    ThemedLayout(HWND window, SIZE designClientSize);
    ThemedLayout(const ThemedLayout&) = delete;
    ThemedLayout& operator=(const ThemedLayout&) = delete;

    HWND AddLabel(int id, const wchar_t* text, DesignRect rect, Sizing sizing);
    HWND AddRadioButton(int id, const wchar_t* text, DesignRect rect, Sizing sizing);
    // A flat push button in the window's colours; with `redBorder` its frame is red too.
    HWND AddButton(int id, const wchar_t* text, DesignRect rect, bool redBorder = false);
    // A drop-down list (pick only, no typing) whose closed height is the design height and
    // whose open list shows up to `visibleItems` entries.
    HWND AddDropDownList(int id, DesignRect rect, int visibleItems);
    // The language list of every window: "English" and "简体中文", in the order of their index.
    HWND AddLanguageList(int id, DesignRect rect);
    // A picture box: a plain static frame that shows the window's background.
    HWND AddPictureBox(int id, DesignRect rect, bool visible);

    UINT Dpi() const { return dpi_; }
    HFONT Font() const { return font_.get(); }
    int Scale(int designLength) const { return ScaleToDpi(designLength, dpi_); }

    // A control's text changed: a control that sizes itself to its text is sized again.
    void TextChanged(HWND control);
    // Gives a control a new text, and sizes it again when the text is new.
    void SetText(HWND control, const std::wstring& text);
    // Moves a control to `pixels` (client coordinates) and keeps that place across DPI changes.
    void PlaceInPixels(HWND control, const RECT& pixels);
    // The width of `text` in the shared font, without a width limit.
    int MeasureTextWidth(const wchar_t* text) const;

    // The shared colours, the flat buttons, the keyboard focus and the DPI changes; nullopt for
    // messages that are not of the layout's concern.
    std::optional<LRESULT> HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    struct Control {
        HWND handle = nullptr;
        // Design units, kept fractional so that a place given in pixels survives a rescale.
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        Sizing sizing = Sizing::Fixed;
        bool isDropDownList = false;
        bool redBorder = false;
        int visibleItems = 0;
    };

    HWND Create(const wchar_t* className, const wchar_t* text, DWORD style, int id, DesignRect rect,
                Sizing sizing);
    Control* Find(HWND control);
    const Control* Find(HWND control) const;
    void SizeClientArea();
    void Apply(const Control& control);
    SIZE FittedSize(const Control& control) const;
    void FitDropDownHeight(const Control& control, int fieldHeight, int width) const;
    void DrawButton(const DRAWITEMSTRUCT& item) const;
    void DrawListItem(const DRAWITEMSTRUCT& item) const;
    int ListItemHeight() const;
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void OnActivate(bool active);

    HWND window_;
    SIZE designClientSize_;
    UINT dpi_;
    UniqueFont font_;
    std::vector<Control> controls_;
    HWND lastFocus_ = nullptr;
};

} // namespace qfw::ui
