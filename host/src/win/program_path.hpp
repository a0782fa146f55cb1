#pragma once

#include <string>

namespace murbo::win {

// The running executable's full path; empty when the system gives none.
std::wstring program_path();

// The folder of the running executable, without a trailing backslash; empty
// when the path has no folder.
std::wstring program_folder();

}  // namespace murbo::win
