#include "json_text.hpp"

#include "core/codecs/json_string_literal.hpp"

namespace pelikent::gtk {

// The bridge's own failure texts use the same literal writer as the commands.
std::string json_string(std::string_view text) { return codecs::json_string_literal(text); }

}  // namespace pelikent::gtk
