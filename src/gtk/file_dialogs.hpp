#pragma once
// Native file dialogs of one window. Each answers once with the path chosen or none;
// the ones still open when the window goes are destroyed and their answers dropped.
// Window thread only.

#include <list>
#include <string>

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

enum class DialogKind { Open, Save, Folder };

class FileDialogs {
public:
    explicit FileDialogs(GtkWindow* parent) : parent_(parent) {}
    ~FileDialogs();
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    void show(DialogKind kind, const FileDialog& dialog, Done<DialogChoice> done);
    std::size_t open() const { return open_.size(); }

private:
    struct Open;
    static void on_response(GtkNativeDialog* dialog, int response, gpointer data);

    GtkWindow* parent_;
    std::list<Open*> open_;
};

}  // namespace tarnix::platform::gtk
