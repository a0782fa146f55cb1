/*
 * Tests the GTK side of the host piece by piece: page addresses, reload delays, the compositing
 * choice, window colour and icons, the data folder, and the checks around the engine's start. Most
 * tests call plain functions and need no window. Some change state of the whole process, such as
 * environment variables or the umask, and put it back before they end. The tests that abort or
 * lower a resource limit do so in a child process, so the test program itself goes on.
 */
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/asset_store.hpp"
#include "core/window_definition.hpp"
#include "gtk/acceleration.hpp"
#include "gtk/data_folder.hpp"
#include "gtk/engine_limits.hpp"
#include "gtk/icon.hpp"
#include "gtk/web_view.hpp"
#include "gtk/window.hpp"

namespace murbo::gtk {
namespace {

TEST(PageAddress, OnlyTheExactOriginAndItsPathsArePageAddresses) {
  constexpr std::string_view origin = "murbo://localhost";
  struct Case {
    std::string_view uri;
    bool inside;
  };
  const std::array cases{
      Case{"murbo://localhost/index.html", true},
      Case{"murbo://localhost/", true},
      Case{"murbo://localhost", true},
      Case{"murbo://localhost/a/b?x#y", true},
      Case{"murbo://localhost.example.com/index.html", false},
      Case{"murbo://localhost:8080/index.html", false},
      Case{"murbo://localhostx/", false},
      Case{"murbo://other/index.html", false},
      Case{"file:///home/user/picture.png", false},
      Case{"http://localhost/index.html", false},
      Case{"about:blank", false},
      Case{"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_page_address(c.uri, origin), c.inside) << c.uri;
  EXPECT_FALSE(is_page_address("murbo://localhost/", "")) << "an empty origin admits nothing";
}

// The caller passes the time in, so no test has to wait. The first death reloads at once, and each
// further one soon after doubles the delay: 0, 1000, 2000, 4000 ms.
TEST(ReloadBackoff, ReloadsAtOnceThenBacksOffWhileDeathsRepeatAndResetsWhenCalm) {
  ReloadBackoff backoff;
  EXPECT_EQ(backoff.next_delay_ms(100'000), 0);
  EXPECT_EQ(backoff.next_delay_ms(101'000), 1'000);
  EXPECT_EQ(backoff.next_delay_ms(103'000), 2'000);
  EXPECT_EQ(backoff.next_delay_ms(106'000), 4'000);
  std::int64_t now = 106'000;
  std::int64_t delay = 0;
  // Ten more deaths 5 s apart take the clock from 106000 to 156000 ms. The step must stay shorter
  // than calm_ms, or each call would reset the delay instead of raising it to the cap.
  for (int i = 0; i < 10; ++i) delay = backoff.next_delay_ms(now += 5'000);
  EXPECT_EQ(delay, ReloadBackoff::max_delay_ms) << "the delay is capped";
  // A gap of exactly calm_ms is already enough to reset. The next line, 1 ms later, shows that the
  // series then starts over at 1000 ms.
  EXPECT_EQ(backoff.next_delay_ms(now + ReloadBackoff::calm_ms), 0) << "a calm spell resets it";
  EXPECT_EQ(backoff.next_delay_ms(now + ReloadBackoff::calm_ms + 1), 1'000);
}

// Software forced by the environment decides alone, even with a GPU present. Otherwise compositing
// goes off only if at least one device is listed and every one carries the software mark as a
// whole word; an empty list proves nothing and leaves the engine's default.
TEST(Compositing, OffOnlyWhenEveryGlDeviceRendersInSoftware) {
  const std::string software = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
  const std::string gpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
  struct Case {
    const char* what = nullptr;
    // The rows fill it in this order: software forced, whether EGL could list devices, and one
    // extension string for each device.
    GlReport report{};
    Compositing expected{};
  };
  const std::array cases{
      Case{"Mesa's software device alone", {false, true, {software}}, Compositing::off},
      Case{"a GPU beside the software device",
           {false, true, {software, gpu}},
           Compositing::engine_default},
      Case{"a GPU alone", {false, true, {gpu}}, Compositing::engine_default},
      Case{"a device without extensions (no mark of software)",
           {false, true, {""}},
           Compositing::engine_default},
      Case{"the mark as part of a longer name is not the mark",
           {false, true, {"EGL_MESA_device_software_x"}},
           Compositing::engine_default},
      Case{
          "software forced by the environment, GPU present", {true, true, {gpu}}, Compositing::off},
      Case{"software forced, EGL unknown", {true, false, {}}, Compositing::off},
      Case{"EGL cannot enumerate devices", {false, false, {}}, Compositing::engine_default},
      Case{"EGL enumerates no device", {false, true, {}}, Compositing::engine_default},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_compositing(c.report), c.expected) << c.what;
}

TEST(Compositing, ProbeReadsTheSoftwareSwitchOfTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    bool forced;
  };
  const std::array cases{Case{"1", true},      Case{"true", true},   Case{"0", false},
                         Case{"false", false}, Case{"FALSE", false}, Case{"", false},
                         Case{nullptr, false}};
  // Copied into a string because the pointer from g_getenv may no longer be valid once the loop
  // changes the variable.
  const std::string saved =
      g_getenv("LIBGL_ALWAYS_SOFTWARE") ? g_getenv("LIBGL_ALWAYS_SOFTWARE") : "";
  // Kept beside the copy, since the saved text is empty both for an unset variable and for one set
  // to nothing.
  const bool was_set = g_getenv("LIBGL_ALWAYS_SOFTWARE") != nullptr;
  for (const auto& c : cases) {
    if (c.value)
      g_setenv("LIBGL_ALWAYS_SOFTWARE", c.value, TRUE);
    else
      g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
    // EXPECT rather than ASSERT: an ASSERT would leave the test at once and skip restoring the
    // variable below.
    EXPECT_EQ(probe_gl().software_forced, c.forced) << (c.value ? c.value : "(unset)");
  }
  if (was_set)
    g_setenv("LIBGL_ALWAYS_SOFTWARE", saved.c_str(), TRUE);
  else
    g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

// The variable is written in just one of the four rows: compositing off and nothing set before. A
// user's "0" survives even then, as a value already present is never replaced.
TEST(Compositing, OffAlsoTurnsOffTheDmabufRendererUnlessTheUserChose) {
  constexpr const char* name = "WEBKIT_DISABLE_DMABUF_RENDERER";
  struct Case {
    Compositing compositing;
    const char* before;  // nullptr: unset
    const char* after;   // nullptr: unset
  };
  const std::array cases{
      Case{Compositing::off, nullptr, "1"},
      Case{Compositing::engine_default, nullptr, nullptr},
      // The user's own setting wins, either way.
      Case{Compositing::off, "0", "0"},
      Case{Compositing::engine_default, "1", "1"},
  };
  const bool was_set = g_getenv(name) != nullptr;
  const std::string saved = was_set ? g_getenv(name) : "";
  for (const auto& c : cases) {
    if (c.before)
      g_setenv(name, c.before, TRUE);
    else
      g_unsetenv(name);
    apply_renderer_environment(c.compositing);
    const char* after = g_getenv(name);
    // A missing variable is turned into "(unset)" on both sides, because a std::string must not be
    // built from a null pointer.
    EXPECT_EQ(after ? std::string(after) : "(unset)", c.after ? std::string(c.after) : "(unset)")
        << (c.compositing == Compositing::off ? "off, " : "default, ")
        << (c.before ? c.before : "(unset)");
  }
  if (was_set)
    g_setenv(name, saved.c_str(), TRUE);
  else
    g_unsetenv(name);
}

// CSS takes colour channels from 0 to 255 but alpha from 0 to 1, so the opaque background must end
// in 1 and a transparent one in 0.
TEST(WindowBackground, CssCarriesTheDefinitionsOpaqueRed) {
  EXPECT_EQ(background_css(main_window_definition().background),
            "window { background-color: rgba(189,32,53,1); }");
  EXPECT_EQ(background_css(Rgba{0, 0, 0, 0}), "window { background-color: rgba(0,0,0,0); }");
}

// Each base size is multiplied by the scale: at 2, 16 becomes 32 and 48 becomes 96. A scale of 0
// is treated as 1, which avoids icons of size 0.
TEST(WindowIcon, SizesFollowTheScaleFactor) {
  EXPECT_EQ(desktop_icon_sizes(1), (std::vector<int>{16, 32, 48, 64, 128}));
  EXPECT_EQ(desktop_icon_sizes(2), (std::vector<int>{32, 64, 96, 128, 256}));
  EXPECT_EQ(desktop_icon_sizes(0), desktop_icon_sizes(1));
}

TEST(WindowIcon, EmbeddedPictureScalesWithItsTransparentCornersKept) {
  const auto png = embedded_assets().lookup("/icon.png");
  ASSERT_TRUE(png.has_value());
  const std::array sizes{16, 32, 48};
  const auto images = icon_images(*png, sizes);
  // Must stop the test on a mismatch, since the loop indexes images by the positions in sizes.
  ASSERT_EQ(images.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    auto* image = images[i].get();
    EXPECT_EQ(gdk_pixbuf_get_width(image), sizes[i]);
    EXPECT_EQ(gdk_pixbuf_get_height(image), sizes[i]);
    // The byte offsets below count four bytes for each pixel, which holds only with an alpha
    // channel.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image));
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    EXPECT_EQ(pixels[3], 0) << "top-left corner of the " << sizes[i] << " px icon";
    const int mid = sizes[i] / 2;
    // Rows are stride bytes apart, which may be more than width times 4. For the 16 px icon mid is
    // 8, so the alpha byte lies at 8 * stride + 8 * 4 + 3.
    EXPECT_EQ(pixels[mid * stride + mid * 4 + 3], 255)
        << "centre of the " << sizes[i] << " px icon";
  }
}

TEST(WindowIcon, UnreadablePicturesGiveNoIcon) {
  const auto png = embedded_assets().lookup("/icon.png");
  ASSERT_TRUE(png.has_value());
  const std::array sizes{32};
  const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', 'n',
                                          ' ', 'i', 'm', 'a', 'g', 'e'};
  // The first 200 bytes keep the start of a real PNG, so the data is recognised as one and then
  // ends too early, unlike the garbage above. The embedded icon must be at least 200 bytes long
  // for this range to be valid.
  const std::vector<std::uint8_t> truncated(png->begin(), png->begin() + 200);
  EXPECT_TRUE(icon_images({}, sizes).empty());
  EXPECT_TRUE(icon_images(garbage, sizes).empty());
  EXPECT_TRUE(icon_images(truncated, sizes).empty());
}

// Gives each test a new temporary folder in root_ and deletes it with all its contents afterwards,
// so the tests may leave files behind and do not see those of one another.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    GCharPtr dir(g_dir_make_tmp("murbo-gtk-XXXXXX", nullptr));
    ASSERT_TRUE(dir);
    root_ = dir.get();
  }
  void TearDown() override {
    GCharPtr command(g_strdup_printf("rm -rf '%s'", root_.c_str()));
    ASSERT_EQ(std::system(command.get()), 0);
  }
  std::string root_;
};

TEST_F(DataFolder, PathIsTheUserDataDirectoryJoinedWithTheIdentifier) {
  EXPECT_EQ(data_folder_path("org.example.caller"),
            std::string(g_get_user_data_dir()) + "/org.example.caller");
}

// The check has to try a real write, so the test lists the folder afterwards: the file saved
// before must be the only entry, with no trace of the trial.
TEST_F(DataFolder, TheWriteCheckLeavesTheFolderAsItWas) {
  std::ofstream(root_ + "/kept") << "saved";
  ASSERT_NO_THROW(check_data_folder_writable(root_));
  GDir* dir = g_dir_open(root_.c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  // Holds copies, because a name returned by g_dir_read_name belongs to the GDir and is gone after
  // g_dir_close.
  std::vector<std::string> names;
  while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
  g_dir_close(dir);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST_F(DataFolder, AFolderThatCannotTakeTheWriteIsAReportedFailure) {
  const auto missing = root_ + "/missing";
  try {
    check_data_folder_writable(missing);
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("cannot write to the data folder " + missing), std::string::npos) << what;
    // Compared with strerror and not with fixed English words, as the system's text can depend on
    // the locale.
    EXPECT_NE(what.find(std::strerror(ENOENT)), std::string::npos) << what;
  }
}

// Both "share" and the folder inside it are missing at first, so parents must be created too. The
// second call meets an existing folder and must succeed without emptying it.
TEST_F(DataFolder, MissingFoldersAreCreatedAndExistingOnesKept) {
  const auto folder = root_ + "/share/org.example.caller";
  ASSERT_NO_THROW(ensure_data_folder(folder));
  EXPECT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR));
  std::ofstream(folder + "/kept") << "saved";
  ASSERT_NO_THROW(ensure_data_folder(folder));
  EXPECT_TRUE(g_file_test((folder + "/kept").c_str(), G_FILE_TEST_EXISTS));
}

// Two kinds of obstacle are tried: a file where a parent folder should be, and, at the end, a file
// at the very path asked for. In the first case the file must still be there after the failure.
TEST_F(DataFolder, AFileInTheWayIsAReportedFailureAndIsLeftAlone) {
  const auto blocker = root_ + "/share";
  std::ofstream(blocker) << "not a folder";
  const auto folder = blocker + "/org.example.caller";
  try {
    ensure_data_folder(folder);
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(folder), std::string::npos) << error.what();
  }
  EXPECT_TRUE(g_file_test(blocker.c_str(), G_FILE_TEST_IS_REGULAR));
  std::ofstream(root_ + "/file") << "x";
  EXPECT_THROW(ensure_data_folder(root_ + "/file"), std::runtime_error);
}

// The expected mode is the old one with only the user's three bits left: 0755 becomes 0700, 0500
// stays 0500 and gains no write bit, and 01777 loses its sticky bit as well.
TEST_F(DataFolder, AnExistingFolderIsClosedToTheGroupAndOthersKeepingTheUsersBits) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  const std::array cases{Case{0755, 0700}, Case{0777, 0700}, Case{0750, 0700}, Case{0705, 0700},
                         Case{0700, 0700}, Case{0500, 0500}, Case{01777, 0700}};
  for (const auto& c : cases) {
    // std::to_string writes the mode in decimal, so the row for 0755 uses "share-493". The modes
    // all differ, which gives every row a folder of its own.
    const auto folder = root_ + "/share-" + std::to_string(c.before) + "/org.example.caller";
    ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/kept") << "saved";
    // The file is written before this, because mode 0500 would not let an ordinary user create it.
    // The mode is set with chmod since the umask can take bits away from the one given at
    // creation.
    ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
    EXPECT_NO_THROW(ensure_data_folder(folder));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << c.before;
    ::chmod(folder.c_str(), 0700);
    std::string kept;
    std::ifstream(folder + "/kept") >> kept;
    EXPECT_EQ(kept, "saved");
  }
  // Made new, it is private from the start, whatever the umask.
  const mode_t mask = ::umask(0);
  // With a umask of 0 nothing is masked out, so a folder of mode 0700 must owe it to
  // ensure_data_folder itself.
  const auto fresh = root_ + "/fresh/org.example.caller";
  ASSERT_NO_THROW(ensure_data_folder(fresh));
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(EngineStart, AnAbortWhileTheEngineSetsUpIsAStartupFailure) {
  // In this style the child runs the test program anew up to the EXPECT_EXIT, instead of going on
  // from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // While an EngineStartAbortReport is alive, an abort prints the startup message and exits with
  // 101. The second child destroys the report in an inner block first, so its abort must end it by
  // SIGABRT as usual.
  EXPECT_EXIT(
      {
        EngineStartAbortReport report;
        std::abort();
      },
      ::testing::ExitedWithCode(101),
      "^Unable to start MURBO BINGO: the web engine aborted while setting itself up "
      "\\(address-space limit: [^)]+\\)\n$");
  // Afterwards an abort is an abort again.
  EXPECT_EXIT(
      {
        { EngineStartAbortReport report; }
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST(EngineStart, ALowAddressSpaceLimitIsRefusedNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The limit is lowered in the child only. 4000000 KiB is 4096000000 bytes, more than a 32-bit
  // int can hold, hence the multiplication in rlim_t.
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{4000000} * 1024;
        setrlimit(RLIMIT_AS, &limit);
        try {
          // A refusal leads to exit code 3 and a quiet return to 0, so a check that lets the low
          // limit pass fails the test.
          check_address_space();
        } catch (const std::runtime_error& error) {
          // Goes to standard error because that is the output EXPECT_EXIT matches against its
          // pattern.
          std::fprintf(stderr, "%s\n", error.what());
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "limit \\(ulimit -v\\) of 4000000 KiB is below");
}

}  // namespace
}  // namespace murbo::gtk
