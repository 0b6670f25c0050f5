// The engine's print dialog for a web view's current page.
#include <gtk/gtk.h>

#include "desktop_services.hpp"

namespace pelikent::gtk {
namespace {

// run_dialog returns only when the dialog closes (the main loop runs
// meanwhile), so it runs from an idle callback and not inside the request.
gboolean run_print_dialog(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation, parent);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // Printing goes on after the dialog; the operation is let go when it
    // ends ("finished" follows "failed" as well).
    g_signal_connect(operation, "finished",
                     G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { g_object_unref(done); }), nullptr);
  } else {
    g_object_unref(operation);
  }
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

}  // namespace

platform::Result<> print_web_view(WebKitWebView* view) {
  if (view == nullptr || !WEBKIT_IS_WEB_VIEW(view)) return platform::failure("no web view to print");
  g_idle_add(run_print_dialog, g_object_ref(view));
  return {};
}

}  // namespace pelikent::gtk
