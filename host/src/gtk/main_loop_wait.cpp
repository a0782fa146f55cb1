#include "gtk/main_loop_wait.hpp"

#include <glib.h>

namespace murbo::gtk {

void run_main_loop_for(std::chrono::milliseconds duration, const bool* stop) {
  bool due = false;
  const guint timer = g_timeout_add(static_cast<guint>(duration.count()),
                                    G_SOURCE_FUNC(+[](gpointer flag) -> gboolean {
                                      *static_cast<bool*>(flag) = true;
                                      return G_SOURCE_REMOVE;
                                    }),
                                    &due);
  while (!due && (stop == nullptr || !*stop)) g_main_context_iteration(nullptr, TRUE);
  if (!due) g_source_remove(timer);
}

}  // namespace murbo::gtk
