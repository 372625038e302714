#pragma once
// The data folder holds every workspace's cookies, history and tabs: it and all
// it holds are the user's alone, whatever the umask or an older version left.

#include <filesystem>
#include <system_error>

namespace tarnix::desktop {

// Creates `dir` and its missing parents, and gives `dir` mode 0700.
std::error_code make_private_folder(const std::filesystem::path& dir);

// Takes group and other permissions off `dir` and everything below it (links are
// not followed): folders become 0700, files keep only their owner's bits. What
// cannot be changed is logged; the walk goes on.
void tighten_private_tree(const std::filesystem::path& dir);

}  // namespace tarnix::desktop
