/*
 * Shows native GTK file choosers and turns each response into one call of the caller's callback.
 * `show` builds a chooser and a heap record, lists the record in `open_` and shows the dialog
 * without blocking; the answer arrives later, through `on_response`. That handler and the
 * destructor are the two places a record is freed, and both first cut the signal that carries its
 * address.
 */
#include "gtk/file_dialogs.hpp"

#include <algorithm>

namespace tarnix::platform::gtk {

struct FileDialogs::Open {
    FileDialogs* owner;
    GtkFileChooserNative* chooser;
    Done<DialogChoice> done;
};

namespace {

GtkFileChooserAction action_of(DialogKind kind) {
    switch (kind) {
    case DialogKind::Save: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::Folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::Open: break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

const char* accept_label(DialogKind kind) {
    switch (kind) {
    case DialogKind::Save: return "_Save";
    case DialogKind::Folder: return "_Select";
    case DialogKind::Open: break;
    }
    return "_Open";
}

// Extensions are suffixes without the dot: "png" matches "a.png". The chooser takes its own
// reference to each filter, so the local one is dropped.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& extension : f.extensions) gtk_file_filter_add_suffix(filter, extension.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        g_object_unref(filter);
    }
}

}  // namespace

FileDialogs::~FileDialogs() {
    for (Open* open : open_) {
        g_signal_handlers_disconnect_by_data(open->chooser, open);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open->chooser));
        g_object_unref(open->chooser);
        delete open;  // its answer is dropped unsent
    }
}

void FileDialogs::show(DialogKind kind, const FileDialog& dialog, Done<DialogChoice> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(dialog.title.empty() ? nullptr : dialog.title.c_str(),
                                                                parent_, action_of(kind), accept_label(kind), "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* file_chooser = GTK_FILE_CHOOSER(chooser);
    add_filters(file_chooser, dialog.filters);
    if (kind == DialogKind::Save && !dialog.proposed_name.empty())
        gtk_file_chooser_set_current_name(file_chooser, dialog.proposed_name.c_str());
    if (!dialog.starting_folder.empty()) {
        GFile* folder = g_file_new_for_path(dialog.starting_folder.c_str());
        gtk_file_chooser_set_current_folder(file_chooser, folder, nullptr);  // a missing folder keeps the default
        g_object_unref(folder);
    }
    // Listed before the signal is connected, so `on_response` always finds the record in `open_`.
    // The record also holds the reference that keeps the chooser alive.
    auto* open = new Open{this, chooser, std::move(done)};
    open_.push_back(open);
    g_signal_connect(chooser, "response", G_CALLBACK(&FileDialogs::on_response), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void FileDialogs::on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* open = static_cast<Open*>(data);
    DialogChoice choice;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            // A chosen file with no local path gives null here, and the answer is then none, as
            // for a cancel.
            if (char* path = g_file_get_path(file)) {
                choice = std::filesystem::path(path);
                g_free(path);
            }
            g_object_unref(file);
        }
    }
    auto& list = open->owner->open_;
    list.erase(std::find(list.begin(), list.end(), open));
    // The callback is moved out and called last, after the record is unlisted and freed: it may
    // show another dialog or destroy this object, since no member is touched afterwards.
    Done<DialogChoice> done = std::move(open->done);
    g_signal_handlers_disconnect_by_data(open->chooser, open);
    g_object_unref(open->chooser);
    delete open;
    done(std::move(choice));
}

}  // namespace tarnix::platform::gtk
