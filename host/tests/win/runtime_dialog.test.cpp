#include "win/runtime_dialog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "win/program_path.hpp"

namespace murbo::win {
namespace {

TEST(MissingRuntimeDialog, ThreeParagraphsWithTheLinkAsTargetAndText) {
  const std::wstring text = missing_runtime_text();
  const std::wstring link = std::wstring(webview2_download_page);
  EXPECT_EQ(text,
            L"Could not find the WebView2 Runtime.\n\n"
            L"Make sure it is installed or download it from <a href=\"" +
                link + L"\">" + link +
                L"</a>\n\n"
                L"You may have it installed on another user account, but it is not available "
                L"for this one.");
  EXPECT_EQ(link.rfind(L"https://", 0), 0u);
  EXPECT_EQ(missing_runtime_title, L"Error");
}

TEST(MissingDllDialog, NamesTheFileAndTheFolderItBelongsIn) {
  const std::wstring folder = L"C:\\Users\\ann\\Downloads";
  const std::wstring missing = missing_dll_text(L"WebView2Loader.dll", folder, ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(missing,
            L"The code execution cannot proceed because WebView2Loader.dll was not found.\n\n"
            L"WebView2Loader.dll belongs beside the program, in the same folder as "
            L"murbo-bingo.exe:\nC:\\Users\\ann\\Downloads\n\n"
            L"Keep all the files of the archive together in one folder, or install the program "
            L"again.");

  // A file that is there but cannot be loaded (empty, another
  // architecture): the system's reason with the file's name in place of its
  // placeholder, and that the file in the folder is the wrong one.
  const std::wstring unusable =
      missing_dll_text(L"WebView2Loader.dll", folder, ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(unusable.find(L"was not found"), std::wstring::npos);
  EXPECT_EQ(unusable.find(L"belongs beside"), std::wstring::npos);
  EXPECT_EQ(unusable.find(L'%'), std::wstring::npos) << unusable;
  EXPECT_EQ(unusable.rfind(L"The code execution cannot proceed because WebView2Loader.dll could "
                           L"not be loaded: ",
                           0),
            0u);
  // The system's reason names the file where its text has the placeholder.
  const std::size_t reason = unusable.find(L"loaded: ") + 8;
  const std::size_t code = unusable.find(L" (0x000000C1).");
  ASSERT_NE(code, std::wstring::npos) << unusable;
  EXPECT_NE(unusable.substr(reason, code - reason).find(L"WebView2Loader.dll"), std::wstring::npos)
      << unusable;
  EXPECT_NE(unusable.find(L"WebView2Loader.dll is in the program's folder, but it is damaged or "
                          L"not the one made for this program:\nC:\\Users\\ann\\Downloads\n\n"),
            std::wstring::npos)
      << unusable;
}

TEST(MissingDllDialog, ProgramFolderIsTheExecutablesOwn) {
  wchar_t path[MAX_PATH] = L"";
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::wstring exe(path, length);
  const std::wstring folder = program_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(exe.rfind(folder + L"\\", 0), 0u) << exe;
  EXPECT_EQ(exe.find(L'\\', folder.size() + 1), std::wstring::npos) << exe;
}

}  // namespace
}  // namespace murbo::win
