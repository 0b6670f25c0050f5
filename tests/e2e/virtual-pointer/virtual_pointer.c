/* A pointer device for a headless compositor, through wlroots' virtual
 * pointer protocol. A headless sway has no input device, so its seat offers
 * clients no pointer and none of them hears of a click; while this runs,
 * the seat has one, and the compositor's own seat commands (`swaymsg seat -
 * cursor set X Y`, `cursor press button1`) reach the surface under the
 * cursor. Prints "ready" once the device is there, then stays until the
 * compositor goes or the process is ended. */
#include <stdio.h>
#include <string.h>

#include <wayland-client.h>

#include "virtual-pointer-client-protocol.h"

static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct wl_seat *seat;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void) {
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (manager == NULL) {
    fprintf(stderr, "the compositor has no zwlr_virtual_pointer_manager_v1\n");
    return 1;
  }
  zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  if (wl_display_roundtrip(display) == -1) {
    fprintf(stderr, "the compositor refused the pointer\n");
    return 1;
  }
  puts("ready");
  fflush(stdout);
  // Events (the seat's) are read and dropped, so that none piles up.
  while (wl_display_dispatch(display) != -1) {
  }
  wl_display_disconnect(display);
  return 0;
}
