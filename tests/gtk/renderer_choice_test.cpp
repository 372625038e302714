// The renderer the windows draw with: cairo where GL can only be software.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "gtk/renderer_choice.hpp"

namespace tarnix::platform::gtk {
namespace {

namespace fs = std::filesystem;

// The folder is passed in, so plain files can play the device nodes and the machine's own graphics
// card has no say. The process id in the name keeps parallel runs apart, and the removal clears
// what an earlier run left.
TEST(RendererChoice, GlIsSoftwareWithoutARenderNodeOrWhenSoftwareIsAskedFor) {
    const fs::path dri = fs::temp_directory_path() / ("tarnix-dri-" + std::to_string(getpid()));
    fs::remove_all(dri);
    g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
    EXPECT_TRUE(gl_is_software(dri)) << "no folder";
    fs::create_directories(dri);
    // The unnamed stream closes at the end of the statement, so the file is there for the check.
    std::ofstream(dri / "card0").put('\n');
    EXPECT_TRUE(gl_is_software(dri)) << "a display node alone";
    std::ofstream(dri / "renderD128").put('\n');
    EXPECT_FALSE(gl_is_software(dri));
    g_setenv("LIBGL_ALWAYS_SOFTWARE", "1", TRUE);
    EXPECT_TRUE(gl_is_software(dri));
    // The variable's value counts, not its presence: "0" beside renderD128 gives false again.
    g_setenv("LIBGL_ALWAYS_SOFTWARE", "0", TRUE);
    EXPECT_FALSE(gl_is_software(dri));
    g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
    fs::remove_all(dri);
}

TEST(RendererChoice, WebProcessesLeaveGdkGlOffOnlyWithSoftwareGlAndKeepTheUsersChoice) {
    const fs::path dri = fs::temp_directory_path() / ("tarnix-dri-web-" + std::to_string(getpid()));
    fs::remove_all(dri);
    g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
    g_unsetenv("GDK_DEBUG");
    // The choice is written into this process's own environment, which child processes inherit.
    choose_web_process_gl(dri);
    EXPECT_STREQ(g_getenv("GDK_DEBUG"), "gl-disable") << "no GPU";
    g_setenv("GDK_DEBUG", "gl-glx", TRUE);
    choose_web_process_gl(dri);
    EXPECT_STREQ(g_getenv("GDK_DEBUG"), "gl-glx") << "the user's own";
    // A value left set would be kept as the user's own and hide what the GPU case does.
    g_unsetenv("GDK_DEBUG");
    fs::create_directories(dri);
    std::ofstream(dri / "renderD128").put('\n');
    choose_web_process_gl(dri);
    EXPECT_EQ(g_getenv("GDK_DEBUG"), nullptr) << "a GPU";
    g_unsetenv("GDK_DEBUG");
    fs::remove_all(dri);
}

}  // namespace
}  // namespace tarnix::platform::gtk
