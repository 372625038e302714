#pragma once
// Which of GTK's renderers draws the windows. Before GTK starts: it reads the choice
// from its environment whenever a window is realized.

#include <filesystem>

namespace tarnix::platform::gtk {

// True when GL can only rasterize in software: no GPU render node in `dri_folder`,
// or software GL asked for with LIBGL_ALWAYS_SOFTWARE. GTK's GL renderer then
// compiles its shaders on the CPU and keeps them, about 85 MiB, and draws no
// faster than its cairo renderer.
bool gl_is_software(const std::filesystem::path& dri_folder = "/dev/dri");

// The cairo renderer when GL is software, unless GSK_RENDERER names one already.
// While the process has one thread only: it sets an environment variable. True
// when it set it.
bool choose_renderer();

// Once GTK has started, for the web processes WebKit starts later (they inherit the
// environment): with software GL, GDK's GL off in them. WebKit composites through a
// GL display of its own; GDK's is a second llvmpipe device in every web process, with
// its own threads and heap, that draws nothing. A GDK_DEBUG of the user's is kept.
// True when it set it.
bool choose_web_process_gl(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace tarnix::platform::gtk
