// Loaded ahead of libgpod into the database reader of one test, in place of
// its parser: it fails as libgpod does when it checks a reader's error a
// second time, handing the same error on twice. GLib then frees the error
// (after a warning that quotes it) while the caller's pointer still leads to it.
#include <glib.h>

extern "C" {

// Returns the database (none here) as an untyped pointer: C looks at the name only.
__attribute__((visibility("default"))) void* itdb_parse_file(const gchar* filename, GError** error)
{
    GError* failure = g_error_new(g_quark_from_static_string("itdb-file-error-quark"), 3,
                                  "iTunesDB '%s' corrupt: its reader was checked twice.", filename);
    g_propagate_error(error, failure);
    g_propagate_error(error, failure);
    return nullptr;
}
}
