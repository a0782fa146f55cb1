/*
 * Tells the user why the program cannot start its browser part or load a DLL. The runtime message
 * is a task dialog looked up at run time, with a plain message box as the fallback when the lookup
 * or the call fails. While the dialog is open, its callback subclasses the window for Escape and
 * opens the clicked link. The DLL message is built from the load error and the program's folder.
 */
#include "win/runtime_dialog.hpp"

#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <shellapi.h>

#include "win/program_path.hpp"
#include "win/win_error.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

// The address appears twice: first as the href handed to the callback on a click, then as the
// visible link text.
std::wstring missing_runtime_text() {
  std::wstring text = L"Could not find the WebView2 Runtime.\n\n";
  text += L"Make sure it is installed or download it from <a href=\"";
  text += webview2_download_page;
  text += L"\">";
  text += webview2_download_page;
  text += L"</a>\n\n";
  text +=
      L"You may have it installed on another user account, but it is not available for this one.";
  return text;
}

namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
using SetWindowSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
using RemoveWindowSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
using DefSubclassProcFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// Common controls 6's subclassing calls, looked up with the dialog itself.
struct Subclassing {
  SetWindowSubclassFn set = nullptr;
  RemoveWindowSubclassFn remove = nullptr;
  DefSubclassProcFn forward = nullptr;
  // The three are used together or not at all: a subclass that could not forward messages or be
  // removed would break the dialog.
  bool available() const { return set && remove && forward; }
};

// The system identifies a subclass by procedure and id together, so setting and removing must pass
// the same pair.
constexpr UINT_PTR escape_subclass_id = 1;

// Escape arrives as IDCANCEL without a Cancel button. Some task dialog
// implementations (wine's among them) only honour a cancel that comes as
// WM_CLOSE, so it is turned into one; where Escape already works this ends
// the dialog the same way.
LRESULT CALLBACK escape_closes(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR data) {
  const auto* api = reinterpret_cast<const Subclassing*>(data);
  // A command sent by a control carries its window handle in lparam; zero limits this to the
  // cancel that comes from the keyboard.
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL && lparam == 0) {
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    // Not forwarded, so the dialog handles one cancel through WM_CLOSE and not a second one here.
    return 0;
  }
  return api->forward(dialog, message, wparam, lparam);
}

HRESULT CALLBACK on_dialog_event(HWND dialog, UINT notification, WPARAM, LPARAM lparam,
                                 LONG_PTR data) {
  const auto* api = reinterpret_cast<const Subclassing*>(data);
  switch (notification) {
    case TDN_CREATED:
      // The dialog's window first exists at this notification. Without the subclassing calls it
      // still works, with its own handling of Escape.
      if (api->available()) {
        api->set(dialog, &escape_closes, escape_subclass_id, reinterpret_cast<DWORD_PTR>(api));
      }
      break;
    case TDN_DESTROYED:
      // A subclass has to be taken off before its window is gone.
      if (api->available()) api->remove(dialog, &escape_closes, escape_subclass_id);
      break;
    // lparam points to the link's href text, here the download page.
    case TDN_HYPERLINK_CLICKED:
      ::ShellExecuteW(dialog, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr,
                      SW_SHOWNORMAL);
      break;
    default:
      break;
  }
  // For a button click S_OK also lets the dialog close; S_FALSE would keep it open.
  return S_OK;
}

template <class Function>
Function comctl_function(HMODULE comctl, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(comctl, name)));
}

// Without common controls 6 (a damaged or missing manifest) there is no task
// dialog; a message box still tells the user, without the link markup.
void show_message_box_instead() {
  std::wstring text = L"Could not find the WebView2 Runtime.\n\n";
  text += L"Make sure it is installed or download it from ";
  text += webview2_download_page;
  text +=
      L"\n\nYou may have it installed on another user account, but it is not available for this "
      L"one.";
  ::MessageBoxW(nullptr, text.c_str(), std::wstring(missing_runtime_title).c_str(),
                MB_OK | MB_ICONERROR);
}

}  // namespace

void show_missing_runtime_dialog() {
  // The manifest's dependency makes this load common controls 6.
  const UniqueModule comctl(::LoadLibraryW(L"comctl32.dll"));
  // Looked up by name because version 5 of the library has no such export, and a static import
  // would then keep the program from starting at all.
  auto task_dialog = comctl ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
                                  ::GetProcAddress(comctl.get(), "TaskDialogIndirect")))
                            : nullptr;
  if (!task_dialog) {
    show_message_box_instead();
    return;
  }
  const std::wstring title(missing_runtime_title);
  const std::wstring text = missing_runtime_text();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hInstance = ::GetModuleHandleW(nullptr);
  // Cancellation has to be allowed explicitly, as there is only an OK button; without the
  // hyperlink flag the markup would show as plain text.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  // The config stores bare pointers, so title, text and subclassing must outlive the call. They
  // do, because it returns only after the dialog has closed.
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  Subclassing subclassing;
  subclassing.set = comctl_function<SetWindowSubclassFn>(comctl.get(), "SetWindowSubclass");
  subclassing.remove =
      comctl_function<RemoveWindowSubclassFn>(comctl.get(), "RemoveWindowSubclass");
  subclassing.forward = comctl_function<DefSubclassProcFn>(comctl.get(), "DefSubclassProc");
  config.pfCallback = &on_dialog_event;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&subclassing);
  // Failure here means that the dialog was not shown, so the message box takes its place.
  if (FAILED(task_dialog(&config, nullptr, nullptr, nullptr))) show_message_box_instead();
}

// Both branches continue the sentence begun here: ERROR_MOD_NOT_FOUND gives "<dll> was not found."
// and where the file belongs, any other error gives "<dll> could not be loaded: <reason>".
std::wstring missing_dll_text(std::wstring_view dll, std::wstring_view folder, DWORD error) {
  std::wstring text = L"The code execution cannot proceed because ";
  text += dll;
  if (error == ERROR_MOD_NOT_FOUND) {
    text += L" was not found.\n\n";
    text += dll;
    text += L" belongs beside the program, in the same folder as " MURBO_PACKAGE_NAME ".exe:\n";
    text += folder;
    text +=
        L"\n\nKeep all the files of the archive together in one folder, or install the program "
        L"again.";
    return text;
  }
  // The file is there (another error than "not found"), but the system
  // cannot use it: "<reason> (0x...)" without the "loading failed: " prefix.
  std::wstring reason = utf8_to_wide(describe_win32_error("loading", error, {wide_to_utf8(dll)}));
  const std::wstring prefix = L"loading failed: ";
  // Erased only at the very start; a reason worded differently is kept whole.
  if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  text += L" could not be loaded: " + reason;
  // The system's reason may already end in a full stop, so one is added only if it is lacking.
  if (text.back() != L'.') text += L'.';
  text += L"\n\n";
  text += dll;
  text +=
      L" is in the program's folder, but it is damaged or not the one made for this "
      L"program:\n";
  text += folder;
  text +=
      L"\n\nExtract all the files of the archive again, into a new folder, or install the "
      L"program again.";
  return text;
}

void show_missing_dll_dialog(std::wstring_view dll, DWORD error) {
  // The folder named is that of the running executable, wherever it was copied to, not the current
  // directory.
  const std::wstring text = missing_dll_text(dll, program_folder(), error);
  ::MessageBoxW(nullptr, text.c_str(), std::wstring(missing_dll_title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace murbo::win
